// What the virtual chip's recording (its VCD) shows of a streamed waveform:
// whether the expected samples reached the pins whole and in order, and the
// pauses between them (a sample held longer than one period).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct PinChange {
    int64_t t; // ns
    uint8_t level;
};

// The pins' level after each time stamp that changed them, from the wires
// D0..D7; the first is the level at time 0.
std::vector<PinChange> read_recording(const std::filesystem::path& vcd);

struct RecordingCheck {
    bool whole = false; // every expected sample, in order, nothing between them
    std::string fault;  // where it went wrong
    uint64_t gaps = 0;  // pauses longer than half a period
    double gap_ns = 0;
    double first_ns = 0; // the first sample's start
    double last_ns = 0;  // the last sample's start
    uint8_t after = 0;   // the level after the last sample
};

// Finds `count` samples, sample(i) for i from 0, among the changes after
// `from_ns`, each expected to last period_ns. The first sample must differ
// from the level before it, so that its start is in the recording.
RecordingCheck check_recording(const std::vector<PinChange>& changes, uint64_t count,
                               const std::function<uint8_t(uint64_t)>& sample, double period_ns,
                               int64_t from_ns = 0);
