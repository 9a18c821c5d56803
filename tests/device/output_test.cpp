// The burst, single and timed steps, the step period and output without an
// open handle, against the virtual chip.
#include "core/messages.h"
#include "core/rate.h"
#include "device/device_select.h"
#include "device/output.h"
#include "support.h"
#include <gtest/gtest.h>

using Events = std::vector<std::string>;

namespace {

// Rate refusals and burst write failures are logged as fatal. Step write failures and a missing
// handle are logged as errors.
const std::string baud_error = std::string("fatal: ") + msg_baud_rate_error;
const std::string write_error = std::string("fatal: ") + msg_write_error;
const std::string step_error = std::string("error: ") + msg_write_error;
const std::string not_open = std::string("error: ") + msg_device_not_open;

// A chip opened as the selection dialog opens it, with three samples loaded.
struct Bench {
    // The samples and flags are set as if a file had been loaded and a chip chosen. OpenDevice is
    // skipped when the chip did not load, so each test's ASSERT reports that case. The log is then
    // cleared, so the open sequence is never part of the expected events.
    explicit Bench(const std::string& faults = "")
        : chip(faults.empty() ? "" : "[faults]\n" + faults + "\n") {
        const uint8_t samples[] = {0x11, 0x22, 0x33};
        std::copy(std::begin(samples), std::end(samples), s.tablica_z_danymi);
        s.liczba_danych = 3;
        s.UrzadzenieOtwarte = 1;
        s.PlikZaladowany = 1;
        if (chip.loaded) OpenDevice(s, 9600);
        events.clear();
    }
    ~Bench() { close_device(s); }
    VchipSession chip;
    GeneratorState s;
    FakePanel panel;
};

} // namespace

// Faults count calls from the session's start: OpenDevice made the first of
// FT_Open, FT_SetBitMode and FT_SetBaudRate.
struct BurstCase {
    // position_after is where pozycja_w_tablicy must end up after the burst.
    const char* name;
    const char* faults;
    Events events;
    int32_t position_after;
};
// Readable and stable test names.
void PrintTo(const BurstCase& c, std::ostream* out) {
    *out << c.name;
}

class BurstTest : public testing::TestWithParam<BurstCase> {};

// A burst sets the rate and writes every sample in a single Write, whatever the position. Position
// 2 is reset to 0 only when the write succeeds, and a refused rate stops the burst before any
// write.
TEST_P(BurstTest, SetsTheRateThenWritesAllSamplesOnce) {
    const BurstCase& c = GetParam();
    Bench b(c.faults);
    ASSERT_TRUE(b.chip.loaded);
    // Using a rate other than 9600 makes the SetBaudRate call visible with its new value.
    b.s.predkosc_transmisji_baud = 200000;
    b.s.pozycja_w_tablicy = 2;
    generuj_command(b.s, b.panel);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(b.s.generowanie, 0);
    EXPECT_EQ(b.s.pozycja_w_tablicy, c.position_after);
}

// OpenDevice made the first SetBaudRate call, so "= 2 7" refuses the burst's own call with status
// 7.
INSTANTIATE_TEST_SUITE_P(
    Paths, BurstTest,
    testing::Values(BurstCase{"Success",
                              "",
                              {"SetBaudRate 200000 -> 0", "refresh", "Write 11 22 33 -> 0", "duration",
                               "refresh", "highlight"},
                              0},
                    BurstCase{
                        "RateRefused", "FT_SetBaudRate = 2 7", {"SetBaudRate 200000 -> 7", baud_error}, 2},
                    BurstCase{"WriteFails",
                              "FT_Write = 1 4",
                              {"SetBaudRate 200000 -> 0", "refresh", "Write 11 22 33 -> 4", "duration",
                               "refresh", write_error},
                              2}),
    [](const auto& info) { return info.param.name; });

