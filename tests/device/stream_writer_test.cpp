// The writer thread against the virtual chip: what its model calls a gap is
// what the chip's recording shows.
#include "core/rate.h"
#include "device/device_select.h"
#include "device/stream_writer.h"
#include "support.h"
#include "tests/stream/recording.h"

#include <gtest/gtest.h>
#include <atomic>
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

// Opens the chip at the baud rate and streams `chunks` chunks of the counter,
// by FT_Write or by overlapped writes.
Streamed stream_counter(VchipSession& chip, uint32_t baud, size_t chunk, size_t chunks,
                        std::function<void(uint64_t)> before_write = {}, bool overlapped_wanted = false) {
    GeneratorState s;
    bool overlapped = false;
    EXPECT_EQ(overlapped_wanted ? OpenStreamDevice(s, baud, overlapped) : OpenDevice(s, baud), 0);
    EXPECT_EQ(overlapped, overlapped_wanted);
    d2xx.ft_Write = forwarded.ft_Write; // no recording shim in the stream's path
    StreamSettings settings;
    settings.period_ns = period_ns(baud);
    settings.overlapped = overlapped;
    Streamed result;
    {
        constexpr size_t buffers = 4;
        StreamWriter writer(s.ftHandle, settings, chunk, buffers);
        // The first write waits for every buffer to be full: a test thread
        // kept from running at the start would be a gap of its own.
        std::atomic<size_t> submitted{0};
        writer.before_write = [&](uint64_t n) {
            while (n == 0 && submitted < std::min(chunks, buffers))
                std::this_thread::yield();
            if (before_write) before_write(n);
        };
        uint64_t next = 0;
        for (size_t c = 0; c < chunks; ++c) {
            uint8_t* buffer = writer.acquire();
            if (!buffer) break;
            for (size_t i = 0; i < chunk; ++i)
                buffer[i] = counter(next++);
            writer.submit(chunk);
            ++submitted;
        }
        writer.close();
        while (!writer.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
        }
        result.report = writer.report();
    }
    close_stream_device(s, overlapped);
    result.recording =
        check_recording(chip.bus(test_serial), result.report.samples, counter, settings.period_ns);
    return result;
}

// A stall of the writer thread before the sixth write, at 100 kHz with 10 ms
// a chunk: FT_Write leaves the chip 1.28 ms of output; overlapped writes
// leave it two more chunks besides, a margin a busy machine does not use up.
struct Stall {
    bool overlapped;
    int ms;
    bool gap;
    int min_gap_ms; // the stall less what the chip still had
};

class StreamStall : public testing::TestWithParam<Stall> {};

TEST_P(StreamStall, AGapInTheModelIsOneInTheRecording) {
    const Stall& stall = GetParam();
    VchipSession chip("[vchip]\nusb_limit=1\n");
    ASSERT_TRUE(chip.loaded);
    Streamed r = stream_counter(
        chip, 22222, 1000, 10,
        [&](uint64_t n) {
            if (n == 5) std::this_thread::sleep_for(std::chrono::milliseconds(stall.ms));
        },
        stall.overlapped);
    EXPECT_EQ(r.report.status, FT_OK);
    EXPECT_EQ(r.report.samples, 10000u);
    ASSERT_TRUE(r.recording.whole) << r.recording.fault;
    EXPECT_EQ(r.report.gaps, r.recording.gaps);
    EXPECT_EQ(r.report.gaps > 0, stall.gap);
    if (stall.gap) {
        EXPECT_GE(r.recording.gap_ns, stall.min_gap_ms * 1e6);
        EXPECT_NEAR(r.report.gap_ns, r.recording.gap_ns, 0.01 * r.recording.gap_ns);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, StreamStall,
                         testing::Values(Stall{false, 30, true, 20}, Stall{true, 60, true, 30},
                                         Stall{true, 3, false, 0}),
                         [](const auto& info) {
                             return std::string(info.param.overlapped ? "overlapped_" : "blocking_") +
                                    std::to_string(info.param.ms) + "ms";
                         });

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
    for (bool overlapped : {false, true}) {
        VchipSession chip(overlapped ? "[faults]\nW32_WriteFile = 3 4\n" : "[faults]\nFT_Write = 3 4\n");
        ASSERT_TRUE(chip.loaded);
        Streamed r = stream_counter(chip, 22222, 256, 20, {}, overlapped);
        // A failed overlapped write is FTDI's Win32 error, not a status: an I/O error.
        EXPECT_EQ(r.report.status, overlapped ? FT_IO_ERROR : 4u) << overlapped;
        EXPECT_EQ(r.report.samples, 512u) << overlapped;
        EXPECT_EQ(r.report.writes, 2u) << overlapped;
    }
}

} // namespace
