/*
 * Converts between sample bytes and value change dumps. write_vcd chooses a timescale with
 * vcd_time_unit_ns and writes one wire per bit: the first byte in full, then only the bits that
 * change, each under the unit in which its sample starts. read_vcd collects the declarations into
 * VcdSignals, folds the body's changes into steps of the channel byte, then samples those steps at
 * the achieved frequency from the first stamp. Both take sample times from vcd_sample_time_ns, so
 * a written dump reads back to the same bytes.
 */
#include "vcd.h"
#include "vcd_syntax.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr int channels = vcd_channels;

// Identifier codes of the wires D0..D7 and of the bus.
constexpr char wire_ids[channels + 1] = {'!', '"', '#', '$', '%', '&', '\'', '(', ')'};

// to_chars ignores the locale, and 400 bytes hold any double in fixed notation with five decimals.
std::string fixed5(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
    return std::string(buf, r.ptr);
}

// "1s", "100ms" .. "1ns" for a power of ten of ns.
std::string timescale_text(int64_t unit_ns) {
    static const char* const units[] = {"ns", "us", "ms", "s"};
    // The exponent counts the digits after the first: 100000 ns gives 5, so "100" and units[1],
    // "100us".
    int exponent = 0;
    for (int64_t u = unit_ns; u >= 10; u /= 10)
        ++exponent;
    std::string magnitude = exponent % 3 == 0 ? "1" : exponent % 3 == 1 ? "10" : "100";
    return magnitude + units[exponent / 3];
}

// Splits the text into runs of non-blank characters and never yields an empty token.
class Tokens {
  public:
    explicit Tokens(std::string_view text) : text_(text) {}
    std::optional<std::string_view> next() {
        while (at_ < text_.size() && is_vcd_blank(text_[at_]))
            ++at_;
        if (at_ == text_.size()) return std::nullopt;
        size_t start = at_;
        while (at_ < text_.size() && !is_vcd_blank(text_[at_]))
            ++at_;
        return text_.substr(start, at_ - start);
    }
    // The tokens up to the next $end; nullopt when the text ends first.
    std::optional<std::vector<std::string_view>> until_end() {
        std::vector<std::string_view> tokens;
        while (std::optional<std::string_view> t = next()) {
            if (*t == "$end") return tokens;
            tokens.push_back(*t);
        }
        return std::nullopt;
    }

  private:
    std::string_view text_;
    size_t at_ = 0;
};

// The channel byte in force from time on.
struct Step {
    uint64_t time;
    uint8_t value;
};

SampleReadResult failed(ReadStatus status) {
    SampleReadResult result;
    result.status = status;
    return result;
}

} // namespace

int64_t vcd_sample_time_ns(int64_t i, double achieved_frequency) {
    // At 3 Hz, sample 1 starts at 333333333 ns.
    return std::llround(static_cast<double>(i) * 1e9 / achieved_frequency);
}

int64_t vcd_time_unit_ns(double achieved_frequency) {
    const double period_ns = 1e9 / achieved_frequency;
    // Tries 1 s and then each tenth down to 1 ns, keeping the first unit that truncates every
    // start through sample max_liczba_danych to within 1 % of a period; if none fits, the result
    // is 1 ns. At 1000 Hz, 1 s truncates sample 1's 1000000 ns to 0, while 1 ms stamps it exactly.
    int64_t unit = 1000000000;
    for (; unit > 1; unit /= 10) {
        bool fits = true;
        for (int i = 0; fits && i <= max_liczba_danych; ++i) {
            const int64_t stamp = vcd_sample_time_ns(i, achieved_frequency) / unit * unit;
            fits =
                std::abs(static_cast<double>(stamp) - static_cast<double>(i) * period_ns) <= 0.01 * period_ns;
        }
        if (fits) break;
    }
    return unit;
}

bool is_vcd_name(std::string_view name) {
    if (name.size() < 4) return false;
    std::string_view end = name.substr(name.size() - 4);
    return end[0] == '.' && (end[1] == 'v' || end[1] == 'V') && (end[2] == 'c' || end[2] == 'C') &&
           (end[3] == 'd' || end[3] == 'D');
}

std::string write_vcd(const uint8_t* samples, int count, double achieved_frequency) {
    const int64_t unit = vcd_time_unit_ns(achieved_frequency);
    // The start of sample i in units: the last unit begun by then, as read_vcd samples.
    auto stamp = [&](int i) { return vcd_sample_time_ns(i, achieved_frequency) / unit; };
    std::string text = "$version Velkaro $end\n$comment " + std::to_string(count > 0 ? count : 0) +
                       " samples at " + fixed5(achieved_frequency) + " Hz $end\n$timescale " +
                       timescale_text(unit) + " $end\n$scope module velkaro $end\n";
    for (int k = 0; k < channels; ++k)
        text += std::string("$var wire 1 ") + wire_ids[k] + " D" + std::to_string(k) + " $end\n";
    text += "$upscope $end\n$enddefinitions $end\n";
    // No samples gives the header alone, with no stamp or value, which read_vcd rejects.
    if (count <= 0) return text;

    // The first sample sets every wire at time 0.
    text += "#0\n$dumpvars\n";
    for (int k = 0; k < channels; ++k) {
        text += (samples[0] >> k) & 1 ? '1' : '0';
        text += wire_ids[k];
        text += '\n';
    }
    text += "$end\n";

    // #0 is already written, so changes within unit 0 need no stamp.
    int64_t stamped = 0;
    for (int i = 1; i < count; ++i) {
        // Each set bit is a wire that differs from the previous sample.
        const uint8_t changed = samples[i] ^ samples[i - 1];
        if (changed == 0) continue;
        const int64_t t = stamp(i);
        // Samples that fall in the same unit share one stamp, with the later values written after
        // the earlier.
        if (t != stamped) text += "#" + std::to_string(t) + "\n";
        stamped = t;
        for (int k = 0; k < channels; ++k) {
            if (!((changed >> k) & 1)) continue;
            text += (samples[i] >> k) & 1 ? '1' : '0';
            text += wire_ids[k];
            text += '\n';
        }
    }
    // The end stamp makes the dump span count periods, as read_vcd counts them: at 1000 Hz in 1 ms
    // units, 2000 samples end at #2000.
    const int64_t end = stamp(count);
    if (end != stamped) text += "#" + std::to_string(end) + "\n";
    return text;
}

