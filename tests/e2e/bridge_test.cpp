// The program over the bridge library and velkaro-bridge when things go
// wrong: no helper, a token that is not the helper's, the helper gone in the
// middle of a burst. (The groups of device selection, output and the manual
// port run over the bridge as the e2e.bridge.* tests.)
#include "fixture.h"

namespace e2e {
namespace {

class Bridge : public E2e {
  public:
    void SetUp() override {
        if (std::string why = missing_program(true); !why.empty()) GTEST_SKIP() << why;
    }
    static Config over_bridge() {
        Config c;
        c.bridge = true;
        return c;
    }
};

TEST_F(Bridge, HelperDownShowsNoChip) {
    Config c = over_bridge();
    c.start_helper = false;
    launch(c);
    app().click(select_device);
    expect_error("Nie wykryto FT232RL lub FT245RL");
    exit_program();
}

TEST_F(Bridge, WrongTokenShowsNoChipAndReachesNothing) {
    launch(over_bridge());
    std::string file = scratch().read("velkaro-bridge.token");
    size_t at = file.find("token=") + 6;
    file[at] = file[at] == '0' ? '1' : '0';
    scratch().write("velkaro-bridge.token", file);
    app().click(select_device);
    expect_error("Nie wykryto FT232RL lub FT245RL");
    exit_program();
    EXPECT_FALSE(scratch().exists("vchip.log")); // not one call reached the chip
}

TEST_F(Bridge, HelperGoneMidBurstIsAFailedWrite) {
    launch(over_bridge());
    ready(std::vector<int>(2000, 0x55)); // at the lowest frequency the burst takes 2.2 s
    app().press(burst);
    app().wait_until([&] { return !scratch().calls("FT_Write").empty(); }, "the burst's write");
    scratch().stop_helper(9);
    expect_error("Błąd zapisu danej do urządzenia", app().panel());
    expect_ended();
}

// The helper over libftdi1 and vusb: a burst and a step reach the pins of the
// same virtual chip (its log is libusb's, so only the pins are compared).
TEST_F(Bridge, OverLibftdiBurstAndStepReachThePins) {
    if (std::string why = missing_vusb(); !why.empty()) GTEST_SKIP() << why;
    Config c = over_bridge();
    c.helper_driver = "libftdi";
    launch(c);
    std::vector<int> v;
    for (int i = 0; i < 256; ++i)
        v.push_back(i);
    ready(v);
    app().type(frequency_field, "100000");
    app().click(frequency_set);
    app().click(burst);
    app().click(step);
    const std::vector<uint8_t> pins = pin_values(scratch().pins());
    ASSERT_GE(pins.size(), 256u);
    const std::vector<uint8_t> tail(pins.end() - 256, pins.end());
    std::vector<uint8_t> expected(v.begin() + 1, v.end());
    expected.push_back(0); // the step writes the first sample again
    EXPECT_EQ(tail, expected);
    exit_program();
}

} // namespace
} // namespace e2e
