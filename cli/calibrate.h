// Measuring the chip's output rate against its baud rate: the calibration
// factor that Velkaro.ini holds.
#pragma once
#include "core/state.h"
#include <optional>
#include <string>
#include <vector>

struct CalibrationPoint {
    uint32_t baud;
    double samples_per_second;
    double factor; // samples per second / the baud rate the chip really runs at
};

struct CalibrationResult {
    std::optional<std::string> error; // the device message; nothing else is valid then
    std::vector<CalibrationPoint> points;
    double factor = 0; // mean of the points
    double spread = 0; // half the range of the points
};

// On the open device: at a few low baud rates, where USB does not limit the
// output, times two writes of different lengths back to back (three such
// pairs, the median kept); their difference cancels the chip's buffer and the
// time a call takes.
CalibrationResult measure_calibration(GeneratorState& s);
