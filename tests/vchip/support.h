// Scenarios for the virtual chip: a settings file in a scratch folder, the
// library reloaded with it, and readers for its log and VCD files.
#pragma once
#include "device/d2xx.h"
#include "tests/support/pin_record.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vchip_test {

// The library's entry points, loaded from the test program's folder as the
// program loads them (a test program must not import it).
struct Api {
#define VCHIP_TEST_MEMBER(name, params) PFN_FT_##name name = nullptr;
    D2XX_ENTRY_POINTS(VCHIP_TEST_MEMBER)
#undef VCHIP_TEST_MEMBER
#define VCHIP_TEST_W32_MEMBER(name) PFN_FT_##name name = nullptr;
    D2XX_W32_ENTRY_POINTS(VCHIP_TEST_W32_MEMBER)
#undef VCHIP_TEST_W32_MEMBER
    void (*Reload)() = nullptr;
};
const Api& ft();

// Writes the settings into a fresh folder of its own, points the library at
// them and reloads it.
class Scenario {
  public:
    explicit Scenario(const std::string& ini);
    const std::filesystem::path& dir() const { return dir_; }
    std::string read(const std::string& name) const;

  private:
    std::filesystem::path dir_;
};

using Change = PinChange;

// The pins' values in a VCD file from #0, its header checked: a 1 ns
// timescale and eight one-bit wires.
std::vector<Change> read_vcd(const std::string& text);

// Opens chip 0 in asynchronous bit-bang mode at a baud rate.
FT_HANDLE open_bitbang(uint32_t baud);

} // namespace vchip_test

using vchip_test::ft;
