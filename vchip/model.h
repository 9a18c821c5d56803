// The platform-free rules of the virtual chip: the FT232R's baud rate divisor
// and the settings file's INI syntax.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace vchip {

struct BaudChoice {
    bool ok = false;      // the chip can make the rate within its tolerance
    uint32_t eighths = 0; // divisor in eighths (8 = divide by 1)
    double actual = 0.0;  // baud rate the divisor really gives
};

// The divisor the chip runs at for a requested rate, as the program's own model
// picks it: the nearest multiple of 1/8, clamped to what the chip can make.
BaudChoice choose_divisor(uint32_t baud);

// Section -> key -> value; section and key names in lower case, values trimmed.
using Ini = std::map<std::string, std::map<std::string, std::string>>;
Ini parse_ini(std::string_view text);

std::string lower(std::string_view s);

} // namespace vchip
