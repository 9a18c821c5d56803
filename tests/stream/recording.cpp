/*
 * Checks a recording's pin changes against an expected waveform given as a function of the sample
 * index, and builds the counter waveform used for that. check_recording first moves to the first
 * change at or after from_ns that holds sample(0). It then walks the expected samples run by run,
 * matching one change per run of equal values. Each change's length is measured against the run's
 * periods to count pauses or to reject samples that were cut short.
 */
#include "recording.h"

uint8_t counter(uint64_t i) {
    // i % 255 + 1 keeps every value in 1..255, so 0 never appears: i = 254 gives 255 and i = 255
    // gives 1 again.
    return static_cast<uint8_t>(i % 255 + 1);
}

std::string counter_text(uint64_t count) {
    std::string text;
    for (uint64_t i = 0; i < count; ++i)
        text += std::to_string(counter(i)) + "\n";
    return text;
}

RecordingCheck check_recording(const std::vector<PinChange>& changes, uint64_t count,
                               const std::function<uint8_t(uint64_t)>& sample, double period_ns,
                               int64_t from_ns) {
    RecordingCheck r;
    if (count == 0) return r;
    size_t at = 0;
    // The first sample is found by its value alone, at or after from_ns.
    while (at < changes.size() && (changes[at].ns < from_ns || changes[at].value != sample(0)))
        ++at;
    // A match at the first change also fails: that change is the value at time 0, so it shows no
    // start that differs from a level before.
    if (at == 0 || at == changes.size()) {
        r.fault = "the first sample is not in the recording";
        return r;
    }
    r.first_ns = static_cast<double>(changes[at].ns);
    // Runs of equal samples are one change each.
    uint64_t i = 0;
    while (i < count) {
        const uint8_t value = sample(i);
        uint64_t run = 1;
        // Equal neighbours make one change, so they are counted as one run: expected 5, 5, 7 gives
        // a run of 2 for the value 5.
        while (i + run < count && sample(i + run) == value)
            ++run;
        if (at >= changes.size() || changes[at].value != value) {
            r.fault = "sample " + std::to_string(i) + " (" + std::to_string(value) + ") not where expected";
            return r;
        }
        // The start of the run's last sample, taking each earlier sample in the run to hold
        // exactly one period.
        r.last_ns = static_cast<double>(changes[at].ns) + static_cast<double>(run - 1) * period_ns;
        if (at + 1 < changes.size() && i + run < count) {
            const double held = static_cast<double>(changes[at + 1].ns - changes[at].ns);
            const double pause = held - static_cast<double>(run) * period_ns;
            // For example, with a period of 1000 ns and a run of 2, a hold of 2700 ns leaves a
            // pause of 700 > 500, which is one gap. A hold of 1400 ns leaves -600 < -500, which is
            // a fault.
            if (pause > period_ns / 2) {
                ++r.gaps;
                r.gap_ns += pause;
            } else if (pause < -period_ns / 2) {
                r.fault = "sample " + std::to_string(i) + " shorter than its periods";
                return r;
            }
        }
        i += run;
        ++at;
    }
    // Because at > 0 here, at - 1 is always valid; when no change follows the last sample, the
    // level after it is that sample's own value.
    r.after = at < changes.size() ? changes[at].value : changes[at - 1].value;
    r.whole = true;
    return r;
}
