// The pieces of value change dump syntax that the whole-file reader and the
// streaming reader share: tokens, numbers, time scales, levels and the
// declared signals with the channels chosen from them.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

constexpr int vcd_channels = 8;
constexpr int vcd_max_var_width = 1 << 20;

bool is_vcd_blank(int c);

// A whole decimal number; false for anything else, signs and blanks included.
bool parse_vcd_unsigned(std::string_view text, uint64_t& value);

// The body of $timescale ("1ns", "10 us", "100ps"): the unit in ns.
std::optional<double> parse_vcd_timescale(const std::vector<std::string_view>& body);

// A level of four- or nine-state logic: x, z and the undriven states read as
// 0; -1 for no level.
int vcd_level(char c);

// The lowest eight bits of a vector value's digits; false for a digit that is no level.
bool parse_vcd_bits(std::string_view bits, uint8_t& value);

// The simulation commands that only frame value changes ($dumpvars, $dumpon,
// $dumpoff, $dumpall) and $end.
bool is_vcd_dump_command(std::string_view token);

// The sample's time after the dump's first stamp, in the dump's units: the
// last unit begun by then (to the nearest ns), or the nearest unit of a finer dump.
uint64_t vcd_sample_offset(int64_t i, double achieved_frequency, double ns_per_unit);

// The signals of the $var declarations and the current value of each.
class VcdSignals {
  public:
    // A $var body: type, width, identifier, reference and an optional bit
    // range; false when it is malformed.
    bool declare(const std::vector<std::string_view>& body);
    // The channels by wire name D0..D7, else the first 8-bit bus, else the
    // first eight wires; false when there is none. Drops the declarations.
    bool choose_channels();
    // The signal of an identifier, -1 for one not declared.
    int signal(std::string_view id) const;
    void set(int signal, uint8_t value) { values_[static_cast<size_t>(signal)] = value; }
    // A vector change ("b1010" and its identifier) or a scalar one ("1!");
    // false for a malformed value or an undeclared identifier.
    bool set_vector(std::string_view value, std::string_view id);
    bool set_scalar(std::string_view change);
    // The channels' byte from the current values.
    uint8_t channel_byte() const;

  private:
    struct Var {
        std::string name;
        int signal;
        int width;
        bool real;
    };
    // Looked up by the identifiers' views, without a copy of each.
    struct IdHash {
        using is_transparent = void;
        size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
    };
    std::vector<Var> vars_;
    std::unordered_map<std::string, int, IdHash, std::equal_to<>> signal_of_id_;
    int channel_signal_[vcd_channels] = {};
    int bus_signal_ = -1;
    std::vector<uint8_t> values_;
};
