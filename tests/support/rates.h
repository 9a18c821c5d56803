// The rate model's steps for a typed frequency, as "Ustaw" takes them, for the
// tests and benchmarks that need the achieved frequency. Header-only: the
// support library itself does not link the core.
#pragma once
#include "core/rate.h"
#include "core/state.h"

#include <cstdint>

// False, with the rates left underived, when the frequency is out of range.
inline bool set_rates(GeneratorState& s, uint32_t requested, double factor = default_calibration_factor) {
    init_rates(s, factor);
    s.czestotliwosc = requested;
    if (check_requested_frequency(s).rejected) return false;
    derive_rates(s);
    return true;
}