TEST(Burst, PutsTheSamplesOnThePinsAndShowsTheMeasuredTime) {
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    b.s.predkosc_transmisji_baud = 200000;
    generuj_command(b.s, b.panel);
    EXPECT_GT(b.s.czas, 0.0);
    EXPECT_EQ(b.panel.measured_text, format_duration(b.s.czas));
    // The pins may hold values from before the burst, so only the last three values are compared.
    std::vector<uint8_t> pins = pin_values(b.chip.bus(test_serial));
    ASSERT_GE(pins.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(pins.end() - 3, pins.end()), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
}

TEST(Burst, GeneratingFlagIsSetWhileWriting) {
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    std::vector<int32_t> seen;
    struct Watch : FakePanel {
        GeneratorState* s;
        std::vector<int32_t>* seen;
        // Each refresh records the flag. The refresh before the write sees 1 and the one after
        // sees 0.
        void refresh_panel() override { seen->push_back(s->generowanie); }
    } panel;
    panel.s = &b.s;
    panel.seen = &seen;
    generuj_command(b.s, panel);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 0}));
}

// loop is the panel's loop setting, written is the expected tail of pin values, and timer_killed
// expects exactly one "kill".
struct StepRun {
    const char* name;
    bool loop;
    int presses;
    std::vector<uint8_t> written;
    int32_t position_after;
    bool timer_killed;
};
void PrintTo(const StepRun& c, std::ostream* out) {
    *out << c.name;
}

class KrokTest : public testing::TestWithParam<StepRun> {};

TEST_P(KrokTest, WritesInOrderAndWraps) {
    const StepRun& c = GetParam();
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    b.panel.loop = c.loop;
    for (int i = 0; i < c.presses; ++i)
        krok_command(b.s, b.panel);
    EXPECT_EQ(b.s.pozycja_w_tablicy, c.position_after);
    EXPECT_EQ(std::count(events.begin(), events.end(), "kill") == 1, c.timer_killed);
    std::vector<uint8_t> pins = pin_values(b.chip.bus(test_serial));
    ASSERT_GE(pins.size(), c.written.size());
    EXPECT_EQ(std::vector<uint8_t>(pins.end() - c.written.size(), pins.end()), c.written);
}

INSTANTIATE_TEST_SUITE_P(Runs, KrokTest,
                         testing::Values(StepRun{"ThreeWithoutLoop", false, 3, {0x11, 0x22, 0x33}, 0, true},
                                         StepRun{"FourWithLoop", true, 4, {0x11, 0x22, 0x33, 0x11}, 1, false},
                                         StepRun{"Two", false, 2, {0x11, 0x22}, 2, false}),
                         [](const auto& info) { return info.param.name; });

TEST(Krok, LastStepWithoutLoopEndsTheRunInOrder) {
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    b.s.pozycja_w_tablicy = 2;
    krok_command(b.s, b.panel);
    // Every step sets the rate before writing. After the last sample, the timer is killed before
    // the refresh and the two highlights.
    EXPECT_EQ(events, (Events{"SetBaudRate 9600 -> 0", "Write 33 -> 0", "kill", "refresh", "highlight",
                              "highlight"}));
}

TEST(Krok, FailedWriteKeepsThePositionAndTheNextStepRetries) {
    // The first Write is this test's first step, so "= 2 4" fails the step that writes 0x22. The
    // position stays 1, and the next step writes 0x22 again.
    Bench b("FT_Write = 2 4");
    ASSERT_TRUE(b.chip.loaded);
    krok_command(b.s, b.panel);
    events.clear();
    krok_command(b.s, b.panel);
    EXPECT_EQ(events,
              (Events{"SetBaudRate 9600 -> 0", "Write 22 -> 4", step_error, "highlight", "highlight"}));
    EXPECT_EQ(b.s.pozycja_w_tablicy, 1);
    events.clear();
    krok_command(b.s, b.panel);
    EXPECT_EQ(events, (Events{"SetBaudRate 9600 -> 0", "Write 22 -> 0", "highlight"}));
}

TEST(Krok, RefusedRateIsFatalAndWritesNothing) {
    Bench b("FT_SetBaudRate = 2 7");
    ASSERT_TRUE(b.chip.loaded);
    krok_command(b.s, b.panel);
    EXPECT_EQ(events, (Events{"SetBaudRate 9600 -> 7", baud_error}));
    // With the rate refused, nothing is written and the position stays 0.
    EXPECT_EQ(b.s.pozycja_w_tablicy, 0);
}

