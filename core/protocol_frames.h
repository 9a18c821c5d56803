// The pin levels of the protocol generators (UART, SPI, I2C) over their
// natural length, laid out in whole samples by their timing.
#pragma once
#include "generator_argument.h"
#include "generator_timing.h"

#include <cstdint>
#include <vector>

// Levels of the generator's own pins (other bits 0) for samples
// 0..timing.length-1.
std::vector<uint8_t> protocol_levels(const GeneratorArgument& generator_arg, const GeneratorTiming& timing);

// The levels the generator's pins keep before and after its frames.
uint8_t protocol_idle_levels(const GeneratorArgument& generator_arg);
