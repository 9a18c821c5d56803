// Runs velkaro-cli (from the test program's own folder) as a separate process
// in a scratch folder, with the virtual chip's settings, log and pin record
// in that folder.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

// The one chip of a folder whose settings name none.
inline constexpr const char* cli_serial = "VC000001";

// Which library the program drives the chip through: the virtual chip's D2XX
// library, or (Linux) the system's libftdi1 over vusb, the virtual chip at the
// USB level, with --driver libftdi added to every device command; both: vusb
// in reach and no --driver.
enum class Via { d2xx, libftdi, both };

class CliFolder {
  public:
    // Extra settings for the virtual chip: keys of [vchip], [deviceN]
    // sections, [faults].
    explicit CliFolder(const std::string& vchip_settings = "", Via via = Via::d2xx);
    ~CliFolder();
    CliFolder(const CliFolder&) = delete;
    CliFolder& operator=(const CliFolder&) = delete;

    CliRun run(const std::vector<std::string>& args) const;
#if !defined(_WIN32)
    // Starts the command, waits until its output holds `wait_for`, then sends
    // Ctrl+C (SIGINT) and waits for the end.
    CliRun run_and_interrupt(const std::vector<std::string>& args, const std::string& wait_for) const;
#endif

    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    // The call log of the chip the program drove (D2XX calls or USB requests).
    std::string log() const {
        return read(via == Via::libftdi ? "vusb.log" : "vchip.log");
    }
    // The values the chip's pins took, in order, from its VCD (the first is
    // the level at time 0).
    std::vector<uint8_t> pins(const std::string& serial = cli_serial) const;

    std::filesystem::path dir;
    Via via = Via::d2xx;
};

#if defined(_WIN32)
inline constexpr Via drivers[] = {Via::d2xx};
#else
inline constexpr Via drivers[] = {Via::d2xx, Via::libftdi};
#endif
const char* via_name(Via via);

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);
