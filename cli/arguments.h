// The command line of velkaro-cli: what a command line holds, how the words
// of the command table are read, and the one parser that reads them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class Command { list, info, play, step, set, get, convert, calibrate, gen, help };

struct Arguments {
    Command command = Command::help;
    std::vector<std::string> files; // FILE, or IN and OUT
    // Frequency and period as typed: the panel's checks and messages apply.
    std::optional<std::string> freq;
    std::optional<std::string> period;
    int device = 0;
    int repeat = 1;
    bool loop = false;
    bool strict = false;         // play: a gap in the output is an error
    std::optional<uint8_t> idle; // play: the pins before and after the waveform
    uint8_t byte = 0;
    std::optional<double> factor;
    std::optional<std::string> topic; // help's command
    // gen: the waveform's length and the generator arguments as typed.
    std::optional<int> samples;
    std::vector<std::string> generators;
    std::string driver; // "d2xx" or "libftdi"; empty: the one found
};

// A set of commands, for the commands that take an option.
class CommandSet {
  public:
    constexpr CommandSet(std::initializer_list<Command> commands) {
        for (Command c : commands)
            bits_ |= bit(c);
    }
    constexpr bool has(Command c) const { return (bits_ & bit(c)) != 0; }

  private:
    static constexpr uint32_t bit(Command c) { return 1u << static_cast<int>(c); }
    uint32_t bits_ = 0;
};

// How one word (an option's value or a positional argument) is read, and the
// field of Arguments it goes to; the field's type picks the reading.
struct ValueRule {
    std::variant<bool Arguments::*,                       // a flag: no value
                 std::optional<std::string> Arguments::*, // text as typed
                 std::vector<std::string> Arguments::*,   // text, appended
                 int Arguments::*,                        // whole number in low..high
                 std::optional<int> Arguments::*,         // the same, unset when not given
                 uint8_t Arguments::*,                    // 0..255 or 0x00..0xFF
                 std::optional<uint8_t> Arguments::*,     // the same, unset when not given
                 std::optional<double> Arguments::*,      // decimal number in low..high
                 std::string Arguments::*>                // one of the words in `choices`
        field;
    double low = 0, high = 0;
    const char* choices = ""; // "d2xx|libftdi"
};

constexpr ValueRule flag(bool Arguments::*field) {
    return {field};
}
constexpr ValueRule text(std::optional<std::string> Arguments::*field) {
    return {field};
}
constexpr ValueRule texts(std::vector<std::string> Arguments::*field) {
    return {field};
}
constexpr ValueRule whole(int Arguments::*field, int low, int high) {
    return {field, double(low), double(high)};
}
constexpr ValueRule whole(std::optional<int> Arguments::*field, int low, int high) {
    return {field, double(low), double(high)};
}
constexpr ValueRule byte_value(uint8_t Arguments::*field) {
    return {field, 0, 255};
}
constexpr ValueRule byte_value(std::optional<uint8_t> Arguments::*field) {
    return {field, 0, 255};
}
constexpr ValueRule real(std::optional<double> Arguments::*field, double low, double high) {
    return {field, low, high};
}
constexpr ValueRule choice(std::string Arguments::*field, const char* words) {
    return {field, 0, 0, words};
}

struct OptionRule {
    const char* name; // "--freq"
    ValueRule value;
    const char* value_name; // "HZ" in the usage; "" for a flag
    CommandSet taken_by;
    CommandSet required_by;
    const char* description;
};

struct PositionalRule {
    const char* name; // "PLIK" in the usage
    ValueRule value;
    enum Count { one, optional, one_or_more } count = one;
    const char* description = "";
};

struct CommandRule {
    const char* name;
    Command command;
    std::vector<PositionalRule> positionals;
    const char* summary;
    const char* example;
};

// The tables (cli/command_table.cpp).
const std::vector<CommandRule>& command_table();
const std::vector<OptionRule>& option_table();

// What a command line asks for: a command to run, a text for standard output
// (help, version; exit 0), or a usage error: its lines for standard error
// (exit 1).
struct CommandLine {
    enum class Kind { run, print, usage_error } kind = Kind::run;
    Arguments arguments;
    std::vector<std::string> lines;
};

CommandLine parse_command_line(const std::vector<std::string>& args);

// A number typed into a panel field, as GetDlgItemInt reads it unsigned:
// decimal digits only, 0 for anything else.
uint32_t field_number(const std::string& text);

// The edit distance of two words: insertions, deletions, substitutions and
// transpositions of neighbours each count one.
size_t edit_distance(std::string_view a, std::string_view b);
