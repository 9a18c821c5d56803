/*
 * Builds a sample waveform from pattern generators. Each argument's timing is computed at the set
 * frequency of the rates, and the first refusal ends the run. The length is then decided from all
 * the timings, and each generator in turn writes its pins into every sample through its pin mask.
 * Protocol generators supply a frame buffer that is built once and followed by their idle levels.
 * Periodic and random generators are evaluated from the sample index alone by periodic_levels. One
 * timing report line per generator and an optional length warning come with the samples.
 */
#include "generators.h"
#include "generator_texts.h"
#include "protocol_frames.h"
#include "text_format.h"

#include <algorithm>
#include <numeric>

namespace {

// splitmix64: the same numbers on every platform.
uint64_t mixed(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Maps a count to the pattern on n pins. Johnson codes repeat every 2n counts: for n = 3, k = 4
// gives all & ~1 = 110 and k = 5 gives 100. Binary and Gray codes repeat every 2^n counts, and
// Gray turns 5 = 101 into 101 ^ 010 = 111.
uint8_t counter_code(const GeneratorArgument& g, uint64_t count) {
    const int n = g.pins.count;
    if (g.code == CounterCode::johnson) {
        const uint64_t k = count % static_cast<uint64_t>(2 * n);
        const unsigned all = (1u << n) - 1;
        // 000, 001, 011, 111, 110, 100: ones shift in, then zeros.
        return static_cast<uint8_t>(k <= static_cast<uint64_t>(n) ? (1u << k) - 1
                                                                  : all & ~((1u << (k - n)) - 1));
    }
    const uint64_t value = count % (uint64_t{1} << n);
    return static_cast<uint8_t>(g.code == CounterCode::gray ? value ^ (value >> 1) : value);
}

std::string seconds_text(int64_t samples, double f) {
    return text_format("%.9g", static_cast<double>(samples) / f);
}

// Formats one line for each kind from the achieved figures. For a clock, the achieved rate is f /
// period and the deviation is relative to the requested hz: f = 1000 and period 3 give 333.333 Hz,
// which is +11.1 % against 300 Hz. The duty cycle is high / period in percent.
std::string report_line(const GeneratorArgument& g, const GeneratorTiming& t, double f) {
    const auto ll = [](int64_t v) { return static_cast<long long>(v); };
    switch (g.kind) {
    case GeneratorKind::constant:
        return text_format(fmt_report_constant, g.text.c_str(), static_cast<unsigned>(g.value));
    case GeneratorKind::clock: {
        const double achieved = f / static_cast<double>(t.period);
        return text_format(fmt_report_clock, g.text.c_str(), text_format("%.3f", achieved).c_str(),
                           text_format("%g", g.hz).c_str(), (achieved - g.hz) / g.hz * 100, ll(t.period),
                           static_cast<double>(t.high) * 100 / static_cast<double>(t.period));
    }
    case GeneratorKind::pulse:
        return text_format(fmt_report_pulse, g.text.c_str(), ll(t.period), seconds_text(t.period, f).c_str(),
                           ll(t.high), seconds_text(t.high, f).c_str());
    case GeneratorKind::counter:
        return text_format(fmt_report_counter, g.text.c_str(), ll(t.period));
    case GeneratorKind::random:
        return text_format(fmt_report_random, g.text.c_str(), g.seed);
    case GeneratorKind::bits:
        return text_format(fmt_report_bits, g.text.c_str(), ll(t.period));
    case GeneratorKind::uart:
        return text_format(fmt_report_uart, g.text.c_str(), t.bit_samples, t.error * 100,
                           static_cast<int>(g.data.size()), ll(t.idle), ll(t.frames_end));
    case GeneratorKind::spi:
    // SPI and I2C share one format, and the period is passed for two of its fields.
    case GeneratorKind::i2c: {
        const double achieved = f / static_cast<double>(t.period);
        return text_format(fmt_report_synchronous, g.text.c_str(), text_format("%.3f", achieved).c_str(),
                           text_format("%g", g.hz).c_str(), (achieved - g.hz) / g.hz * 100, ll(t.period),
                           ll(t.period), ll(t.frames_end));
    }
    }
    // This is reached only for a kind the switch does not name, and the line is then the
    // argument's text alone.
    return g.text;
}

// The length of the waveform, or the refusal.
std::variant<int64_t, std::string> waveform_length(const std::vector<GeneratorArgument>& generator_args,
                                                   const std::vector<GeneratorTiming>& timings,
                                                   std::optional<int64_t> samples) {
    // Walks all timings once. Protocol generators contribute the largest length, random ones only
    // set a flag, and every other generator folds its period into a least common multiple.
    int64_t protocol_end = 0;
    bool protocol = false, random = false;
    int64_t periods = 1; // their least common multiple, held at max_generated_samples + 1 beyond
    for (size_t k = 0; k < generator_args.size(); ++k) {
        const GeneratorTiming& t = timings[k];
        if (t.protocol) {
            protocol = true;
            protocol_end = std::max(protocol_end, t.length);
        } else if (generator_args[k].kind == GeneratorKind::random) {
            random = true;
        } else if (periods <= max_generated_samples) {
            periods = std::min(std::lcm(periods, t.period), max_generated_samples + 1);
        }
    }
    // The protocol limit is checked before `samples`, so an explicit sample count does not lift
    // it.
    if (protocol_end > max_generated_samples)
        return text_format(fmt_length_over_limit, static_cast<long long>(protocol_end),
                           static_cast<long long>(max_generated_samples));
    // An explicit count wins over every derived length. Random generators have no period, so they
    // depend on it.
    if (samples) return *samples;
    if (protocol) return protocol_end;
    if (random) return std::string(msg_length_unknown);
    // A periodic length is refused above max_liczba_danych, which is a separate bound from
    // max_generated_samples.
    if (periods > max_liczba_danych) {
        // The exact figure where it fits, or "more than" where it would not.
        const std::string figure = periods > max_generated_samples
                                       ? text_format("> %lld", static_cast<long long>(max_generated_samples))
                                       : std::to_string(periods);
        return text_format(fmt_length_too_long_periods, figure.c_str());
    }
    return periods;
}

} // namespace

// Evaluates one generator at sample i with no state, so samples can be produced in any order. wrap
// keeps the phase non-negative: with offset 3 and period 10, sample 0 falls at phase 7. A pulse is
// high inside its window when level is 1, and low there otherwise.
uint8_t periodic_levels(const GeneratorArgument& g, const GeneratorTiming& t, int64_t i) {
    const auto wrap = [](int64_t v, int64_t m) { return ((v % m) + m) % m; };
    switch (g.kind) {
    case GeneratorKind::constant:
        return static_cast<uint8_t>(g.value << g.pins.first);
    case GeneratorKind::clock:
        return static_cast<uint8_t>((wrap(i - t.offset, t.period) < t.high) << g.pins.first);
    case GeneratorKind::pulse:
        return static_cast<uint8_t>(((wrap(i - t.offset, t.period) < t.high) == (g.level == 1))
                                    << g.pins.first);
    case GeneratorKind::counter:
        // The count advances once every `every` samples, starting from g.start. For example, i =
        // 25 with every 10 and start 2 gives count 4.
        return static_cast<uint8_t>(counter_code(g, g.start + static_cast<uint64_t>(i) / g.every)
                                    << g.pins.first);
    case GeneratorKind::random: {
        const uint64_t gamma = 0x9E3779B97F4A7C15ULL;
        // Sample i takes index i + 1, scales it by a fixed step, adds the seed and mixes the sum.
        // The top pins.count bits of the result become the pin values.
        const uint64_t value = mixed(g.seed + (static_cast<uint64_t>(i) + 1) * gamma);
        return static_cast<uint8_t>((value >> (64 - g.pins.count)) << g.pins.first);
    }
    case GeneratorKind::bits: {
        // Each character of bit_string lasts `every` samples and the string repeats. Any character
        // other than '1' gives low.
        const size_t bit = static_cast<size_t>(static_cast<uint64_t>(i) / g.every % g.bit_string.size());
        return static_cast<uint8_t>((g.bit_string[bit] == '1') << g.pins.first);
    }
    // Protocol kinds are not evaluated here, because their levels come from protocol_levels.
    default:
        return 0;
    }
}

GeneratedWaveform generate_waveform(const std::vector<GeneratorArgument>& generator_args,
                                    const GeneratorState& rates, std::optional<int64_t> samples) {
    GeneratedWaveform result;
    const double f = rates.predkosc_transmisji_ustawiona;
    std::vector<GeneratorTiming> timings;
    for (const GeneratorArgument& g : generator_args) {
        auto timing = generator_timing(g, f);
        // The first refused generator stops the run. timing_refusal gets every argument, so the
        // frequencies it suggests suit them all.
        if (const std::string* reason = std::get_if<std::string>(&timing)) {
            result.error = timing_refusal(g, *reason, generator_args, rates);
            return result;
        }
        timings.push_back(std::get<GeneratorTiming>(timing));
    }
    auto length = waveform_length(generator_args, timings, samples);
    if (std::string* refusal = std::get_if<std::string>(&length)) {
        result.error = *refusal;
        return result;
    }
    const int64_t count = std::get<int64_t>(length);
    // Samples start at 0, so pins that no generator drives stay low.
    result.samples.assign(static_cast<size_t>(count), 0);
    for (size_t k = 0; k < generator_args.size(); ++k) {
        const GeneratorArgument& g = generator_args[k];
        const GeneratorTiming& t = timings[k];
        const uint8_t mask = driven_pins(g);
        std::vector<uint8_t> frames;
        if (t.protocol) frames = protocol_levels(g, t);
        const uint8_t idle = protocol_idle_levels(g);
        for (int64_t i = 0; i < count; ++i) {
            uint8_t v;
            // When an explicit count exceeds t.length, a protocol generator holds its idle levels
            // past its frames. An explicit count shorter than the frames cuts them off.
            if (t.protocol)
                v = i < static_cast<int64_t>(frames.size()) ? frames[static_cast<size_t>(i)] : idle;
            else
                v = periodic_levels(g, t, i);
            uint8_t& out = result.samples[static_cast<size_t>(i)];
            // Only the masked bits are replaced. A later generator therefore overrides earlier
            // ones on shared pins and leaves all other pins as they were.
            out = static_cast<uint8_t>((out & ~mask) | (v & mask));
        }
        result.report.push_back(report_line(g, t, f));
    }
    // Periodic lengths above this bound were already refused, so the warning can only come from an
    // explicit count or a protocol length.
    if (count > max_liczba_danych)
        result.warning = text_format(fmt_length_warning, static_cast<long long>(count));
    return result;
}
