/*
 * Parses the text of a VCD file into the values of eight pins over time, in nanoseconds. The
 * header, up to $enddefinitions, supplies the timescale and each $var. One-bit variables named
 * D0..D7 are mapped to their bit, and an 8-bit variable is kept as the bus. The body then folds
 * each scalar or vector change into one running byte, adding one PinChange per time stamp that
 * changed it. read_pins and pin_values only wrap that list.
 */
#include "pin_record.h"
#include "scratch.h"

#include <map>
#include <sstream>

namespace {

// Nanoseconds per unit as a fraction: "10us" is 10000 / 1.
void scale_of(const std::string& timescale, int64_t& num, int64_t& den) {
    // 1 / 1 stays when the timescale has no leading number or no unit, or has a unit not listed
    // below, so times are then taken as nanoseconds.
    num = 1;
    den = 1;
    const size_t digits = timescale.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos) return;
    const int64_t n = std::stoll(timescale.substr(0, digits));
    const std::string unit = timescale.substr(digits);
    if (unit == "s")
        num = n * 1000000000;
    else if (unit == "ms")
        num = n * 1000000;
    else if (unit == "us")
        num = n * 1000;
    else if (unit == "ns")
        num = n;
    else if (unit == "ps")
        num = n, den = 1000;
    else if (unit == "fs")
        num = n, den = 1000000;
}

} // namespace

PinRecord parse_pin_record(const std::string& text) {
    std::istringstream vcd(text);
    PinRecord record;
    std::map<std::string, int> pin_of; // identifier -> Dk
    std::string bus_id, token;
    while (vcd >> token && token != "$enddefinitions") {
        if (token == "$timescale") {
            while (vcd >> token && token != "$end")
                record.timescale += token;
        } else if (token == "$var") {
            std::string kind;
            PinVariable v;
            // The fields are read in the order kind, width, id, name; any further token before
            // $end is skipped by the outer loop.
            vcd >> kind >> v.width >> v.id >> v.name;
            if (v.width == "1" && v.name.size() == 2 && v.name[0] == 'D' && v.name[1] >= '0' &&
                v.name[1] <= '7')
                pin_of[v.id] = v.name[1] - '0';
            else if (v.width == "8")
                bus_id = v.id;
            record.variables.push_back(v);
        }
    }
    int64_t num, den;
    scale_of(record.timescale, num, den);
    int64_t t = 0;
    uint8_t value = 0;
    bool changed = false;
    auto flush = [&] {
        // Multiplying before dividing keeps sub-nanosecond units exact until the final truncation.
        if (changed) record.changes.push_back({t * num / den, value});
        changed = false;
    };
    while (vcd >> token) {
        if (token[0] == '#') {
            // The previous time's changes are flushed first, so several changes at one stamp make
            // a single PinChange with their combined value.
            flush();
            t = std::stoll(token.substr(1));
        } else if (token[0] == 'b' || token[0] == 'B') {
            std::string id;
            vcd >> id;
            // The bus counts only when no D0..D7 wire was found; otherwise vector changes are read
            // and dropped.
            if (pin_of.empty() && id == bus_id) {
                value = static_cast<uint8_t>(std::stoul(token.substr(1), nullptr, 2));
                changed = true;
            }
        } else if (token[0] == '0' || token[0] == '1') {
            const auto pin = pin_of.find(token.substr(1));
            // Ids of other signals are skipped; values such as x or z never reach this branch.
            if (pin == pin_of.end()) continue;
            const uint8_t mask = static_cast<uint8_t>(1u << pin->second);
            // Sets or clears one bit and keeps the other pins as they were.
            value = static_cast<uint8_t>(token[0] == '1' ? value | mask : value & ~mask);
            changed = true;
        }
    }
    // The last time stamp has no following '#', so its changes are added here.
    flush();
    return record;
}

std::vector<PinChange> read_pins(const std::filesystem::path& vcd) {
    return parse_pin_record(read_text(vcd)).changes;
}

std::vector<uint8_t> pin_values(const std::vector<PinChange>& changes) {
    std::vector<uint8_t> values;
    for (const PinChange& c : changes)
        values.push_back(c.value);
    return values;
}
