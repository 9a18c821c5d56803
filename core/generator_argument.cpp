/*
 * Parses one 'KIND:key=value,...' argument into a GeneratorArgument, or into a one-line refusal.
 * The kind is looked up in a table of required and optional keys. Items are split at unescaped
 * commas, and each key is checked against that table and for repeats before its value is parsed
 * and range-checked into its field. Required keys and the checks that span several keys run after
 * all items. Every failure throws a Refusal, which parse_generator_argument catches, so the first
 * problem found is the one reported.
 */
#include "generator_argument.h"
#include "generator_texts.h"

#include "text_format.h"

#include <charconv>
#include <cmath>
#include <set>

namespace {

// One kind's name as typed and the keys it accepts: every required key must appear, and optional
// ones may.
struct KindKeys {
    const char* name;
    GeneratorKind kind;
    std::vector<std::string_view> required;
    std::vector<std::string_view> optional;
};

// Built once, on first use. The fmt_unknown_kind text lists the same nine names.
const std::vector<KindKeys>& kinds() {
    static const std::vector<KindKeys> table = {
        {"const", GeneratorKind::constant, {"pins", "value"}, {}},
        {"clock", GeneratorKind::clock, {"pin", "hz"}, {"duty", "phase"}},
        {"pulse", GeneratorKind::pulse, {"pin", "width", "period"}, {"delay", "level"}},
        {"counter", GeneratorKind::counter, {"pins"}, {"kind", "every", "start"}},
        {"random", GeneratorKind::random, {"pins"}, {"seed"}},
        {"bits", GeneratorKind::bits, {"pin", "bits"}, {"every"}},
        {"uart", GeneratorKind::uart, {"pin", "baud"}, {"data", "hex", "format", "idle", "invert"}},
        {"spi", GeneratorKind::spi, {"sclk", "mosi", "hz"}, {"cs", "mode", "order", "data", "hex"}},
        {"i2c", GeneratorKind::i2c, {"scl", "sda", "addr"}, {"hz", "read", "data", "hex", "ack"}},
    };
    return table;
}

// One key's value, checked; a failure throws the message's text.
struct Refusal {
    std::string what;
};

// Every check in this file reports failure through this throw; parse_generator_argument catches
// the Refusal and turns it into the returned message.
[[noreturn]] void refuse(std::string what) {
    throw Refusal{std::move(what)};
}

// Accepts exactly D0..D7 or d0..d7. When text is the whole value and holds a dash, a range was
// typed where one pin is needed. Otherwise the refusal quotes the whole value, so a bad half of
// 'D0-D9' names 'D0-D9'.
int parse_pin(std::string_view key, std::string_view text, std::string_view whole) {
    if (text.size() == 2 && (text[0] == 'D' || text[0] == 'd') && text[1] >= '0' && text[1] <= '7')
        return text[1] - '0';
    if (text == whole && text.find('-') != std::string_view::npos)
        refuse(fill_text(fmt_one_pin, {key, text}));
    refuse(fill_text(fmt_bad_pin, {key, whole}));
}

PinGroup parse_pins(std::string_view key, std::string_view text) {
    size_t dash = text.find('-');
    // A range D(low)-D(high) becomes first=low and count=high-low+1, so 'D2-D4' gives {2, 3}. A
    // second dash stays in the upper half and fails there.
    if (dash == std::string_view::npos) return PinGroup{parse_pin(key, text, text), 1};
    int low = parse_pin(key, text.substr(0, dash), text);
    int high = parse_pin(key, text.substr(dash + 1), text);
    if (high < low) refuse(fill_text(fmt_reversed_range, {key, text}));
    return PinGroup{low, high - low + 1};
}

// Decimal or 0x hexadecimal, within low..high.
uint32_t parse_whole(std::string_view key, std::string_view text, uint64_t low, uint64_t high) {
    std::string_view digits = text;
    int base = 10;
    // The hex prefix needs a digit after it. '0x' alone is read as decimal and fails, because the
    // x is left over.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // from_chars must consume the whole text, and a sign is refused here. A value past 64 bits
    // still counts as a number, so it gets the out-of-range message rather than the not-a-number
    // one. Example: '0x1F' within 0..255 gives 31.
    const bool number = !digits.empty() && digits.front() != '+' && digits.front() != '-' &&
                        r.ptr == digits.data() + digits.size();
    if (!number || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range))
        refuse(fill_text(fmt_not_a_number, {key, text}));
    if (r.ec != std::errc() || value < low || value > high)
        refuse(
            fill_text(fmt_key_out_of_range, {key, text, std::to_string(low) + ".." + std::to_string(high)}));
    return static_cast<uint32_t>(value);
}

