#include "vchip/model.h"

#include <cmath>

namespace vchip {

namespace {
constexpr uint32_t min_fractional_eighths = 16; // n = 2
constexpr uint32_t max_eighths = 16383 * 8 + 7; // n = 16383, k = 7: the whole part has 14 bits

double rate_of(uint32_t eighths) {
    return reference_clock / (eighths * 0.125);
}

std::string_view trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
} // namespace

BaudChoice choose_divisor(uint32_t baud) {
    BaudChoice c;
    if (baud == 0) return c;
    double n = std::round(reference_clock / baud / 0.125); // halves away from zero
    uint32_t e;
    if (n <= 8) {
        e = 8;
    } else if (n < min_fractional_eighths) {
        // Between divide-by-1 and divide-by-2 the chip has nothing: take the nearer rate.
        e = std::fabs(rate_of(8) - baud) <= std::fabs(rate_of(16) - baud) ? 8 : 16;
    } else if (n > max_eighths) {
        e = max_eighths;
    } else {
        e = static_cast<uint32_t>(n);
    }
    c.eighths = e;
    c.actual = rate_of(e);
    c.ok = std::fabs(c.actual - baud) <= baud_tolerance * baud;
    return c;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& ch : r)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return r;
}

Ini parse_ini(std::string_view text) {
    Ini ini;
    std::string section;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // UTF-8 byte order mark
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        size_t comment = line.find_first_of(";#");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            section =
                lower(trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        ini[section][lower(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
    }
    return ini;
}

} // namespace vchip
