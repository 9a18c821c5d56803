// Waveforms as value change dumps (IEEE 1364 VCD), the format of logic
// analysers and their viewers (GTKWave, PulseView, Surfer).
#pragma once
#include "sample_file.h"
#include <cstdint>
#include <string>
#include <string_view>

// The dump of samples[0..count-1] played at the achieved frequency: timescale
// vcd_time_unit_ns(frequency), wires D0..D7 (no bus: libsigrok 0.5 reads no
// vector); sample i starts at vcd_sample_time_ns(i, frequency) taken down to
// the unit (as the reader samples), and a last time stamp marks the end of the
// last sample. Only changes are written.
std::string write_vcd(const uint8_t* samples, int count, double achieved_frequency);

// The coarsest power-of-ten unit, 1 s down to 1 ns (in ns), at which the
// start of every sample up to the 2000th, as the writer stamps it, lies within
// 1 % of a period of its exact time. Sample-based viewers (libsigrok) make one
// sample per unit, so a coarse unit keeps slow waveforms small there.
int64_t vcd_time_unit_ns(double achieved_frequency);

// Samples a dump's wires at the achieved frequency from its first time stamp:
// sample i is the value in force at that stamp + vcd_sample_time_ns(i) (to the
// nearest unit instead where the dump's unit is finer than 1 ns). Channels by wire name D0..D7 (or d0..d7),
// else the first 8-bit bus, else the first eight one-bit wires; x and z read as 0. The count runs from the
// first to the last time stamp (at least 1 when the dump holds a value). More than max_liczba_danych samples:
// too_many_samples; anything that is not a readable dump, or one that yields no sample: read_error.
SampleReadResult read_vcd(std::string_view text, double achieved_frequency);

// Start of sample i in ns: i x 10^9 / frequency, rounded to the nearest ns.
// Formed from i each time, so the error never accumulates.
int64_t vcd_sample_time_ns(int64_t i, double achieved_frequency);

// Whether a file name ends in .vcd (either case).
bool is_vcd_name(std::string_view name);
