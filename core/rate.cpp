/*
 * Reads the calibration factor from INI text with a locale-independent number parser, and turns
 * the GeneratorState's requested frequency into a baud rate, an achieved frequency and the texts
 * the panel shows. calibration_from_config calls ini_value and then parse_decimal_c_locale, and
 * init_rates seeds the first frequency from the factor. Each refresh must call
 * check_requested_frequency before derive_rates, because derive_rates reads the f_min, f_max and
 * predkosc_transmisji_zadana that the check has just set or restored. panel_enabling depends only
 * on the state's flags and sample count.
 */
#include "rate.h"
#include "messages.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Divided by the divisor to give a baud rate: for baud 9600, 3000000 / 9600 = 312.5, which is 2500
// steps of 0.125.
constexpr double reference_clock = 3000000.0;
// Divisors are counted in eighths, so this step turns a divisor count back into a divisor.
constexpr double divisor_step = 0.125;
// Both bounds are inclusive in calibration_from_config.
constexpr double min_factor = 0.005;
constexpr double max_factor = 2147.483647;
// ini_value keeps at most this many bytes of a value, after the quotes are removed.
constexpr size_t max_profile_value = 63;

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters are folded, so bytes from 0x80 up must match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_c_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_c_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Real value to an unsigned 32-bit field: toward zero through a signed 64-bit
// integer, keeping its low 32 bits. Values outside int64 (and NaN) give the
// x86 conversion's "integer indefinite", whose low 32 bits are 0.
uint32_t truncate_to_field(double v) {
    // The negated test also catches NaN, because every comparison with NaN is false. 2^63 itself
    // is excluded, since it does not fit int64.
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
    // Worked examples: -1.7 gives -1 and then 0xFFFFFFFF; 5e9 keeps its low 32 bits, 705032704.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

std::string with_two_ints(const char* format, uint32_t a, uint32_t b) {
    char buf[160];
    // The fields are reinterpreted as signed, so a value above 2^31-1 prints as a negative number;
    // snprintf cuts any output at 159 characters.
    std::snprintf(buf, sizeof buf, format, static_cast<int>(static_cast<int32_t>(a)),
                  static_cast<int>(static_cast<int32_t>(b)));
    return buf;
}

// "%.<precision>f" without regard to the process locale.
std::string fixed(double v, int precision) {
    // 400 bytes hold the 309 integer digits of the largest finite double, plus its sign, the point
    // and the 3 or 5 decimals used here.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    return std::string(buf, r.ptr);
}

// For a number that does not fit a double: whether it overflowed (its
// magnitude is at least 1) rather than underflowed.
bool magnitude_at_least_one(std::string_view number, bool hex) {
    size_t exponent_at = number.find_first_of(hex ? "pP" : "eE");
    std::string_view mantissa = number.substr(0, exponent_at);
    long order = 0; // position of the first significant digit, 0 = units
    size_t point = mantissa.find('.');
    std::string_view whole = mantissa.substr(0, point);
    size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) {
        // For "00123.4", first is 2, so order = 5 - 2 - 1 = 2.
        order = static_cast<long>(whole.size() - first) - 1;
    } else if (point != std::string_view::npos) {
        std::string_view fraction = mantissa.substr(point + 1);
        size_t lead = fraction.find_first_not_of('0');
        // An all-zero mantissa is zero, which can only underflow.
        if (lead == std::string_view::npos) return false;
        // For "0.0004", lead is 3, so order is -4.
        order = -static_cast<long>(lead) - 1;
    }
    // Each hex digit spans 4 binary places, so the order is scaled to match the binary exponent
    // that follows 'p'.
    order *= hex ? 4 : 1;
    long exponent = 0;
    if (exponent_at != std::string_view::npos) {
        size_t i = exponent_at + 1;
        bool negative = number[i] == '-';
        if (number[i] == '+' || number[i] == '-') ++i;
        // The cap keeps the accumulation from overflowing; an exponent that large decides the
        // result by its sign alone.
        for (; i < number.size() && exponent < 1000000; ++i)
            exponent = exponent * 10 + (number[i] - '0');
        if (negative) exponent = -exponent;
    }
    // For "5e400", 0 + 400 >= 0 means overflow; for "0.5e-400", -1 - 400 < 0 means underflow.
    return order + exponent >= 0;
}

} // namespace

