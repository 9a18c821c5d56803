// sigrok-cli (libsigrok's command line) as an outside judge of dumps: what a
// sample-based viewer such as PulseView makes of a VCD file.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sigrok {

struct Capture {
    uint64_t samplerate = 0;      // samples per second, as sigrok reports it
    std::vector<uint8_t> samples; // one byte per sample, D0 = bit 0
    std::string error;            // empty when sigrok-cli read the file
};

// Runs `sigrok-cli -I vcd[:downsample=N] -i VCD -O binary` (the raw output
// goes to VCD + ".bin"). Under Wine the Linux program runs from a shell
// script beside the VCD.
Capture read_vcd(const std::filesystem::path& vcd, int downsample = 1);

// Empty when the capture holds the waveform as played at `frequency` from its
// first sample: the value at the middle of every waveform sample, and a length
// of count periods (within 2 % of a period and one sample). Otherwise what differs.
std::string differences(const Capture& capture, const std::vector<uint8_t>& waveform, double frequency);

// The runs of equal values: their values and lengths in samples.
struct Run {
    uint8_t value;
    size_t length;
};
std::vector<Run> runs(const std::vector<uint8_t>& samples);

} // namespace sigrok
