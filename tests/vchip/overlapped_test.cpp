// Overlapped writes through the Win32-style entry points: a request returns at
// once, its bytes follow the earlier ones without a pause, and it ends when a
// blocking write would have returned.
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using vchip_test::read_vcd;
using vchip_test::Scenario;

namespace {

constexpr uint32_t overlapped_by_serial = FT_FILE_FLAG_OVERLAPPED | FT_OPEN_BY_SERIAL_NUMBER;

FT_HANDLE open_w32(const char* serial, uint32_t flags, uint32_t baud) {
    FT_HANDLE h = ft().W32_CreateFile(serial, FT_GENERIC_READ | FT_GENERIC_WRITE, 0, nullptr,
                                      FT_OPEN_EXISTING, flags, nullptr);
    if (h == FT_INVALID_HANDLE_VALUE) return h;
    EXPECT_EQ(ft().SetBitMode(h, 0xFF, FT_BITMODE_ASYNC_BITBANG), FT_OK);
    EXPECT_EQ(ft().SetBaudRate(h, baud), FT_OK);
    return h;
}

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

TEST(Overlapped, RequestsQueueAndPlayBackToBack) {
    Scenario s("[vchip]\nvcd = out.vcd\nlog = calls.txt\n[device0]\nserial = Q1\n");
    FT_HANDLE h = open_w32("Q1", overlapped_by_serial, 9600); // 43200 bytes per second
    ASSERT_NE(h, FT_INVALID_HANDLE_VALUE);
    std::vector<uint8_t> a(2000), b(2000);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint8_t>(i * 37 + 1); // each differs from the one before
        b[i] = static_cast<uint8_t>(~a[i]);
    }
    FT_OVERLAPPED oa{}, ob{};
    uint32_t n = 99;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ft().W32_WriteFile(h, a.data(), 2000, &n, &oa), 0);
    EXPECT_EQ(ft().W32_GetLastError(h), FT_ERROR_IO_PENDING);
    EXPECT_EQ(ft().W32_WriteFile(h, b.data(), 2000, &n, &ob), 0);
    EXPECT_EQ(ft().W32_GetLastError(h), FT_ERROR_IO_PENDING);
    EXPECT_LT(ms_since(start), 20.0); // 4000 bytes take 93 ms to go out

    EXPECT_EQ(ft().W32_GetOverlappedResult(h, &oa, &n, 0), 0);
    EXPECT_EQ(ft().W32_GetLastError(h), FT_ERROR_IO_INCOMPLETE);
    ASSERT_EQ(ft().W32_GetOverlappedResult(h, &oa, &n, 1), 1);
    EXPECT_EQ(n, 2000u);
    const double period_ms = 1e3 / 43200.0;
    EXPECT_GE(ms_since(start), (2000 - 128) * period_ms - 0.01);
    ASSERT_EQ(ft().W32_GetOverlappedResult(h, &ob, &n, 1), 1);
    EXPECT_EQ(n, 2000u);
    EXPECT_GE(ms_since(start), (4000 - 128) * period_ms - 0.01);
    ASSERT_EQ(ft().W32_CloseHandle(h), 1);

    // Every byte once, one period each, the second request right after the first.
    std::vector<vchip_test::Change> c = read_vcd(s.read("out-Q1.vcd"));
    ASSERT_EQ(c.size(), 1 + 4000u);
    for (size_t i = 1; i < 4000; ++i)
        EXPECT_NEAR(static_cast<double>(c[i + 1].ns - c[i].ns), period_ms * 1e6, 1.0) << i;
    EXPECT_EQ(c[2000].value, a[1999]);
    EXPECT_EQ(c[2001].value, b[0]);

    const std::string log = s.read("calls.txt");
    for (const char* line : {" FT_W32_CreateFile(serial=Q1, flags=0x40000001) = 1\n",
                             " FT_W32_GetOverlappedResult(handle=1, wait=0) = 0, error 996\n",
                             " FT_W32_CloseHandle(handle=1) = 1\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    EXPECT_NE(log.find(" FT_W32_WriteFile(handle=1, n=2000, data=01 26 4B "), std::string::npos) << log;
}

// What a caller meets on the other paths, Win32's way: a result and an error code.
struct W32Case {
    const char* name;
    const char* serial;
    const char* settings;
    uint32_t open_flags;
    bool opens;
    uint32_t write_result; // of a 10-byte overlapped write
    uint32_t error;        // FT_W32_GetLastError after it
};

class W32Calls : public testing::TestWithParam<W32Case> {};

TEST_P(W32Calls, ResultAndError) {
    const W32Case& w = GetParam();
    Scenario s(std::string(w.settings) + "\n[device0]\nserial = Q1\n");
    FT_HANDLE h = open_w32(w.serial, w.open_flags, 9600);
    ASSERT_EQ(h != FT_INVALID_HANDLE_VALUE, w.opens);
    if (!w.opens) return;
    uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    FT_OVERLAPPED o{};
    uint32_t n = 0;
    EXPECT_EQ(static_cast<uint32_t>(ft().W32_WriteFile(h, data, sizeof data, &n, &o)), w.write_result);
    EXPECT_EQ(ft().W32_GetLastError(h), w.error);
    if (w.write_result) {
        EXPECT_EQ(n, 10u); // ended in the call: it fits the chip's buffer, or the handle is not overlapped
        n = 0;
        if (w.open_flags & FT_FILE_FLAG_OVERLAPPED) {
            EXPECT_EQ(ft().W32_GetOverlappedResult(h, &o, &n, 1), 1);
            EXPECT_EQ(n, 10u);
        }
    }
    EXPECT_EQ(ft().W32_CloseHandle(h), 1);
    EXPECT_EQ(ft().W32_CloseHandle(h), 0);
    EXPECT_EQ(ft().W32_GetLastError(h), FT_ERROR_INVALID_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, W32Calls,
    testing::Values(W32Case{"fits_the_buffer", "Q1", "", overlapped_by_serial, true, 1, FT_ERROR_SUCCESS},
                    W32Case{"not_overlapped", "Q1", "", FT_OPEN_BY_SERIAL_NUMBER, true, 1, FT_ERROR_SUCCESS},
                    W32Case{"no_such_serial", "Q9", "", overlapped_by_serial, false, 0, 0},
                    W32Case{"open_fault", "Q1", "[faults]\nFT_W32_CreateFile = 1 4", overlapped_by_serial,
                            false, 0, 0},
                    W32Case{"write_fault", "Q1", "[faults]\nW32_WriteFile = 1 4", overlapped_by_serial, true,
                            0, FT_ERROR_GEN_FAILURE}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