std::optional<std::string> ini_value(std::string_view ini_text, std::string_view section,
                                     std::string_view key) {
    // A UTF-8 byte order mark would otherwise hide the first section.
    if (ini_text.substr(0, 3) == "\xEF\xBB\xBF") ini_text.remove_prefix(3);
    bool in_section = false;
    bool section_seen = false;
    while (!ini_text.empty()) {
        // Lines split at LF only; a CR before it is removed as a trailing blank by trim_blanks.
        size_t end = ini_text.find('\n');
        std::string_view line = ini_text.substr(0, end);
        ini_text.remove_prefix(end == std::string_view::npos ? ini_text.size() : end + 1);
        line = trim_blanks(line);
        // Blank lines and lines starting with ';' are skipped.
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // Only the first section of a name counts; a repeated one is not searched.
            if (in_section) return std::nullopt;
            size_t close = line.find(']');
            // Without ']' the rest of the line is taken as the name; "[ Parameters ]" matches
            // "parameters" after trimming.
            std::string_view name =
                trim_blanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            // section_seen stops a later header with the same name from being entered again.
            in_section = !section_seen && equal_ignoring_case(name, section);
            section_seen = section_seen || in_section;
            continue;
        }
        if (!in_section) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Only the text before the first '=' is the key, so a value may itself contain '='.
        if (!equal_ignoring_case(trim_blanks(line.substr(0, eq)), key)) continue;
        std::string_view value = trim_blanks(line.substr(eq + 1));
        // The profile functions drop one pair of enclosing quotation marks.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value.substr(0, max_profile_value));
    }
    // The text ended without the key in the first matching section.
    return std::nullopt;
}

// Skips leading C whitespace, takes one sign, then reads inf, nan, a hex number or a decimal
// number; anything after the longest valid prefix is ignored.
double parse_decimal_c_locale(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_c_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string_view rest = text.substr(i);

    double value = 0.0;
    // "infinity" also matches through its "inf" prefix; the sign is applied at the end, so "-inf"
    // gives -HUGE_VAL.
    if (starts_with_ignoring_case(rest, "inf")) {
        value = HUGE_VAL;
    } else if (starts_with_ignoring_case(rest, "nan")) {
        value = std::nan("");
    } else {
        // A hex digit must follow "0x", possibly after a point; for "0xg" the decimal path reads
        // "0" and stops at 'x', giving 0.
        bool hex = rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
                   (is_hex_digit(rest[2]) || (rest[2] == '.' && rest.size() > 3 && is_hex_digit(rest[3])));
        // The prefix is stripped because from_chars in hex format does not accept "0x".
        if (hex) rest.remove_prefix(2);
        auto digit = hex ? is_hex_digit : is_digit;
        // The longest prefix that forms a number: digits, a point, digits, then
        // an exponent only when a digit follows its letter and sign.
        size_t n = 0;
        size_t digits = 0;
        while (n < rest.size() && digit(rest[n]))
            ++n, ++digits;
        if (n < rest.size() && rest[n] == '.') {
            ++n;
            while (n < rest.size() && digit(rest[n]))
                ++n, ++digits;
        }
        // Input such as "." or "e5" gives 0.0, even after a '-' sign.
        if (digits == 0) return 0.0;
        char exponent_letter = hex ? 'p' : 'e';
        // An exponent letter with no digit after it is left out: "1.5e" and "2e+" read as 1.5 and
        // 2.
        if (n < rest.size() && ascii_lower(rest[n]) == exponent_letter) {
            size_t e = n + 1;
            if (e < rest.size() && (rest[e] == '+' || rest[e] == '-')) ++e;
            if (e < rest.size() && is_digit(rest[e])) {
                while (e < rest.size() && is_digit(rest[e]))
                    ++e;
                n = e;
            }
        }
        std::string_view number = rest.substr(0, n);
        auto format = hex ? std::chars_format::hex : std::chars_format::general;
        auto r = std::from_chars(number.data(), number.data() + number.size(), value, format);
        // from_chars leaves value untouched on out_of_range, so the result is chosen from the
        // digits: HUGE_VAL for overflow, 0.0 for underflow.
        if (r.ec == std::errc::result_out_of_range)
            value = magnitude_at_least_one(number, hex) ? HUGE_VAL : 0.0; // as strtod: overflow, underflow
    }
    return negative ? -value : value;
}

std::optional<std::string> config_file_path(std::string_view current_directory) {
    // Windows counts UTF-16 units: one per UTF-8 lead byte, two for a 4-byte sequence.
    size_t characters = 0;
    for (unsigned char c : current_directory)
        characters += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    if (characters > 259) return std::nullopt;
    return std::string(current_directory) + "\\Velkaro.ini";
}

Calibration calibration_from_config(const std::optional<std::string>& ini_text) {
    Calibration result;
    // A missing file or a missing key keeps the default factor and sets no message.
    if (!ini_text) return result;
    std::optional<std::string> value = ini_value(*ini_text, "parameters", "wsp_kal");
    if (!value) return result;
    double factor = parse_decimal_c_locale(*value);
    // Also false for NaN.
    if (factor >= min_factor && factor <= max_factor) {
        result.factor = factor;
        return result;
    }
    // Plain replacement rather than printf: a '%' in the file stays text.
    const std::string format = fmt_bad_calibration;
    // The value replaces the first "%s" in fmt_bad_calibration, exactly as read; "abc" parses to
    // 0.0, falls below min_factor and is reported as "abc".
    const size_t slot = format.find("%s");
    result.error_message = format.substr(0, slot) + *value + format.substr(slot + 2);
    return result;
}