double parse_real(std::string_view key, std::string_view text) {
    double value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // A leading plus is refused, and so is NaN. A minus and infinity pass here and are left to the
    // range check in parse_real_in.
    if (text.empty() || text.front() == '+' || r.ptr != text.data() + text.size() ||
        (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) || std::isnan(value))
        refuse(fill_text(fmt_not_a_number, {key, text}));
    // An out-of-range result becomes HUGE_VAL, which then fails every caller's finite upper bound.
    if (r.ec != std::errc()) value = HUGE_VAL;
    return value;
}

// A real number with low < value <= high (low_inclusive: low <= value).
double parse_real_in(std::string_view key, std::string_view text, double low, double high, bool low_inclusive,
                     bool high_inclusive, const char* range_text) {
    double value = parse_real(key, text);
    const bool above_low = low_inclusive ? value >= low : value > low;
    const bool below_high = high_inclusive ? value <= high : value < high;
    // range_text only appears in the message; the bounds themselves come from low and high.
    if (!above_low || !below_high) refuse(fill_text(fmt_key_out_of_range, {key, text, range_text}));
    return value;
}

// Seconds, with an optional unit: s, ms, us or ns.
double parse_seconds(std::string_view key, std::string_view text, bool zero_allowed) {
    std::string_view number = text;
    double scale = 1;
    // The two-letter units are tried before 's', so '5ms' loses 'ms' rather than just 's'. A unit
    // must follow at least one character, so 's' alone is not stripped.
    const std::pair<std::string_view, double> units[] = {{"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}, {"s", 1}};
    for (const auto& [unit, unit_scale] : units)
        if (number.size() > unit.size() && number.substr(number.size() - unit.size()) == unit) {
            number.remove_suffix(unit.size());
            scale = unit_scale;
            break;
        }
    double value = 0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (number.empty() || r.ptr != number.data() + number.size() || r.ec != std::errc())
        refuse(fill_text(fmt_not_a_number, {key, text}));
    // The 0..1000 limit applies to the number as typed, before the unit scale: '2000ms' is
    // refused, while '250us' passes and returns 2.5e-4. Unlike parse_real, a parse out of range is
    // refused as not a number.
    if (value < 0 || (!zero_allowed && value == 0) || value > 1000)
        refuse(fill_text(fmt_key_out_of_range, {key, text, zero_allowed ? "0..1000 s" : "(0..1000] s"}));
    return value * scale;
}

// Returns the index of the matching choice, so each caller's list follows its enum's order
// (binary, gray, johnson matches CounterCode). The list for the message is complete only when
// nothing matched.
int parse_choice(std::string_view key, std::string_view text, std::vector<std::string_view> choices) {
    std::string list;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (text == choices[i]) return static_cast<int>(i);
        list.append(i ? ", " : "").append(choices[i]);
    }
    refuse(fill_text(fmt_key_bad_choice, {key, text, list}));
}

std::vector<uint8_t> parse_hex(std::string_view text) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // Two digits per byte, high digit first: '0A1b' gives {0x0A, 0x1B}. Empty or odd-length text
    // is refused.
    if (text.empty() || text.size() % 2) refuse(fill_text(fmt_bad_hex, {text}));
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0) refuse(fill_text(fmt_bad_hex, {text}));
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return bytes;
}

void parse_uart_format(GeneratorArgument& g, std::string_view text) {
    // Exactly three characters: data bits 5..8, parity N, E or O, and stop bits 1 or 2. For
    // example, '7E2' gives 7 data bits, even parity and 2 stop bits.
    if (text.size() != 3 || text[0] < '5' || text[0] > '8' ||
        (text[1] != 'N' && text[1] != 'E' && text[1] != 'O') || (text[2] != '1' && text[2] != '2'))
        refuse(fill_text(fmt_bad_format, {text}));
    g.data_bits = text[0] - '0';
    g.parity = text[1] == 'N' ? Parity::none : text[1] == 'E' ? Parity::even : Parity::odd;
    g.stop_bits = text[2] - '0';
}

