// What the virtual chip's recording (its VCD) shows of a streamed waveform:
// whether the expected samples reached the pins whole and in order, and the
// pauses between them (a sample held longer than one period).
#pragma once
#include "tests/support/pin_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A waveform whose every sample differs from the one before (also across
// copies when the length is not a multiple of 255) and none is 0, the pins'
// level before: 1, 2, ..., 255, 1, ...
uint8_t counter(uint64_t i);
// The first `count` samples of the counter as a text waveform, one a line.
std::string counter_text(uint64_t count);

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
