// Asynchronous bit-bang output: the pins over time as the VCD file records
// them, what FT_Read sees, and how long FT_Write blocks.
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

using vchip_test::read_vcd;
using vchip_test::Scenario;

namespace {

// 24000000 / eighths baud x factor samples per second.
double period_ns(uint32_t eighths, double factor) {
    return 1e9 / (24000000.0 / eighths * factor);
}

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(i * 37 + 1); // each differs from the one before
    return p;
}

TEST(Output, VcdHoldsEveryByteAtItsTime) {
    Scenario s("[vchip]\nvcd = out.vcd\ntx_buffer = 0\n[device0]\nserial = P1\n");
    FT_HANDLE h = vchip_test::open_bitbang(222222); // 1 MHz at factor 4.5
    std::vector<uint8_t> data = pattern(300);
    uint32_t n = 0;
    ASSERT_EQ(ft().Write(h, data.data(), static_cast<uint32_t>(data.size()), &n), FT_OK);
    EXPECT_EQ(n, data.size());

    std::vector<vchip_test::Change> c = read_vcd(s.read("out-P1.vcd"));
    ASSERT_EQ(c.size(), data.size() + 1);
    EXPECT_EQ(c[0].ns, 0);
    EXPECT_EQ(c[0].value, 0);
    const double period = period_ns(108, 4.5); // 1000 ns
    for (size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(c[i + 1].value, data[i]) << i;
        EXPECT_NEAR(static_cast<double>(c[i + 1].ns - c[1].ns), i * period, 1.0) << i;
    }
    ft().Close(h);
}

TEST(Output, RepeatedBytesAreNoChangeAndTheLastStays) {
    Scenario s("[vchip]\ntx_buffer = 0\nfactor = 2\n");
    FT_HANDLE h = vchip_test::open_bitbang(9600);
    uint8_t read = 0xEE;
    uint32_t n = 0;
    ASSERT_EQ(ft().Read(h, &read, 1, &n), FT_OK);
    EXPECT_EQ(read, 0); // before any write
    uint8_t data[] = {0x0F, 0x0F, 0xF0, 0xF0, 0xF0, 0xA5};
    ASSERT_EQ(ft().Write(h, data, sizeof data, &n), FT_OK);
    std::vector<vchip_test::Change> c = read_vcd(s.read("vchip-VK000001.vcd"));
    ASSERT_EQ(c.size(), 4u);
    const double period = period_ns(2500, 2.0);
    EXPECT_EQ(c[1].value, 0x0F);
    EXPECT_EQ(c[2].value, 0xF0);
    EXPECT_NEAR(static_cast<double>(c[2].ns - c[1].ns), 2 * period, 1.0);
    EXPECT_EQ(c[3].value, 0xA5);
    EXPECT_NEAR(static_cast<double>(c[3].ns - c[1].ns), 5 * period, 1.0);

    uint8_t pins[3] = {};
    ASSERT_EQ(ft().Read(h, pins, 3, &n), FT_OK);
    EXPECT_EQ(n, 3u);
    for (uint8_t p : pins)
        EXPECT_EQ(p, 0xA5);
    ASSERT_EQ(ft().GetBitMode(h, pins), FT_OK);
    EXPECT_EQ(pins[0], 0xA5);

    // Out of bit-bang mode bytes go to the serial line: the pins keep their levels.
    ASSERT_EQ(ft().SetBitMode(h, 0, FT_BITMODE_RESET), FT_OK);
    uint8_t other = 0x3C;
    ASSERT_EQ(ft().Write(h, &other, 1, &n), FT_OK);
    ASSERT_EQ(ft().GetBitMode(h, pins), FT_OK);
    EXPECT_EQ(pins[0], 0xA5);
    EXPECT_EQ(ft().Read(h, pins, 1, &n), FT_OK);
    EXPECT_EQ(n, 0u);
    ft().Close(h);
}

