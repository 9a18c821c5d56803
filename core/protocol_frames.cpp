#include "protocol_frames.h"

#include <algorithm>
#include <cmath>

namespace {

// Sets one pin's level over samples [from, to).
void drive(std::vector<uint8_t>& levels, int pin, int64_t from, int64_t to, bool high) {
    from = std::clamp<int64_t>(from, 0, static_cast<int64_t>(levels.size()));
    to = std::clamp<int64_t>(to, from, static_cast<int64_t>(levels.size()));
    const uint8_t bit = static_cast<uint8_t>(1u << pin);
    for (int64_t i = from; i < to; ++i)
        levels[static_cast<size_t>(i)] = static_cast<uint8_t>(high ? levels[static_cast<size_t>(i)] | bit
                                                                   : levels[static_cast<size_t>(i)] & ~bit);
}

// Start bit, data LSB first, parity, stop bits: the levels of one frame.
std::vector<bool> uart_frame(const GeneratorArgument& g, uint8_t byte) {
    std::vector<bool> bits{false};
    int ones = 0;
    for (int k = 0; k < g.data_bits; ++k) {
        const bool bit = (byte >> k) & 1;
        ones += bit;
        bits.push_back(bit);
    }
    if (g.parity == Parity::even) bits.push_back(ones % 2 == 1);
    if (g.parity == Parity::odd) bits.push_back(ones % 2 == 0);
    for (int k = 0; k < g.stop_bits; ++k)
        bits.push_back(true);
    return bits;
}

void uart_levels(const GeneratorArgument& g, const GeneratorTiming& t, std::vector<uint8_t>& levels) {
    // Every edge on the sample nearest its exact time, counted from the first frame.
    int64_t m = 0;
    auto edge = [&](int64_t bit) {
        return std::llround(static_cast<double>(t.idle) + static_cast<double>(bit) * t.bit_samples);
    };
    for (uint8_t byte : g.data)
        for (bool bit : uart_frame(g, byte)) {
            drive(levels, g.pins.first, edge(m), edge(m + 1), bit != g.invert);
            ++m;
        }
}

void spi_levels(const GeneratorArgument& g, const GeneratorTiming& t, std::vector<uint8_t>& levels) {
    const bool cpol = g.mode & 2, cpha = g.mode & 1;
    const int64_t period = t.period, lead = period / 2, trail = period - lead;
    const int64_t cs_fall = period;
    const int64_t bits = 8 * static_cast<int64_t>(g.data.size());
    const int64_t cs_rise = t.frames_end;
    if (g.cs) drive(levels, *g.cs, cs_fall, cs_rise, false);
    auto leading = [&](int64_t k) { return cs_fall + trail + k * period; };
    for (int64_t k = 0; k < bits; ++k) {
        const uint8_t byte = g.data[static_cast<size_t>(k / 8)];
        const bool bit = (byte >> (g.lsb_first ? k % 8 : 7 - k % 8)) & 1;
        drive(levels, g.sclk, leading(k), leading(k) + lead, !cpol);
        // Mode 0 and 2: the bit is set half a period before its leading edge
        // (the first at CS) and held until the trailing edge that follows.
        // Mode 1 and 3: it changes at its own leading edge.
        const int64_t from = cpha ? leading(k) : (k == 0 ? cs_fall : leading(k - 1) + lead);
        const int64_t to = k + 1 == bits ? cs_rise : (cpha ? leading(k + 1) : leading(k) + lead);
        drive(levels, g.mosi, from, to, bit);
    }
}

void i2c_levels(const GeneratorArgument& g, const GeneratorTiming& t, std::vector<uint8_t>& levels) {
    const int64_t period = t.period, high = period / 2, low = period - high, change = low / 2;
    const int64_t start = period;
    std::vector<bool> bits;
    auto add_byte = [&](uint8_t byte) {
        for (int k = 7; k >= 0; --k)
            bits.push_back((byte >> k) & 1);
        bits.push_back(!g.ack_low);
    };
    add_byte(static_cast<uint8_t>(g.address << 1 | (g.read ? 1 : 0)));
    for (uint8_t byte : g.data)
        add_byte(byte);
    auto low_phase = [&](int64_t j) { return start + high + j * period; };
    const int64_t n = static_cast<int64_t>(bits.size());
    // START: SDA falls while SCL is high; then every bit changes SDA in the middle of SCL's low phase.
    drive(levels, g.sda, start, low_phase(0) + change, false);
    for (int64_t j = 0; j < n; ++j) {
        drive(levels, g.scl, low_phase(j), low_phase(j) + low, false);
        drive(levels, g.sda, low_phase(j) + change, low_phase(j + 1) + change, bits[static_cast<size_t>(j)]);
    }
    // STOP: SDA rises while SCL is high.
    drive(levels, g.scl, low_phase(n), low_phase(n) + low, false);
    drive(levels, g.sda, low_phase(n) + change, t.frames_end, false);
}

} // namespace

uint8_t protocol_idle_levels(const GeneratorArgument& g) {
    switch (g.kind) {
    case GeneratorKind::uart:
        return static_cast<uint8_t>(g.invert ? 0 : 1u << g.pins.first);
    case GeneratorKind::spi:
        return static_cast<uint8_t>((g.cs ? 1u << *g.cs : 0u) | (g.mode & 2 ? 1u << g.sclk : 0u));
    case GeneratorKind::i2c:
        return static_cast<uint8_t>(1u << g.scl | 1u << g.sda);
    default:
        return 0;
    }
}

std::vector<uint8_t> protocol_levels(const GeneratorArgument& g, const GeneratorTiming& t) {
    std::vector<uint8_t> levels(static_cast<size_t>(t.length), protocol_idle_levels(g));
    if (g.kind == GeneratorKind::uart) uart_levels(g, t, levels);
    if (g.kind == GeneratorKind::spi) spi_levels(g, t, levels);
    if (g.kind == GeneratorKind::i2c) i2c_levels(g, t, levels);
    return levels;
}
