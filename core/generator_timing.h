// A generator's timing in whole samples at the achieved frequency: clocks and
// the clocks of SPI and I2C have a whole number of samples per period; UART
// bit edges fall on the nearest sample. Timing that cannot be represented
// closely enough is refused, with the nearest frequencies that would do.
#pragma once
#include "generator_argument.h"
#include "state.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// The longest waveform gen writes.
constexpr int64_t max_generated_samples = 10000000;

struct GeneratorTiming {
    // Samples per repetition of a periodic generator (0 for random, which has
    // none); per clock period of clock, pulse, spi and i2c.
    int64_t period = 0;
    int64_t high = 0;       // clock: samples high; pulse: samples of the pulse
    int64_t offset = 0;     // clock: the phase as a delay; pulse: the delay
    double bit_samples = 0; // uart
    int64_t idle = 0;       // uart: samples before the first frame
    double error = 0;       // uart: the largest relative error of a bit edge
    bool protocol = false;
    int64_t frames_end = 0; // protocol: the sample after the last frame
    int64_t length = 0;     // protocol: frames_end and one idle bit time
};

// The timing, or what cannot be represented (without the argument and the
// frequencies, which timing_refusal adds).
std::variant<GeneratorTiming, std::string> generator_timing(const GeneratorArgument& generator_arg,
                                                            double achieved_frequency);

// The whole message for a generator whose timing was refused at the rates in
// force: the argument, the frequency, the reason and the nearest --freq values
// below and above at which every generator's timing passes.
std::string timing_refusal(const GeneratorArgument& refused, const std::string& reason,
                           const std::vector<GeneratorArgument>& all, const GeneratorState& rates);