TEST(Output, InputPinsReadHigh) {
    Scenario s("[vchip]\ntx_buffer = 0\n");
    FT_HANDLE h = nullptr;
    ASSERT_EQ(ft().Open(0, &h), FT_OK);
    ASSERT_EQ(ft().SetBitMode(h, 0x0F, FT_BITMODE_ASYNC_BITBANG), FT_OK);
    uint8_t b = 0x05, pins = 0;
    uint32_t n = 0;
    ASSERT_EQ(ft().Write(h, &b, 1, &n), FT_OK);
    ASSERT_EQ(ft().GetBitMode(h, &pins), FT_OK);
    EXPECT_EQ(pins, 0xF5);
    ft().Close(h);
}

// FT_Write returns once all but tx_buffer bytes went out: never earlier than
// the model says, checked on the clock in that one direction only; the next
// write queues after the bytes still in the buffer.
TEST(Output, WriteBlocksUntilAllButTheBufferWentOut) {
    // The buffer holds over 50 ms of output, so the next write surely finds it not empty.
    Scenario s("[vchip]\nfactor = 0.5\ntx_buffer = 256\n");
    FT_HANDLE h = vchip_test::open_bitbang(9600); // 4800 bytes per second
    const double period = period_ns(2500, 0.5);
    std::vector<uint8_t> data = pattern(400);
    uint32_t n = 0;
    auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(ft().Write(h, data.data(), 400, &n), FT_OK);
    auto elapsed =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - before).count();
    EXPECT_GE(elapsed, (400 - 256) * period - 1.0);

    uint32_t rx = 0, tx = 0, ev = 0;
    ASSERT_EQ(ft().GetStatus(h, &rx, &tx, &ev), FT_OK);
    EXPECT_LE(tx, 256u);
    ASSERT_EQ(ft().Write(h, data.data(), 10, &n), FT_OK);
    std::vector<vchip_test::Change> c = read_vcd(s.read("vchip-VK000001.vcd"));
    ASSERT_EQ(c.size(), 1 + 400 + 10u);
    EXPECT_NEAR(static_cast<double>(c[401].ns - c[1].ns), 400 * period, 1.0);
    EXPECT_NEAR(static_cast<double>(c[410].ns - c[1].ns), 409 * period, 1.0);
    ft().Close(h);
}

TEST(Output, UsbLimitFeedsAtMostOneBytePerMicrosecond) {
    Scenario s("[vchip]\nusb_limit = 1\ntx_buffer = 0\n");
    FT_HANDLE h = vchip_test::open_bitbang(1000000); // 4.5 MHz output
    std::vector<uint8_t> data = pattern(200);
    uint32_t n = 0;
    ASSERT_EQ(ft().Write(h, data.data(), 200, &n), FT_OK);
    std::vector<vchip_test::Change> c = read_vcd(s.read("vchip-VK000001.vcd"));
    ASSERT_EQ(c.size(), 201u);
    for (size_t i = 2; i < c.size(); ++i)
        EXPECT_NEAR(static_cast<double>(c[i].ns - c[i - 1].ns), 1000.0, 1.0) << i;
    ft().Close(h);
}

TEST(Output, LogLineOfAWrite) {
    Scenario s("[vchip]\nlog = calls.txt\n");
    FT_HANDLE h = vchip_test::open_bitbang(9600);
    uint8_t data[] = {0x01, 0x02, 0xAB};
    uint32_t n = 0;
    ASSERT_EQ(ft().Write(h, data, 3, &n), FT_OK);
    ft().Close(h);
    std::string log = s.read("calls.txt");
    EXPECT_NE(log.find(" FT_Open(index=0) = 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" FT_SetBitMode(handle=1, mask=0xFF, mode=1) = 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" FT_SetBaudRate(handle=1, baud=9600) = 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" FT_Write(handle=1, n=3, data=01 02 AB) = 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" FT_Close(handle=1) = 0\n"), std::string::npos) << log;
}

} // namespace