SampleReadResult read_vcd(std::string_view text, double achieved_frequency) {
    // The negated test also rejects NaN.
    if (!(achieved_frequency > 0.0) || !std::isfinite(achieved_frequency))
        return failed(ReadStatus::read_error);

    Tokens tokens(text);
    VcdSignals signals;
    double ns_per_unit = 1.0; // no $timescale: 1 ns, as the viewers assume
    bool definitions_ended = false;

    // Header: declarations up to $enddefinitions.
    while (std::optional<std::string_view> t = tokens.next()) {
        // Before $enddefinitions, every token must open a command that ends in $end.
        if (t->empty() || t->front() != '$') return failed(ReadStatus::read_error);
        std::optional<std::vector<std::string_view>> body = tokens.until_end();
        if (!body) return failed(ReadStatus::read_error);
        if (*t == "$enddefinitions") {
            definitions_ended = true;
            break;
        }
        if (*t == "$timescale") {
            std::optional<double> unit = parse_vcd_timescale(*body);
            if (!unit) return failed(ReadStatus::read_error);
            ns_per_unit = *unit;
        } else if (*t == "$var") {
            if (!signals.declare(*body)) return failed(ReadStatus::read_error);
        }
        // $scope, $upscope, $date, $version, $comment and the like only describe.
    }
    if (!definitions_ended) return failed(ReadStatus::read_error);

    // With no D-named wire, 8-bit bus or one-bit wire there is no channel, and the read fails.
    if (!signals.choose_channels()) return failed(ReadStatus::read_error);

    std::vector<Step> steps; // the channels' byte from each time on
    bool timed = false;
    bool any_value = false;
    uint64_t first = 0, last = 0;
    // Records a step only when the byte differs from the last one, so adjacent steps always differ
    // and the first call always records.
    auto close_step = [&](uint64_t time) {
        const uint8_t byte = signals.channel_byte();
        if (steps.empty() || steps.back().value != byte) steps.push_back({time, byte});
    };

    while (std::optional<std::string_view> t = tokens.next()) {
        const char c = t->front();
        if (c == '#') {
            uint64_t time = 0;
            if (!parse_vcd_unsigned(t->substr(1), time)) return failed(ReadStatus::read_error);
            // Stamps may repeat but never go back; when time moves on, the values set so far close
            // that stamp's step.
            if (timed) {
                if (time < last) return failed(ReadStatus::read_error);
                if (time > last) close_step(last);
            } else {
                // Changes before the first stamp count as holding at it.
                first = time;
                timed = true;
            }
            last = time;
        } else if (c == '$') {
            if (*t == "$comment") {
                if (!tokens.until_end()) return failed(ReadStatus::read_error);
            } else if (!is_vcd_dump_command(*t)) {
                return failed(ReadStatus::read_error);
            }
        } else if (c == 'b' || c == 'B') {
            std::optional<std::string_view> id = tokens.next();
            if (!id || !signals.set_vector(*t, *id)) return failed(ReadStatus::read_error);
            any_value = true;
        } else if (c == 'r' || c == 'R' || c == 's' || c == 'S') {
            // Real and string values belong to no channel.
            std::optional<std::string_view> id = tokens.next();
            // Only a declared identifier is accepted, and nothing is stored.
            if (!id || signals.signal(*id) < 0) return failed(ReadStatus::read_error);
        } else {
            if (!signals.set_scalar(*t)) return failed(ReadStatus::read_error);
            any_value = true;
        }
    }
    // Declarations only: no waveform to load, as no readable dump.
    if (!timed && !any_value) return failed(ReadStatus::read_error);
    // The final state closes at the last stamp, so steps is never empty and its first step lies at
    // first.
    close_step(last);

    const double exact_count = static_cast<double>(last - first) * ns_per_unit * achieved_frequency / 1e9;
    // The negated test also rejects NaN; up to 2000.49 samples still round to max_liczba_danych.
    if (!(exact_count < max_liczba_danych + 0.5)) return failed(ReadStatus::too_many_samples);
    int count = static_cast<int>(std::llround(exact_count));
    if (count == 0 && !any_value) return failed(ReadStatus::read_error);
    // Values under a single stamp make one sample.
    if (count == 0) count = 1;

    SampleReadResult result;
    result.samples.reserve(static_cast<size_t>(count));
    size_t step = 0;
    for (int i = 0; i < count; ++i) {
        // The last unit of the dump that has begun by the sample's time: that
        // time to the nearest ns (for 1 ns exactly the writer's stamps), or to
        // the nearest unit of a finer dump.
        const uint64_t offset = vcd_sample_offset(i, achieved_frequency, ns_per_unit);
        const uint64_t at = first + offset;
        // Sample times never decrease, so step only moves forward, stopping at the last step begun
        // by at, and the scan stays linear.
        while (step + 1 < steps.size() && steps[step + 1].time <= at)
            ++step;
        result.samples.push_back(steps[step].value);
    }
    return result;
}
