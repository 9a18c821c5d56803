/*
 * Turns a parsed generator into whole sample counts at an achieved sample rate f, or into the
 * reason it cannot be drawn there. generator_timing dispatches by kind. Clock and pulse round
 * their period, high time and offset; UART rounds each bit edge and bounds the worst error; SPI
 * and I2C lay whole clock periods after one idle period; the other kinds only get a period.
 * Results too long for any waveform come back with a length past max_generated_samples, so the
 * length check refuses them. After a refusal, timing_refusal walks the rate model's divisors both
 * ways to find the nearest --freq values at which every generator is accepted.
 */
#include "generator_timing.h"
#include "generator_texts.h"
#include "rate.h"
#include "text_format.h"

#include <cmath>
#include <optional>

namespace {

// The largest allowed relative error of a rounded period (5 %) and of a UART edge, measured in
// bits (2 %). A half period needs at least two samples.
constexpr double max_period_error = 0.05;
constexpr double max_bit_error = 0.02;
constexpr double min_half_period = 2;

using Timing = std::variant<GeneratorTiming, std::string>;

// Caps the product at max_generated_samples*1000 instead of overflowing; the capped value is still
// far past the waveform limit.
int64_t saturating_product(int64_t a, int64_t b) {
    if (a != 0 && b > max_generated_samples * 1000 / a) return max_generated_samples * 1000;
    return a * b;
}

// A clock period as a whole number of samples: at least two per half period,
// within 5 % of the exact one.
std::optional<std::string> whole_period(double exact, int64_t& period) {
    // Written as !(x >= 2), so a NaN is refused too. Example: exact 3.9 gives a half of 1.95,
    // which is refused.
    if (!(exact / 2 >= min_half_period)) return text_format(fmt_half_period_too_short, exact / 2);
    if (exact > static_cast<double>(max_generated_samples)) {
        period = max_generated_samples + 1; // longer than any waveform: refused by the length
        return std::nullopt;
    }
    // The rounded period and its relative error: exact 10.4 gives 10 and 3.85 %, accepted, while
    // exact 4.4 gives 4 and 9.1 %, refused.
    period = std::llround(exact);
    const double error = std::fabs(static_cast<double>(period) - exact) / exact;
    if (error > max_period_error) return text_format(fmt_period_error, error * 100);
    return std::nullopt;
}

Timing clock_timing(const GeneratorArgument& g, double f) {
    GeneratorTiming t;
    const double exact = f / g.hz;
    if (auto refused = whole_period(exact, t.period)) return *refused;
    // The high time rounds from the duty and must leave each level at least one sample. With
    // period 10, 50 % gives 5, while 3 % gives 0 and is refused.
    t.high = std::llround(static_cast<double>(t.period) * g.duty / 100);
    if (t.high < 1 || t.high >= t.period)
        return text_format(fmt_duty_not_representable, g.duty, static_cast<long long>(t.period));
    // The modulo folds a phase that rounds up to a full period back to 0: period 10 at 359° rounds
    // to 10, which gives 0.
    t.offset = std::llround(static_cast<double>(t.period) * g.phase / 360) % t.period;
    return t;
}

Timing pulse_timing(const GeneratorArgument& g, double f) {
    GeneratorTiming t;
    const double exact = g.period * f;
    // The whole period needs at least two samples; the refusal reports half of it, in the same
    // text the other kinds use.
    if (!(exact >= min_half_period)) return text_format(fmt_half_period_too_short, exact / 2);
    if (exact > static_cast<double>(max_generated_samples)) {
        // An over-long pulse is returned without the width and delay checks, and the length limit
        // refuses it.
        t.period = max_generated_samples + 1;
        t.high = 1;
        return t;
    }
    t.period = std::llround(exact);
    const double error = std::fabs(static_cast<double>(t.period) - exact) / exact;
    if (error > max_period_error) return text_format(fmt_period_error, error * 100);
    // Width and delay round to samples independently: at 1 MHz, a 1 ms period is 1000 samples and
    // a 10 us width is 10.
    t.high = std::llround(g.width * f);
    if (t.high < 1 || t.high >= t.period)
        return text_format(fmt_width_not_representable, static_cast<long long>(t.high),
                           static_cast<long long>(t.period));
    t.offset = std::llround(g.delay * f);
    if (t.offset >= t.period)
        return text_format(fmt_delay_not_below_period, static_cast<long long>(t.offset),
                           static_cast<long long>(t.period));
    return t;
}

int uart_frame_bits(const GeneratorArgument& g) {
    // Start bit, data bits, optional parity and stop bits: 8N1 gives 10.
    return 1 + g.data_bits + (g.parity == Parity::none ? 0 : 1) + g.stop_bits;
}

Timing uart_timing(const GeneratorArgument& g, double f) {
    GeneratorTiming t;
    t.protocol = true;
    t.bit_samples = f / g.baud;
    if (!(t.bit_samples >= 2)) return text_format(fmt_bit_too_short, t.bit_samples);
    const int64_t bits = static_cast<int64_t>(g.data.size()) * uart_frame_bits(g);
    // span is an estimate used only to stop over-long frames before the per-edge loop. It counts
    // two extra bits plus a typed idle.
    const double span = t.bit_samples * static_cast<double>(bits + 2) + (g.idle ? *g.idle : 0);
    // Without a typed idle, the line rests for one bit, rounded, before the first frame.
    t.idle = g.idle ? *g.idle : std::llround(t.bit_samples);
    if (span > static_cast<double>(max_generated_samples)) {
        t.frames_end = t.length = max_generated_samples + 1; // refused by the length
        return t;
    }
    // Each edge on the nearest sample: the error is its distance from the
    // exact time, in bits; it never accumulates along the frames.
    for (int64_t m = 0; m <= bits; ++m) {
        // Example: f 1e6 and baud 115200 give 8.6806 samples a bit and an idle of 9. Edge 1 falls
        // at 17.68 and rounds to 18, which is 0.32 samples or 3.7 % of a bit off, so it is
        // refused.
        const double exact = static_cast<double>(t.idle) + static_cast<double>(m) * t.bit_samples;
        t.error = std::max(t.error, std::fabs(std::round(exact) - exact) / t.bit_samples);
        if (t.error > max_bit_error) return text_format(fmt_bit_error, t.error * 100);
    }
    t.frames_end = std::llround(static_cast<double>(t.idle) + static_cast<double>(bits) * t.bit_samples);
    // One more bit of idle follows the last frame.
    t.length = t.frames_end + std::llround(t.bit_samples);
    return t;
}

// SPI and I2C: whole clock periods from one idle period on.
Timing synchronous_timing(const GeneratorArgument& g, double f) {
    GeneratorTiming t;
    t.protocol = true;
    const double exact = f / g.hz;
    if (auto refused = whole_period(exact, t.period)) return *refused;
    const int64_t bytes = static_cast<int64_t>(g.data.size());
    // An odd period splits unevenly: 5 gives half 2 and other_half 3.
    const int64_t half = t.period / 2, other_half = t.period - half;
    if (g.kind ==
        GeneratorKind::spi) // CS falls after one period; 8 bits a byte; CS rises half a period later
        t.frames_end = t.period + saturating_product(8 * bytes, t.period) + other_half;
    else // START after one period, 9 bits a byte with the address, then STOP
        t.frames_end = t.period + half + saturating_product(9 * (bytes + 1), t.period) + other_half + half;
    // Example: SPI with period 10 and 2 bytes gives a frames_end of 10 + 160 + 5 = 175, and one
    // more period gives length 185.
    t.length = t.frames_end + t.period;
    return t;
}

// A --freq value the rate model turns into divisor n, and what it achieves.
struct Candidate {
    uint32_t typed;
    double achieved;
};

// The achieved frequency and divisor of a typed one, as the rate model forms them.
std::optional<Candidate> rates_for(double typed, const GeneratorState& rates, uint32_t n) {
    // Rebuilds the rate model from the typed value and the calibration factor alone. The result is
    // kept only if the model accepts the value and lands on divisor n.
    if (typed < rates.f_min || typed > rates.f_max) return std::nullopt;
    GeneratorState s;
    s.wspolczynnik_kalibrujacy = rates.wspolczynnik_kalibrujacy;
    s.czestotliwosc = static_cast<uint32_t>(typed);
    if (check_requested_frequency(s).rejected) return std::nullopt;
    derive_rates(s);
    if (divisor_eighths(s.predkosc_transmisji_baud) != n) return std::nullopt;
    return Candidate{s.czestotliwosc, s.predkosc_transmisji_ustawiona};
}

// A --freq value for divisor n: the achieved frequency rounded where it
// gives n, else the lowest value that does.
std::optional<Candidate> candidate_for_divisor(uint32_t n, const GeneratorState& rates) {
    const double factor = rates.wspolczynnik_kalibrujacy;
    // baud_exact is 3000000*8/n. The whole baud values within one of it that give divisor n are
    // tried in turn.
    const double baud_exact = 3000000.0 * 8 / n;
    for (int64_t b = static_cast<int64_t>(baud_exact) - 1; b <= static_cast<int64_t>(baud_exact) + 1; ++b) {
        if (b < 1 || divisor_eighths(static_cast<uint32_t>(b)) != n) continue;
        if (auto c = rates_for(std::round(3000000.0 * 8 / n * factor), rates, n)) return c;
        // If the rounded achieved frequency fails, typed is walked to the lowest integer whose
        // quotient by factor truncates to at least b.
        double typed = std::ceil(static_cast<double>(b) * factor);
        while (typed > 0 && std::trunc((typed - 1) / factor) >= static_cast<double>(b))
            typed -= 1;
        while (std::trunc(typed / factor) < static_cast<double>(b))
            typed += 1;
        if (auto c = rates_for(typed, rates, n)) return c;
    }
    return std::nullopt;
}

bool all_usable(const std::vector<GeneratorArgument>& all, double f) {
    // True for an empty list; false at the first generator refused at f.
    for (const GeneratorArgument& g : all)
        if (std::holds_alternative<std::string>(generator_timing(g, f))) return false;
    return true;
}

// The nearest usable candidate stepping the divisor by `step` from `from`.
std::optional<Candidate> nearest_usable(const std::vector<GeneratorArgument>& all,
                                        const GeneratorState& rates, uint32_t from, int step, uint32_t low,
                                        uint32_t high) {
    // A positive step raises the divisor and so lowers the frequency. The walk stops at the first
    // divisor whose candidate every generator accepts, or at the low..high bounds.
    for (int64_t n = static_cast<int64_t>(from) + step; n >= low && n <= high; n += step)
        if (std::optional<Candidate> c = candidate_for_divisor(static_cast<uint32_t>(n), rates))
            if (all_usable(all, c->achieved)) return c;
    return std::nullopt;
}

} // namespace

