#include "cli/calibrate.h"
#include "core/messages.h"
#include "core/rate.h"
#include "device/ftd2xx_module.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr uint32_t calibration_bauds[] = {300, 600, 1200};
// Untimed first write: afterwards the chip's buffer is full, so every timed
// write starts on a running queue and lasts exactly its own bytes.
constexpr uint32_t short_write = 256;
// The long write adds about 2 x baud bytes: close to half a second at the
// default factor, long beside the clock's and the scheduler's jitter.
constexpr uint32_t extra_per_baud = 2;
constexpr int pairs_per_baud = 3;

// Every pin a square wave at half the output rate, ending low.
std::vector<uint8_t> pattern(uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = i % 2 == 0 ? 0xFF : 0x00;
    return bytes;
}

bool timed_write(GeneratorState& s, std::vector<uint8_t>& bytes, uint32_t length, double& seconds) {
    uint32_t written = 0;
    auto start = std::chrono::steady_clock::now();
    s.ftStatus = d2xx.ft_Write(s.ftHandle, bytes.data(), length, &written);
    auto end = std::chrono::steady_clock::now();
    seconds = std::chrono::duration<double>(end - start).count();
    return s.ftStatus == FT_OK;
}

} // namespace

CalibrationResult measure_calibration(GeneratorState& s) {
    CalibrationResult result;
    for (uint32_t baud : calibration_bauds) {
        s.ftStatus = d2xx.ft_SetBaudRate(s.ftHandle, baud);
        if (s.ftStatus != FT_OK) {
            result.error = msg_baud_rate_error;
            return result;
        }
        const uint32_t long_write = short_write + extra_per_baud * baud;
        std::vector<uint8_t> bytes = pattern(long_write);
        // Three pairs on the running queue; their median rate leaves out one
        // pair that a busy scheduler woke up late.
        double primer = 0;
        std::vector<double> rates;
        bool written = timed_write(s, bytes, short_write, primer);
        for (int pair = 0; written && pair < pairs_per_baud; ++pair) {
            double t_short = 0, t_long = 0;
            written =
                timed_write(s, bytes, short_write, t_short) && timed_write(s, bytes, long_write, t_long);
            // A chip that does not pace its output gives no rate rather than infinity.
            rates.push_back(t_long > t_short ? (long_write - short_write) / (t_long - t_short) : 0.0);
        }
        if (!written) {
            result.error = msg_write_error;
            return result;
        }
        std::sort(rates.begin(), rates.end());
        CalibrationPoint p;
        p.baud = baud;
        p.samples_per_second = rates[rates.size() / 2];
        const double actual_baud = 3000000.0 / (divisor_eighths(baud) * 0.125);
        p.factor = p.samples_per_second / actual_baud;
        result.points.push_back(p);
    }
    double low = result.points.front().factor, high = low, sum = 0;
    for (const CalibrationPoint& p : result.points) {
        low = std::min(low, p.factor);
        high = std::max(high, p.factor);
        sum += p.factor;
    }
    result.factor = sum / static_cast<double>(result.points.size());
    result.spread = (high - low) / 2;
    return result;
}
