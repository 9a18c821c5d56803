// Test support for the device layer: a panel that records what it is asked to
// do, recording shims around the bound D2XX entry points (in the same event
// list, so the order across both is visible), and a virtual-chip session with
// its own settings, log and pin recording.
#pragma once
#include "device/ftd2xx_module.h"
#include "device/panel_host.h"
#include "tests/support/pin_record.h"
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Every panel call and every D2XX call, in order.
extern std::vector<std::string> events;
// The entry points the shims forward to; a test may replace one with a fake.
extern D2xxTable forwarded;

class FakePanel : public PanelHost {
  public:
    bool loop = false;
    std::function<void()> while_error_shown; // runs while the box would be open

    void show_error(const std::string& text) override;
    void fatal_device_error(const std::string& text) override { events.push_back("fatal: " + text); }
    void refresh_panel() override { events.push_back("refresh"); }
    void highlight_current_line() override { events.push_back("highlight"); }
    void rebuild_listing() override { events.push_back("rebuild"); }
    void arm_step_timer(uint32_t period_ms) override { events.push_back("arm " + std::to_string(period_ms)); }
    void kill_step_timer() override { events.push_back("kill"); }
    bool loop_checked() override { return loop; }
    void show_measured_duration(const std::string& text) override;
    void show_step_period(uint32_t period_ms) override {
        events.push_back("period " + std::to_string(period_ms));
    }

    std::string measured_text;
};

// Loads the virtual chip with the given settings (beyond log and pin
// recording, which go to a fresh folder) and installs the shims; unloads it
// at the end.
class VchipSession {
  public:
    explicit VchipSession(const std::string& settings = "");
    ~VchipSession();
    VchipSession(const VchipSession&) = delete;
    VchipSession& operator=(const VchipSession&) = delete;

    bool loaded = false;
    std::filesystem::path folder;
    std::string log_text() const;
    // The 8-bit bus of the chip with this serial number, as recorded.
    std::vector<PinChange> bus(const std::string& serial) const;
};

// The one chip of a session whose settings name none.
inline constexpr const char* test_serial = "VT000001";

// "01 a5 ff"
std::string hex_bytes(const uint8_t* data, uint32_t n);