TEST(TimedRun, StartArmsTheTimerAndTicksStepUntilTheEnd) {
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    start_command(b.s, b.panel);
    // start sets the rate once and arms the timer with the default period of 500. The ticks that
    // follow write without setting the rate again.
    EXPECT_EQ(events, (Events{"SetBaudRate 9600 -> 0", "arm 500", "refresh"}));
    EXPECT_EQ(b.s.TimerOn, 1);
    events.clear();
    for (int i = 0; i < 3; ++i)
        timer_tick(b.s, b.panel);
    // Without loop, the tick that writes the last sample also kills the timer.
    EXPECT_EQ(events,
              (Events{"Write 11 -> 0", "Write 22 -> 0", "Write 33 -> 0", "kill", "refresh", "highlight"}));
    EXPECT_EQ(b.s.TimerOn, 0);
}

TEST(TimedRun, RefusedRateIsFatalAndArmsNoTimer) {
    Bench b("FT_SetBaudRate = 2 7");
    ASSERT_TRUE(b.chip.loaded);
    start_command(b.s, b.panel);
    EXPECT_EQ(events, (Events{"SetBaudRate 9600 -> 7", baud_error}));
    EXPECT_EQ(b.s.TimerOn, 0);
}

TEST(TimedRun, StopKeepsThePositionForTheNextStart) {
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    start_command(b.s, b.panel);
    timer_tick(b.s, b.panel);
    timer_tick(b.s, b.panel);
    events.clear();
    stop_command(b.s, b.panel);
    // Stop kills the timer but keeps position 2, so the tick after the next start writes 0x33 and
    // then ends the run.
    EXPECT_EQ(events, (Events{"kill", "refresh", "rebuild"}));
    EXPECT_EQ(b.s.pozycja_w_tablicy, 2);
    start_command(b.s, b.panel);
    events.clear();
    timer_tick(b.s, b.panel);
    EXPECT_EQ(events, (Events{"Write 33 -> 0", "kill", "refresh", "highlight"}));
}

TEST(TimedRun, NaPoczatekWhileRunningMakesTheNextTickWriteTheFirstSample) {
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    // Loop is on so the run does not end before the reset to the first sample.
    b.panel.loop = true;
    start_command(b.s, b.panel);
    timer_tick(b.s, b.panel);
    na_poczatek_command(b.s, b.panel);
    events.clear();
    timer_tick(b.s, b.panel);
    EXPECT_EQ(events, (Events{"Write 11 -> 0"}));
}

TEST(TimedRun, TicksDuringAFailedStepsReportSkipTheirStep) {
    // "1+" makes every Write fail with status 4.
    Bench b("FT_Write = 1+ 4");
    ASSERT_TRUE(b.chip.loaded);
    start_command(b.s, b.panel);
    int32_t flag_while_shown = 0;
    // This runs while the error is shown, with step_failure_shown at 1. The three ticks inside it
    // add no events, as the single Write in the log shows.
    b.panel.while_error_shown = [&] {
        flag_while_shown = b.s.step_failure_shown;
        for (int i = 0; i < 3; ++i)
            timer_tick(b.s, b.panel);
    };
    events.clear();
    timer_tick(b.s, b.panel);
    EXPECT_EQ(events, (Events{"Write 11 -> 4", step_error, "highlight"}));
    EXPECT_EQ(flag_while_shown, 1);
    EXPECT_EQ(b.s.step_failure_shown, 0);
    EXPECT_EQ(b.s.TimerOn, 1); // the run goes on and the next tick retries
    events.clear();
    b.panel.while_error_shown = nullptr;
    timer_tick(b.s, b.panel);
    EXPECT_EQ(events, (Events{"Write 11 -> 4", step_error, "highlight"}));
}

