// The virtual chip's pin recording (a VCD file) read back as the changes of
// the pins D0..D7, for the tests and the benchmarks.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct PinChange {
    int64_t ns;
    uint8_t value; // D0 = bit 0
};

struct PinVariable {
    std::string width, id, name;
};

struct PinRecord {
    std::string timescale; // as written, e.g. "1ns"
    std::vector<PinVariable> variables;
    // The pins' value after each time stamp that changed them, from the wires
    // D0..D7 (from an 8-bit bus when there are no wires); the first is the
    // value at time 0.
    std::vector<PinChange> changes;
};

PinRecord parse_pin_record(const std::string& vcd);
// The changes of a recording file; none when it cannot be read.
std::vector<PinChange> read_pins(const std::filesystem::path& vcd);
// The values alone, in order.
std::vector<uint8_t> pin_values(const std::vector<PinChange>& changes);
