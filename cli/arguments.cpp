#include "cli/arguments.h"

#include <charconv>
#include <string_view>

namespace {

struct CommandShape {
    const char* name;
    Command command;
    size_t files; // positional arguments
};

constexpr CommandShape shapes[] = {
    {"list", Command::list, 0},       {"info", Command::info, 1},
    {"play", Command::play, 1},       {"step", Command::step, 1},
    {"set", Command::set, 1},         {"get", Command::get, 0},
    {"convert", Command::convert, 2}, {"calibrate", Command::calibrate, 0},
};

bool whole_number(std::string_view text, long long low, long long high, long long& value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= low &&
           value <= high;
}

// 0..255 in decimal, or 0x00..0xFF.
std::optional<uint8_t> parse_byte(std::string_view text) {
    unsigned value = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

// A calibration factor typed whole, within the range the program accepts.
std::optional<double> parse_factor(std::string_view text) {
    double value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    if (!(value >= 0.005 && value <= 2147.483647)) return std::nullopt;
    return value;
}

bool allowed(Command c, std::string_view option) {
    if (option == "--factor") return true;
    if (option == "--freq") return c == Command::info || c == Command::play || c == Command::convert;
    if (option == "--device")
        return c == Command::play || c == Command::step || c == Command::set || c == Command::get ||
               c == Command::calibrate;
    if (option == "--repeat" || option == "--idle" || option == "--strict") return c == Command::play;
    if (option == "--loop") return c == Command::step || c == Command::play;
    if (option == "--period") return c == Command::step;
    return false;
}

} // namespace

uint32_t field_number(const std::string& text) {
    long long value = 0;
    if (text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return whole_number(text, 0, 4294967295LL, value) ? static_cast<uint32_t>(value) : 0;
}

std::optional<Arguments> parse_arguments(const std::vector<std::string>& args) {
    Arguments a;
    std::vector<std::string> options; // checked once the command is known
    std::optional<Command> command;
    size_t files = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            a.command = Command::help;
            return a;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!command) {
                for (const CommandShape& shape : shapes)
                    if (arg == shape.name) command = shape.command, files = shape.files;
                if (!command) return std::nullopt;
            } else {
                a.files.push_back(arg);
            }
            continue;
        }
        // --name value or --name=value
        std::optional<std::string> value;
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        options.push_back(arg);
        if (arg == "--loop" || arg == "--strict") {
            if (value) return std::nullopt;
            (arg == "--loop" ? a.loop : a.strict) = true;
            continue;
        }
        if (arg != "--factor" && arg != "--freq" && arg != "--device" && arg != "--repeat" &&
            arg != "--period" && arg != "--idle")
            return std::nullopt;
        if (!value) {
            if (i + 1 == args.size()) return std::nullopt;
            value = args[++i];
        }
        long long number = 0;
        if (arg == "--factor") {
            a.factor = parse_factor(*value);
            if (!a.factor) return std::nullopt;
        } else if (arg == "--freq") {
            a.freq = *value;
        } else if (arg == "--period") {
            a.period = *value;
        } else if (arg == "--idle") {
            a.idle = parse_byte(*value);
            if (!a.idle) return std::nullopt;
        } else if (arg == "--device") {
            if (!whole_number(*value, 0, 2147483647LL, number)) return std::nullopt;
            a.device = static_cast<int>(number);
        } else {
            if (!whole_number(*value, 1, 1000000, number)) return std::nullopt;
            a.repeat = static_cast<int>(number);
        }
    }
    if (!command) return std::nullopt;
    a.command = *command;
    for (const std::string& option : options)
        if (!allowed(a.command, option)) return std::nullopt;
    if (a.files.size() != files) return std::nullopt;
    if (a.command == Command::play && !a.freq) return std::nullopt;
    if (a.command == Command::step && !a.period) return std::nullopt;
    if (a.command == Command::set) {
        std::optional<uint8_t> byte = parse_byte(a.files[0]);
        if (!byte) return std::nullopt;
        a.byte = *byte;
        a.files.clear();
    }
    return a;
}
