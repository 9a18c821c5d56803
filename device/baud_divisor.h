// The FT232R's baud rate divisor as FTDI's driver sets it, for back ends that
// must put the same divisor into the chip for the same requested rate.
#pragma once
#include <cstdint>

struct BaudDivisor {
    bool ok = false;      // within 3 % of the requested rate (else the driver refuses it)
    uint32_t eighths = 0; // 8 = divide by 1 (3 Mbaud)
};

// 3 MHz divided by n + k/8 (n = 2..16383) or by 1: the nearest to the request.
BaudDivisor ft232r_divisor(uint32_t baud);
// The baud rate a divisor really gives.
double ft232r_rate(uint32_t eighths);