TEST(NoSamples, StepWritesNothingAndStopsARunningTimer) {
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    start_command(b.s, b.panel);
    // The sample count drops to zero after start, while the timer is armed.
    b.s.liczba_danych = 0;
    events.clear();
    timer_tick(b.s, b.panel);
    // The tick writes nothing, then kills the timer and refreshes. A step still sets the rate but
    // writes nothing.
    EXPECT_EQ(events, (Events{"kill", "refresh"}));
    EXPECT_EQ(b.s.TimerOn, 0);
    events.clear();
    krok_command(b.s, b.panel);
    EXPECT_EQ(events, (Events{"SetBaudRate 9600 -> 0", "highlight"}));
}

TEST(NoSamples, BurstCallsNoD2xxAndShowsNoDuration) {
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    b.s.liczba_danych = 0;
    generuj_command(b.s, b.panel);
    // With no samples, the burst calls no D2XX function at all, not even SetBaudRate, and shows no
    // duration.
    EXPECT_EQ(events, Events{});
    EXPECT_EQ(b.panel.measured_text, "");
    EXPECT_EQ(b.s.generowanie, 0);
}

// The selection dialog closed the handle; the panel still offers output.
struct ClosedCase {
    const char* name;
    // Every command has the same signature, so one test can run each of them.
    void (*command)(GeneratorState&, PanelHost&);
    bool running;
    Events events;
};
void PrintTo(const ClosedCase& c, std::ostream* out) {
    *out << c.name;
}

class NoOpenHandleTest : public testing::TestWithParam<ClosedCase> {};

TEST_P(NoOpenHandleTest, ReportsAndCallsNoD2xx) {
    const ClosedCase& c = GetParam();
    Bench b;
    ASSERT_TRUE(b.chip.loaded);
    close_device(b.s);
    b.s.TimerOn = c.running ? 1 : 0;
    b.s.pozycja_w_tablicy = 1;
    // The chip's log is captured so the test can show that the command reached the chip with no
    // call at all.
    const std::string log_before = b.chip.log_text();
    events.clear();
    c.command(b.s, b.panel);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(b.chip.log_text(), log_before);
    EXPECT_EQ(b.s.pozycja_w_tablicy, 1);
    // Each command leaves the timer off and the position unchanged. A running tick first kills the
    // timer and refreshes and rebuilds the panel, then reports.
    EXPECT_EQ(b.s.TimerOn, 0);
    EXPECT_EQ(b.s.generowanie, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NoOpenHandleTest,
    testing::Values(ClosedCase{"Krok", krok_command, false, {not_open}},
                    ClosedCase{"Start", start_command, false, {not_open}},
                    ClosedCase{"Generuj", generuj_command, false, {not_open}},
                    ClosedCase{"Tick", timer_tick, true, {"kill", "refresh", "rebuild", not_open}}),
    [](const auto& info) { return info.param.name; });

struct PeriodCase {
    uint32_t entered;
    bool running;
    uint32_t period_after;
    Events events;
};
void PrintTo(const PeriodCase& c, std::ostream* out) {
    *out << c.entered << (c.running ? " running" : " idle");
}

class StepPeriodTest : public testing::TestWithParam<PeriodCase> {};

// A period below 20 is rejected: the period falls back to 500, the panel is shown that value, and
// then the error is shown. A running timer is rearmed with the period that results. An accepted
// period with the timer idle gives no events.
TEST_P(StepPeriodTest, AcceptsTwentyOrMoreAndRearmsARunningTimer) {
    const PeriodCase& c = GetParam();
    GeneratorState s;
    FakePanel panel;
    s.TimerOn = c.running ? 1 : 0;
    events.clear();
    step_period_command(s, panel, c.entered);
    EXPECT_EQ(s.okres_probkowania, c.period_after);
    EXPECT_EQ(events, c.events);
}

const std::string min_period = std::string("error: ") + msg_min_step_period;
INSTANTIATE_TEST_SUITE_P(Values, StepPeriodTest,
                         testing::Values(PeriodCase{19, false, 500, {"period 500", min_period}},
                                         PeriodCase{0, false, 500, {"period 500", min_period}},
                                         PeriodCase{20, false, 20, {}},
                                         PeriodCase{500, true, 500, {"arm 500"}},
                                         PeriodCase{5, true, 500, {"period 500", min_period, "arm 500"}}));
