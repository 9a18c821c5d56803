/*
 * Supplies the token, number, timescale and level rules of the VCD readers, together with
 * VcdSignals. declare runs for each $var; choose_channels then fixes the signals of the channel
 * byte and sizes the value table, which set, set_vector, set_scalar and channel_byte all index.
 */
#include "vcd_syntax.h"
#include "vcd.h"

#include <charconv>
#include <cmath>

bool is_vcd_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool parse_vcd_unsigned(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    // from_chars rejects signs and blanks; 64-bit overflow and trailing characters also fail.
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::optional<double> parse_vcd_timescale(const std::vector<std::string_view>& body) {
    // Joining the tokens reads "10 us" as "10us".
    std::string joined;
    for (std::string_view t : body)
        joined += t;
    const std::string_view text = joined;
    // "100ps" splits into "100" and "ps", giving 0.1 ns; an empty magnitude, a magnitude such as
    // "1000", or a missing unit fails.
    size_t digits = text.find_first_not_of("0123456789");
    if (digits == std::string_view::npos) return std::nullopt;
    std::string_view magnitude = text.substr(0, digits);
    std::string_view unit = text.substr(digits);
    double m = 0;
    if (magnitude == "1")
        m = 1;
    else if (magnitude == "10")
        m = 10;
    else if (magnitude == "100")
        m = 100;
    else
        return std::nullopt;
    if (unit == "s") return m * 1e9;
    if (unit == "ms") return m * 1e6;
    if (unit == "us") return m * 1e3;
    if (unit == "ns") return m;
    if (unit == "ps") return m * 1e-3;
    if (unit == "fs") return m * 1e-6;
    return std::nullopt;
}

int vcd_level(char c) {
    switch (c) {
    case '1':
    case 'h':
    case 'H':
        return 1;
    case '0':
    case 'x':
    case 'X':
    case 'z':
    case 'Z':
    case 'u':
    case 'U':
    case 'w':
    case 'W':
    case 'l':
    case 'L':
    case '-':
        return 0;
    default:
        return -1;
    }
}

bool parse_vcd_bits(std::string_view bits, uint8_t& value) {
    // Digits fold in most significant first: "101" gives 5, and "100000001" keeps only its low 1.
    uint8_t v = 0;
    for (char c : bits) {
        int l = vcd_level(c);
        if (l < 0) return false;
        // Bits beyond the lowest eight drop out of the byte.
        v = static_cast<uint8_t>((v << 1) | l);
    }
    value = v;
    return true;
}

bool is_vcd_dump_command(std::string_view token) {
    return token == "$dumpvars" || token == "$dumpon" || token == "$dumpoff" || token == "$dumpall" ||
           token == "$end";
}

uint64_t vcd_sample_offset(int64_t i, double achieved_frequency, double ns_per_unit) {
    // At or above 1 ns the unit is a whole number of ns, so the start floors to it: 3 Hz in 1 ms
    // units gives 333 for sample 1.
    if (ns_per_unit >= 1.0)
        return static_cast<uint64_t>(vcd_sample_time_ns(i, achieved_frequency)) /
               static_cast<uint64_t>(ns_per_unit);
    // Below 1 ns, the exact time rounds to the nearest unit.
    return static_cast<uint64_t>(
        std::llround(static_cast<double>(i) * 1e9 / achieved_frequency / ns_per_unit));
}

bool VcdSignals::declare(const std::vector<std::string_view>& body) {
    uint64_t width = 0;
    // The body is type, width, identifier and name; a width of 0 or above vcd_max_var_width fails.
    if (body.size() < 4 || !parse_vcd_unsigned(body[1], width) || width == 0 || width > vcd_max_var_width)
        return false;
    // A repeated identifier keeps its first signal number, so its declarations share one value.
    auto [it, added] = signal_of_id_.emplace(body[2], static_cast<int>(signal_of_id_.size()));
    vars_.push_back({std::string(body[3]), it->second, static_cast<int>(width),
                     body[0] == "real" || body[0] == "realtime"});
    return true;
}

bool VcdSignals::choose_channels() {
    for (int& c : channel_signal_)
        c = -1;
    bus_signal_ = -1;
    bool by_name = false;
    for (const Var& v : vars_) {
        // Only one-bit, non-real wires named D0..D7 or d0..d7 qualify, and the first for each bit
        // wins.
        if (v.real || v.width != 1 || v.name.size() != 2 || (v.name[0] != 'D' && v.name[0] != 'd') ||
            v.name[1] < '0' || v.name[1] > '7')
            continue;
        int k = v.name[1] - '0';
        if (channel_signal_[k] < 0) channel_signal_[k] = v.signal;
        by_name = true;
    }
    // A name match rules out both the bus and the positional fallback.
    if (!by_name)
        for (const Var& v : vars_)
            if (!v.real && v.width == vcd_channels) {
                bus_signal_ = v.signal;
                break;
            }
    if (!by_name && bus_signal_ < 0) {
        int k = 0;
        for (const Var& v : vars_)
            if (!v.real && v.width == 1 && k < vcd_channels) channel_signal_[k++] = v.signal;
        if (k == 0) return false;
    }
    // There is one value per distinct signal, 0 until set, and the declarations are dropped.
    values_.assign(signal_of_id_.size(), 0);
    vars_ = {};
    return true;
}

int VcdSignals::signal(std::string_view id) const {
    auto it = signal_of_id_.find(id);
    return it == signal_of_id_.end() ? -1 : it->second;
}

bool VcdSignals::set_vector(std::string_view value, std::string_view id) {
    const int s = signal(id);
    uint8_t v = 0;
    if (s < 0 || value.size() < 2 || !parse_vcd_bits(value.substr(1), v)) return false;
    set(s, v);
    return true;
}

bool VcdSignals::set_scalar(std::string_view change) {
    // The first character is the level and the rest the identifier: "1!" sets "!" to 1.
    const int l = change.empty() ? -1 : vcd_level(change[0]);
    const int s = signal(change.substr(change.empty() ? 0 : 1));
    if (l < 0 || s < 0) return false;
    set(s, static_cast<uint8_t>(l));
    return true;
}

uint8_t VcdSignals::channel_byte() const {
    // A chosen bus gives the byte whole; otherwise bit k is the lowest bit of channel k's signal,
    // or 0 when no signal is chosen for it.
    if (bus_signal_ >= 0) return values_[static_cast<size_t>(bus_signal_)];
    uint8_t byte = 0;
    for (int k = 0; k < vcd_channels; ++k)
        if (channel_signal_[k] >= 0 && (values_[static_cast<size_t>(channel_signal_[k])] & 1))
            byte = static_cast<uint8_t>(byte | (1u << k));
    return byte;
}
