// Waveforms from pattern generators: each generator drives its pins, later
// ones override earlier ones on the pins they share, pins no generator drives
// stay low. Timing is laid out at the achieved frequency of the rates in force.
#pragma once
#include "generator_argument.h"
#include "generator_timing.h"
#include "state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GeneratedWaveform {
    // Set when the generators or the length are refused; nothing else is then.
    std::optional<std::string> error;
    std::vector<uint8_t> samples;
    std::vector<std::string> report;    // one line per generator: its timing as generated
    std::optional<std::string> warning; // longer than the panel loads
};

// The length is `samples` when given; else one idle bit time after the last
// protocol frame; else, with periodic generators only, the shortest length
// holding a whole number of every period (refused beyond 2000).
GeneratedWaveform generate_waveform(const std::vector<GeneratorArgument>& generator_args,
                                    const GeneratorState& rates, std::optional<int64_t> samples);

// The value a periodic or random generator puts on its pins at sample i
// (other bits 0). Random values follow from the seed and the sample index.
uint8_t periodic_levels(const GeneratorArgument& generator_arg, const GeneratorTiming& timing, int64_t i);
