/*
 * Holds the platform-free helpers. choose_divisor turns ft232r_divisor's result into the rate the
 * chip really runs at. lower changes ASCII letters only. parse_ini reads the text line by line,
 * cuts a line at ';' or '#' and trims it, then stores key=value under the current lower-cased
 * section. Keys before any section go under the empty name.
 */
#include "vchip/model.h"

#include "device/baud_divisor.h"

namespace vchip {

namespace {
std::string_view trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
} // namespace

BaudChoice choose_divisor(uint32_t baud) {
    const BaudDivisor d = ft232r_divisor(baud);
    // An eighths value of 0 means no divisor, and the result is the default: ok is false and
    // actual is 0.
    if (d.eighths == 0) return {};
    return {d.ok, d.eighths, ft232r_rate(d.eighths)};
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
        // A ';' or '#' inside a value also cuts the value there.
        size_t comment = line.find_first_of(";#");
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = trim(line);
        if (line.empty()) continue;
        if (line.front() == '[') {
            // Without a ']', the rest of the line is the section name.
            size_t close = line.find(']');
            section =
                lower(trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // A later duplicate key overwrites an earlier one.
        ini[section][lower(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
    }
    return ini;
}

} // namespace vchip