void init_rates(GeneratorState& s, double factor) {
    s.wspolczynnik_kalibrujacy = factor;
    s.tryb_wyswietlania_danych = display_decimal;
    // The same product as f_min, so the first refresh accepts it.
    s.czestotliwosc = truncate_to_field(static_cast<double>(s.predkosc_transmisji_baud) * factor);
}

FrequencyCheck check_requested_frequency(GeneratorState& s) {
    // Both bounds are recomputed from the current factor on every refresh and truncated toward
    // zero.
    s.f_min = truncate_to_field(s.wspolczynnik_kalibrujacy * static_cast<double>(baud_min));
    s.f_max = truncate_to_field(s.wspolczynnik_kalibrujacy * static_cast<double>(baud_max));
    // Kept so that a rejected frequency can be restored.
    uint32_t previous = s.predkosc_transmisji_zadana;
    s.predkosc_transmisji_zadana = s.czestotliwosc;
    FrequencyCheck check;
    // Both bounds are inclusive.
    if (s.czestotliwosc < s.f_min || s.czestotliwosc > s.f_max) {
        check.rejected = true;
        check.rejected_value = s.czestotliwosc;
        // The message shows the allowed range; the rejected value travels separately in
        // rejected_value.
        check.message = with_two_ints(fmt_frequency_range_error, s.f_min, s.f_max);
        // Undone before the message is shown: a refresh nested in the message
        // box's loop finds the previous value and reports nothing.
        s.predkosc_transmisji_zadana = previous;
        s.czestotliwosc = previous;
    }
    return check;
}

RateTexts derive_rates(GeneratorState& s) {
    const double factor = s.wspolczynnik_kalibrujacy;
    // For a requested 14400 and a factor of 1.5, the baud rate is 9600, truncated toward zero.
    s.predkosc_transmisji_baud =
        truncate_to_field(static_cast<double>(s.predkosc_transmisji_zadana) / factor);
    RateTexts t;
    t.range_label = with_two_ints(fmt_frequency_range_label, s.f_min, s.f_max);
    t.frequency = std::to_string(static_cast<int32_t>(s.predkosc_transmisji_zadana));
    t.sample_count = std::to_string(s.liczba_danych);
    uint32_t n = divisor_eighths(s.predkosc_transmisji_baud);
    // n is 0 only for a baud rate of 0, which a valid factor never gives.
    s.predkosc_transmisji_ustawiona = n == 0 ? 0.0 : reference_clock / (n * divisor_step) * factor;
    t.achieved = fixed(s.predkosc_transmisji_ustawiona, 5);
    double estimate =
        s.predkosc_transmisji_ustawiona == 0.0
            ? 0.0
            : static_cast<double>(s.liczba_danych) * 1000000.0 / s.predkosc_transmisji_ustawiona;
    t.estimate = format_duration(estimate);
    return t;
}

uint32_t divisor_eighths(uint32_t baud) {
    // Guards the division by zero below.
    if (baud == 0) return 0;
    // For 9600, 312.5 / 0.125 = 2500; std::round rounds a half away from zero.
    return static_cast<uint32_t>(std::round(reference_clock / static_cast<double>(baud) / divisor_step));
}

std::string format_duration(double microseconds) {
    // The unit is chosen before rounding, so 999.9996 us prints as "1000.000 us".
    if (microseconds >= 1000000.0) return fixed(microseconds / 1000000.0, 3) + " s";
    if (microseconds >= 1000.0) return fixed(microseconds / 1000.0, 3) + " ms";
    return fixed(microseconds, 3) + " us";
}

PanelEnabling panel_enabling(const GeneratorState& s) {
    // Each condition adds to the one before it: idle means not generating, ready also needs a
    // loaded file and an open device, and stopped also needs the timer off.
    const bool idle = !s.generowanie;
    const bool ready = idle && s.PlikZaladowany && s.UrzadzenieOtwarte;
    const bool stopped = ready && !s.TimerOn;
    PanelEnabling e{};
    e.na_poczatek = ready;
    e.start = stopped;
    e.stop = ready && s.TimerOn;
    e.generuj = stopped;
    e.krok = stopped;
    e.petla = stopped;
    // Needs no open device, unlike the other playback controls.
    e.negacja = idle && s.PlikZaladowany;
    e.ustaw_czestotliwosc = stopped;
    e.edytor = idle;
    // Depends only on having samples, even during generation.
    e.zapisz = s.liczba_danych > 0;
    return e;
}