std::variant<GeneratorTiming, std::string> generator_timing(const GeneratorArgument& g, double f) {
    GeneratorTiming t;
    switch (g.kind) {
    case GeneratorKind::clock:
        return clock_timing(g, f);
    case GeneratorKind::pulse:
        return pulse_timing(g, f);
    case GeneratorKind::uart:
        return uart_timing(g, f);
    case GeneratorKind::spi:
    case GeneratorKind::i2c:
        return synchronous_timing(g, f);
    case GeneratorKind::constant:
        // A constant repeats every sample.
        t.period = 1;
        break;
    case GeneratorKind::counter: {
        // Counter period is every times the number of states: a 4-pin Johnson counter with every 3
        // gives 24 samples. The bits kind uses every times the string length.
        const int64_t states = g.code == CounterCode::johnson ? 2 * g.pins.count : int64_t{1} << g.pins.count;
        t.period = static_cast<int64_t>(g.every) * states;
        break;
    }
    case GeneratorKind::bits:
        t.period = static_cast<int64_t>(g.every) * static_cast<int64_t>(g.bit_string.size());
        break;
    case GeneratorKind::random:
        // Random returns a default-constructed GeneratorTiming.
        break;
    }
    return t;
}

std::string timing_refusal(const GeneratorArgument& refused, const std::string& reason,
                           const std::vector<GeneratorArgument>& all, const GeneratorState& rates) {
    // Higher frequencies have smaller divisors; the range's ends bound the search.
    const uint32_t current = divisor_eighths(rates.predkosc_transmisji_baud);
    const double factor = rates.wspolczynnik_kalibrujacy;
    // The search range in divisors: the highest allowed frequency gives the smallest divisor and
    // the lowest gives the largest. The max keeps the baud value at least 1.
    const uint32_t smallest = divisor_eighths(static_cast<uint32_t>(rates.f_max / factor));
    const uint32_t largest =
        divisor_eighths(std::max<uint32_t>(1, static_cast<uint32_t>(rates.f_min / factor)));
    std::string found;
    for (int step : {1, -1}) // lower frequencies first
        if (auto c = nearest_usable(all, rates, current, step, smallest, largest)) {
            // There are at most two suggestions, joined by msg_usable_separator. Achieved
            // frequencies print with five decimals.
            if (!found.empty()) found += msg_usable_separator;
            found += text_format(fmt_usable_frequency, c->typed, text_format("%.5f", c->achieved).c_str());
        }
    const std::string advice =
        found.empty() ? msg_no_usable_frequency : text_format(fmt_nearest_usable, found.c_str());
    // The message quotes the argument as typed, the current achieved frequency, the reason and the
    // advice.
    return fill_text(
        fmt_timing_refused,
        {refused.text, text_format("%.5f", rates.predkosc_transmisji_ustawiona), reason, advice});
}
