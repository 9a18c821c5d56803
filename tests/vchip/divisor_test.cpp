// The FT232R's baud rate rule: 3 MHz / (n + k/8), n = 2..16383, or divide by 1.
#include "support.h"
#include "vchip/model.h"

#include <gtest/gtest.h>

namespace {

struct BaudCase {
    uint32_t baud;
    bool ok;
    uint32_t eighths; // divisor the chip runs at (when ok)
};

const BaudCase baud_cases[] = {
    {9600, true, 2500},                       // exact
    {200, true, 120000},                      // the program's lowest rate
    {199, true, 120603},                      // lowest rate at some calibrations
    {183, true, 131071},                      // the slowest divisor: 183.105 baud
    {182, true, 131071},                      // still within 3 % of 183.105
    {178, true, 131071},                      // 2.87 % off
    {177, false, 0},                          // 3.4 % off
    {0, false, 0},       {3000000, true, 8},  // divide by 1
    {2950000, true, 8},                       // 1.7 % off 3 Mbaud
    {3100000, false, 0},                      // 3.2 % off
    {4000000, false, 0}, {2500000, false, 0}, // between divide-by-1 and divide-by-2: nothing near
    {2000000, false, 0}, {1500000, true, 16}, // divide by 2
    {1000000, true, 24}, {222222, true, 108}, // 1 MHz at factor 4.5
    {384000, true, 63},                       // 62.5 eighths: half rounds up
    {244444, true, 98},
};

class DivisorRule : public testing::TestWithParam<BaudCase> {};

TEST_P(DivisorRule, ChoosesTheNearestDivisorTheChipCanMake) {
    const BaudCase& c = GetParam();
    vchip::BaudChoice choice = vchip::choose_divisor(c.baud);
    EXPECT_EQ(choice.ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(choice.eighths, c.eighths);
        EXPECT_DOUBLE_EQ(choice.actual, 24000000.0 / c.eighths);
    }
}

TEST_P(DivisorRule, SetBaudRateAcceptsExactlyTheRatesTheChipCanMake) {
    const BaudCase& c = GetParam();
    vchip_test::Scenario s("");
    FT_HANDLE h = nullptr;
    ASSERT_EQ(ft().Open(0, &h), FT_OK);
    EXPECT_EQ(ft().SetBaudRate(h, c.baud), c.ok ? FT_OK : FT_INVALID_BAUD_RATE);
    ft().Close(h);
}

INSTANTIATE_TEST_SUITE_P(Rates, DivisorRule, testing::ValuesIn(baud_cases),
                         [](const auto& info) { return "baud" + std::to_string(info.param.baud); });

} // namespace