void apply_key(GeneratorArgument& g, std::string_view key, std::string_view value) {
    // Only const, counter and random take a pin range; every other kind's pin keys take a single
    // pin.
    const bool group = g.kind == GeneratorKind::constant || g.kind == GeneratorKind::counter ||
                       g.kind == GeneratorKind::random;
    // Called only with a key that the kind's table lists, and each such key has a branch here. The
    // flag keys level, invert and read accept only 0 or 1.
    if (key == "pins" || key == "pin") {
        g.pins = group ? parse_pins(key, value) : PinGroup{parse_pin(key, value, value), 1};
    } else if (key == "value") {
        g.value = parse_whole(key, value, 0, 255);
    } else if (key == "hz") {
        g.hz = parse_real_in(key, value, 0, 1e7, false, true, "(0..10000000]");
    } else if (key == "duty") {
        g.duty = parse_real_in(key, value, 0, 100, false, false, "(0..100)");
    } else if (key == "phase") {
        g.phase = parse_real_in(key, value, 0, 360, true, false, "[0..360)");
    } else if (key == "width") {
        g.width = parse_seconds(key, value, false);
    } else if (key == "period") {
        g.period = parse_seconds(key, value, false);
    } else if (key == "delay") {
        g.delay = parse_seconds(key, value, true);
    } else if (key == "level" || key == "invert" || key == "read") {
        const bool on = parse_whole(key, value, 0, 1) == 1;
        if (key == "level") g.level = on;
        if (key == "invert") g.invert = on;
        if (key == "read") g.read = on;
    } else if (key == "kind") {
        g.code = static_cast<CounterCode>(parse_choice(key, value, {"binary", "gray", "johnson"}));
    } else if (key == "every") {
        g.every = parse_whole(key, value, 1, 1000000);
    } else if (key == "start") {
        g.start = parse_whole(key, value, 0, 255); // checked against the kind and the group later
    } else if (key == "seed") {
        g.seed = parse_whole(key, value, 0, 4294967295u);
    } else if (key == "bits") {
        // Only the characters 0 and 1, between 1 and 100000 of them.
        if (value.empty() || value.size() > 100000 || value.find_first_not_of("01") != std::string_view::npos)
            refuse(fill_text(fmt_bad_bits, {value}));
        g.bit_string = value;
    } else if (key == "baud") {
        g.baud = parse_real_in(key, value, 0, 1e7, false, true, "(0..10000000]");
    } else if (key == "data") {
        // The text's bytes as they stand, after next_item has turned '\,' and '\\' into ',' and
        // '\'.
        g.data.assign(value.begin(), value.end());
    } else if (key == "hex") {
        g.data = parse_hex(value);
    } else if (key == "format") {
        parse_uart_format(g, value);
    } else if (key == "idle") {
        // Any value 0..10000000, including 0, marks idle as given; when it is absent, uart_timing
        // uses one bit time.
        g.idle = parse_whole(key, value, 0, 10000000);
    } else if (key == "sclk") {
        g.sclk = parse_pin(key, value, value);
    } else if (key == "mosi") {
        g.mosi = parse_pin(key, value, value);
    } else if (key == "cs") {
        g.cs = parse_pin(key, value, value);
    } else if (key == "mode") {
        g.mode = static_cast<int>(parse_whole(key, value, 0, 3));
    } else if (key == "order") {
        g.lsb_first = parse_choice(key, value, {"msb", "lsb"}) == 1;
    } else if (key == "scl") {
        g.scl = parse_pin(key, value, value);
    } else if (key == "sda") {
        g.sda = parse_pin(key, value, value);
    } else if (key == "addr") {
        g.address = parse_whole(key, value, 0, 127);
    } else if (key == "ack") {
        // 'low' sets ack_low, and 'high' clears it.
        g.ack_low = parse_choice(key, value, {"low", "high"}) == 0;
    }
}

// Checks that need more than one key.
void check_together(GeneratorArgument& g, const std::set<std::string, std::less<>>& given) {
    // data and hex both write g.data, so giving both is refused rather than letting the later one
    // win.
    const bool data = given.count("data"), hex = given.count("hex");
    if (data && hex) refuse(msg_data_and_hex);
    // UART and SPI need bytes to send; I2C may send nothing after the address.
    if ((g.kind == GeneratorKind::uart || g.kind == GeneratorKind::spi) && g.data.empty())
        refuse(msg_no_data);
    // The value must fit the group: with 3 pins it must be 0..7.
    if (g.kind == GeneratorKind::constant && g.value >= (1u << g.pins.count))
        refuse(fill_text(fmt_key_out_of_range, {"value", std::to_string(g.value),
                                                "0.." + std::to_string((1u << g.pins.count) - 1)}));
    if (g.kind == GeneratorKind::counter) {
        // Johnson counters have 2×count states and the others 2^count, so 4 pins give 8 or 16, and
        // start must be below that.
        const uint32_t states = g.code == CounterCode::johnson ? 2u * g.pins.count : 1u << g.pins.count;
        if (g.start >= states)
            refuse(fill_text(fmt_key_out_of_range,
                             {"start", std::to_string(g.start), "0.." + std::to_string(states - 1)}));
    }
    // Each byte must fit data_bits: with 7 data bits, 0x80 shifts to 1 and is refused.
    if (g.kind == GeneratorKind::uart)
        for (uint8_t byte : g.data)
            if (byte >> g.data_bits) refuse(text_format(fmt_byte_too_wide, byte, g.data_bits));
    // Refuses at the first pin that repeats; CS counts only when it was given.
    auto distinct = [](std::vector<int> pins) {
        std::set<int> seen;
        for (int pin : pins)
            if (!seen.insert(pin).second) refuse(text_format(fmt_shared_pin, pin));
    };
    if (g.kind == GeneratorKind::spi) {
        std::vector<int> pins{g.sclk, g.mosi};
        if (g.cs) pins.push_back(*g.cs);
        distinct(pins);
    }
    if (g.kind == GeneratorKind::i2c) distinct({g.scl, g.sda});
    // I2C's hz is optional; when absent it is set to 100000.
    if (g.kind == GeneratorKind::i2c && !given.count("hz")) g.hz = 100000;
}

