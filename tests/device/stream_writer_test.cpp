// The writer thread against the virtual chip: what its model calls a gap is
// what the chip's recording shows.
#include "core/rate.h"
#include "device/device_select.h"
#include "device/stream_writer.h"
#include "support.h"
#include "tests/stream/recording.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// The output period at a baud rate, as the chip makes it.
double period_ns(uint32_t baud) {
    return 1e9 / (3000000.0 / (divisor_eighths(baud) / 8.0) * default_calibration_factor);
}

struct Streamed {
    StreamReport report;
    RecordingCheck recording;
};

// Opens the chip at the baud rate and streams `chunks` chunks of the counter.
Streamed stream_counter(VchipSession& chip, uint32_t baud, size_t chunk, size_t chunks,
                        std::function<void(uint64_t)> before_write = {}) {
    GeneratorState s;
    EXPECT_EQ(OpenDevice(s, baud), 0);
    d2xx.ft_Write = forwarded.ft_Write; // no recording shim in the stream's path
    StreamSettings settings;
    settings.period_ns = period_ns(baud);
    Streamed result;
    {
        StreamWriter writer(s.ftHandle, settings, chunk, 4);
        writer.before_write = std::move(before_write);
        uint64_t next = 0;
        for (size_t c = 0; c < chunks; ++c) {
            uint8_t* buffer = writer.acquire();
            if (!buffer) break;
            for (size_t i = 0; i < chunk; ++i)
                buffer[i] = counter(next++);
            writer.submit(chunk);
        }
        writer.close();
        while (!writer.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
        }
        result.report = writer.report();
    }
    close_device(s);
    result.recording = check_recording(read_pins(chip.folder / (std::string("pins-") + test_serial + ".vcd")),
                                       result.report.samples, counter, settings.period_ns);
    return result;
}

TEST(StreamWriter, AnInjectedDelayIsAGapInTheModelAndInTheRecording) {
    VchipSession chip("[vchip]\nusb_limit=1\n");
    ASSERT_TRUE(chip.loaded);
    // 100 kHz, 5 ms a chunk: a 30 ms stall before the sixth write empties the chip.
    Streamed r = stream_counter(chip, 22222, 500, 10, [](uint64_t n) {
        if (n == 5) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    EXPECT_EQ(r.report.status, FT_OK);
    EXPECT_EQ(r.report.samples, 5000u);
    ASSERT_TRUE(r.recording.whole) << r.recording.fault;
    EXPECT_GE(r.report.gaps, 1u);
    EXPECT_EQ(r.report.gaps, r.recording.gaps);
    EXPECT_GE(r.recording.gap_ns, 20e6);
    EXPECT_NEAR(r.report.gap_ns, r.recording.gap_ns, 0.01 * r.recording.gap_ns);
}

TEST(StreamWriter, AboveTheUsbLimitEverySampleWaitsForItsByte) {
    VchipSession chip("[vchip]\nusb_limit=1\n");
    ASSERT_TRUE(chip.loaded);
    // 2 MHz: bytes arrive every microsecond, each stays on the pins for two periods.
    Streamed r = stream_counter(chip, 444444, 300, 3);
    ASSERT_TRUE(r.recording.whole) << r.recording.fault;
    EXPECT_GE(r.recording.gaps, 899u);
    EXPECT_EQ(r.report.gaps, r.recording.gaps);
    // The player times a write from just before the call, the chip from inside it.
    EXPECT_NEAR(r.report.gap_ns, r.recording.gap_ns, 0.01 * r.recording.gap_ns + 20e3 * r.report.writes);
}

TEST(StreamWriter, AFailedWriteStopsTheStreamWithItsStatus) {
    VchipSession chip("[faults]\nFT_Write = 3 4\n");
    ASSERT_TRUE(chip.loaded);
    Streamed r = stream_counter(chip, 22222, 256, 20);
    EXPECT_EQ(r.report.status, 4u);
    EXPECT_EQ(r.report.samples, 512u);
    EXPECT_EQ(r.report.writes, 2u);
}

} // namespace
