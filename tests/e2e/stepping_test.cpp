// Stepwise output: "Krok", automatic stepping with its timer and loop, and
// where the listing's highlight ends up; the pins are read back from the chip.
#include "fixture.h"

namespace e2e {
namespace {

using Stepping = E2e;

// Samples 0, 1, 2 and so on, kept to one byte by the % 256.
std::vector<int> counting(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i % 256);
    return v;
}

// written() is compared as bytes, so sample values are converted to uint8_t.
std::vector<uint8_t> bytes(const std::vector<int>& v) {
    return {v.begin(), v.end()};
}

void set_period(E2e& t, const char* ms) {
    t.app().type(period_field, ms);
    t.app().click(period_set);
}

TEST_F(Stepping, StepWrapsAfterTheLastSample) {
    launch();
    ready({10, 171, 255});
    for (int i = 0; i < 4; ++i)
        app().click(step);
    // Four steps over three samples wrap back to the first sample, 10.
    EXPECT_EQ(scratch().written(), (std::vector<uint8_t>{10, 171, 255, 10}));
    // In decimal mode a line such as "0001: 010\r\n" is 11 characters long, so the second line
    // starts at 11.
    EXPECT_EQ(app().listing().sel_start, 11); // the next step writes the second sample
    EXPECT_TRUE(app().enabled(start));
    exit_program();
}

TEST_F(Stepping, HighlightedLineIsScrolledToTheTop) {
    launch();
    ready(counting(100));
    for (int i = 0; i < 5; ++i)
        app().click(step);
    Listing l = app().listing();
    EXPECT_EQ(l.sel_start, 55);
    EXPECT_EQ(l.sel_end, 65);
    EXPECT_EQ(l.first_visible, 5);
    app().click(binary_mode); // same line, new width
    l = app().listing();
    EXPECT_EQ(l.sel_start, 80);
    EXPECT_EQ(l.sel_end, 95);
    EXPECT_EQ(l.first_visible, 5);
    app().screenshot("panel-binary-line-6");
    exit_program();
}

TEST_F(Stepping, RunWithoutLoopEndsAfterTheLastSample) {
    launch();
    ready({1, 2, 4, 8});
    // 20 ms is the shortest period the panel accepts.
    set_period(*this, "20");
    app().click(start);
    app().wait_until([&] { return app().enabled(start); }, "the run to end by itself");
    app().sync(); // the tick that ended it also disables "Stop", just after
    EXPECT_FALSE(app().enabled(stop));
    EXPECT_EQ(scratch().written(), (std::vector<uint8_t>{1, 2, 4, 8}));
    auto pins = scratch().pins();
    ASSERT_GE(pins.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(pins[pins.size() - 4 + i].value, 1 << i);
    // Once a run ends, the highlight returns to the first line.
    EXPECT_EQ(app().listing().sel_start, 0);
    exit_program();
}

TEST_F(Stepping, LoopRunsUntilStopAndStartGoesOnFromThere) {
    launch();
    const std::vector<int> three = {10, 171, 255};
    ready(three);
    app().click(loop_box);
    set_period(*this, "20");
    app().click(start);
    app().wait_until([&] { return scratch().written().size() >= 7; }, "seven ticks");
    app().click(stop);
    std::vector<uint8_t> w = scratch().written();
    // With the loop, the writes cycle through the three samples in order, however many there are.
    for (size_t i = 0; i < w.size(); ++i)
        EXPECT_EQ(w[i], three[i % 3]) << i;
    EXPECT_EQ(app().listing().sel_start, static_cast<int>(w.size() % 3) * 11);
    app().click(start);
    app().wait_until([&] { return scratch().written().size() > w.size(); }, "the next tick");
    app().click(stop);
    // A new Start continues from where Stop left off, not from the first sample.
    EXPECT_EQ(scratch().written()[w.size()], three[w.size() % 3]);
    exit_program();
}

TEST_F(Stepping, ToStartWhileRunningRestartsFromTheFirstSample) {
    launch();
    ready(counting(100));
    app().click(loop_box);
    set_period(*this, "20");
    app().click(start);
    app().wait_until([&] { return scratch().written().size() >= 30; }, "thirty ticks");
    app().click(to_start);
    size_t before = scratch().written().size();
    app().wait_until([&] { return scratch().written().size() >= before + 5; }, "more ticks");
    app().click(stop);
    // The counter runs on by one each tick; the only break in it is the jump back to 0.
    std::vector<uint8_t> w = scratch().written();
    int breaks = 0;
    for (size_t i = 1; i < w.size(); ++i) {
        // The modulo covers the loop's own wrap from 99 back to 0, so only the To-Start jump
        // counts as a break.
        if (w[i] == (w[i - 1] + 1) % 100) continue;
        ++breaks;
        EXPECT_EQ(w[i], 0) << i;
    }
    EXPECT_EQ(breaks, 1);
    exit_program();
}

TEST_F(Stepping, TicksGoOnWhileAMessageIsOpen) {
    launch();
    ready(counting(50));
    app().click(loop_box);
    set_period(*this, "20");
    app().click(start);
    set_period(*this, "19"); // the refusal's box stays open while we look
    Box b = app().wait_box();
    size_t before = scratch().written().size();
    app().wait_until([&] { return scratch().written().size() >= before + 3; }, "ticks behind the box");
    EXPECT_EQ(b.text, "Minimalny okres próbkowania wynosi 20 ms");
    app().close_box(b);
    // The refused 19 leaves the last accepted period, 20.
    EXPECT_EQ(app().text(period_field), "20");
    // The run survived the refusal, so Stop is still enabled.
    EXPECT_TRUE(app().enabled(stop));
    exit_program();
}

TEST_F(Stepping, SelectionDialogStopsTheRun) {
    launch();
    ready(counting(50));
    app().click(loop_box);
    set_period(*this, "20");
    app().click(start);
    app().wait_until([&] { return scratch().written().size() >= 2; }, "two ticks");
    app().click(select_device);
    HWND dlg = app().wait_dialog("Wybierz urządzenie - ");
    app().click(dlg, IDCANCEL);
    // The dialog ended the run: Start is enabled again and Stop is disabled.
    EXPECT_TRUE(app().enabled(start));
    EXPECT_FALSE(app().enabled(stop));
    exit_program();
    // Nothing reached the closed chip.
    bool closed = false;
    // The log is read after the program has ended; with no reopen in this case, any write after
    // FT_Close fails the check.
    for (const auto& c : scratch().log()) {
        if (c.name == "FT_Close") closed = true;
        if (closed) {
            EXPECT_NE(c.name, "FT_Write");
        }
    }
}

TEST_F(Stepping, BurstPutsEverySampleOnThePinsInOrder) {
    launch();
    std::vector<int> v = counting(256);
    ready(v);
    app().type(frequency_field, "100000");
    app().click(frequency_set);
    app().click(burst);
    // A burst writes all 256 samples in order.
    EXPECT_EQ(scratch().written(), bytes(v));
    const std::vector<uint8_t> pins = pin_values(scratch().pins());
    ASSERT_GE(pins.size(), 255u);
    const std::vector<uint8_t> tail(pins.end() - 255, pins.end());
    // The last 255 pin readings must match the samples from the second one onward.
    EXPECT_EQ(tail, std::vector<uint8_t>(v.begin() + 1, v.end()));
    exit_program();
}

} // namespace
} // namespace e2e
