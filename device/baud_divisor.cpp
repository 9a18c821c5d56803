#include "device/baud_divisor.h"

#include <cmath>

namespace {
constexpr double reference_clock = 3000000.0;
constexpr uint32_t max_eighths = 16383 * 8 + 7; // 14 bits of whole part
} // namespace

double ft232r_rate(uint32_t eighths) {
    return reference_clock * 8 / eighths;
}

BaudDivisor ft232r_divisor(uint32_t baud) {
    BaudDivisor d;
    if (baud == 0) return d;
    const double n = std::round(reference_clock / baud / 0.125); // halves away from zero
    if (n <= 8)
        d.eighths = 8;
    else if (n < 16) // nothing between divide-by-1 and divide-by-2: the nearer rate
        d.eighths = std::fabs(ft232r_rate(8) - baud) <= std::fabs(ft232r_rate(16) - baud) ? 8 : 16;
    else if (n > max_eighths)
        d.eighths = max_eighths;
    else
        d.eighths = static_cast<uint32_t>(n);
    d.ok = std::fabs(ft232r_rate(d.eighths) - baud) <= 0.03 * baud;
    return d;
}