// The next item up to an unescaped comma; "\," is a comma and "\\" a
// backslash, so texts may hold both.
std::string next_item(std::string_view& rest) {
    std::string item;
    size_t i = 0;
    // An escape is taken only for '\,' or '\\'; any other backslash is kept. The item's closing
    // comma is removed from rest, so a trailing comma leaves rest empty. Example:
    // 'data=a\,b,baud=9600' gives 'data=a,b' and leaves 'baud=9600'.
    for (; i < rest.size() && rest[i] != ','; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == ',' || rest[i + 1] == '\\')) ++i;
        item += rest[i];
    }
    rest.remove_prefix(i < rest.size() ? i + 1 : i);
    return item;
}

} // namespace

const char* generator_kind_name(GeneratorKind kind) {
    for (const KindKeys& k : kinds())
        if (k.kind == kind) return k.name;
    // Reached only for a value outside the enum, since every GeneratorKind has a table row.
    return "";
}

uint8_t driven_pins(const GeneratorArgument& g) {
    // SPI and I2C drive their role pins. Every other kind drives its PinGroup's mask, where a
    // single pin is a group of one: D2-D4 gives 0x1C.
    switch (g.kind) {
    case GeneratorKind::spi:
        return static_cast<uint8_t>(1u << g.sclk | 1u << g.mosi | (g.cs ? 1u << *g.cs : 0u));
    case GeneratorKind::i2c:
        return static_cast<uint8_t>(1u << g.scl | 1u << g.sda);
    default:
        return g.pins.mask();
    }
}

std::variant<GeneratorArgument, std::string> parse_generator_argument(std::string_view text) {
    GeneratorArgument g;
    // Stored before the try, so a refusal can quote the argument.
    g.text = text;
    try {
        const size_t colon = text.find(':');
        const std::string_view kind_name = text.substr(0, colon);
        const KindKeys* kind = nullptr;
        for (const KindKeys& k : kinds())
            if (kind_name == k.name) kind = &k;
        if (!kind) refuse(fill_text(fmt_unknown_kind, {kind_name}));
        g.kind = kind->kind;

        std::set<std::string, std::less<>> given;
        // Without a colon, the whole text is the kind and no keys follow. Every kind has a
        // required key, so the required-key check below refuses it.
        std::string_view rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        while (!rest.empty()) {
            const std::string item = next_item(rest);
            const size_t eq = item.find('=');
            const std::string key = item.substr(0, eq);
            bool known = false;
            // The key is checked against the kind before its '=' is looked for, so an unknown key
            // is reported as unknown even without a value. An empty item gives an empty key, which
            // is unknown.
            for (const auto* keys : {&kind->required, &kind->optional})
                for (std::string_view k : *keys)
                    known = known || k == key;
            if (!known) refuse(fill_text(fmt_unknown_key, {key}));
            if (eq == std::string::npos) refuse(fill_text(fmt_key_missing_value, {key}));
            // Repeats are refused before parsing, so each key's value is applied once.
            if (!given.insert(key).second) refuse(fill_text(fmt_repeated_key, {key}));
            apply_key(g, key, std::string_view(item).substr(eq + 1));
        }
        // Required keys are checked only after all items have parsed, so a bad item is reported
        // first; the cross-key checks come last.
        for (std::string_view k : kind->required)
            if (!given.count(k)) refuse(fill_text(fmt_missing_key, {k}));
        check_together(g, given);
    } catch (const Refusal& r) {
        return fill_text(fmt_argument_refused, {g.text, r.what});
    }
    return g;
}
