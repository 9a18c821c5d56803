// The typical states of the panel and which controls each one enables.
#include "fixture.h"

#include <functional>

namespace e2e {
namespace {

// One panel state: how to reach it, the set of rule controls it must enable, and whether the
// manual port button is enabled.
struct State {
    const char* name;
    std::function<void(E2e&)> reach;
    std::set<int> enabled;
    bool manual_port;
};
void PrintTo(const State& c, std::ostream* os) {
    *os << c.name;
}

// 2000 samples, the most a load accepts, so a burst at 900 Hz lasts long enough to be seen
// running.
const std::vector<int> two_thousand = [] {
    std::vector<int> v;
    for (int i = 0; i < 2000; ++i)
        v.push_back(i % 256);
    return v;
}();

// Data alone enables the negate box and saving. A chip alone enables the manual port. Both
// together enable the output controls. A run or a burst disables the controls that would start
// another.
const State states[] = {
    {"after_start", [](E2e&) {}, {editor_button}, false},
    {"data_loaded_no_device",
     [](E2e& t) {
         t.load({1, 2, 3});
     },
     {negate_box, editor_button, save_file},
     false},
    {"device_no_data", [](E2e& t) { t.choose_device(); }, {editor_button}, true},
    {"data_and_device_idle",
     [](E2e& t) {
         t.load({1, 2, 3});
         t.choose_device();
     },
     {to_start, start, burst, step, loop_box, negate_box, frequency_set, editor_button, save_file},
     true},
    {"automatic_stepping",
     [](E2e& t) {
         t.load({1, 2, 3});
         t.choose_device();
         t.app().click(loop_box);
         t.app().click(start);
     },
     {to_start, stop, negate_box, editor_button, save_file},
     true},
    {"burst_being_written",
     [](E2e& t) {
         // 2000 samples at 900 Hz take about two seconds: long enough to look.
         t.load(two_thousand);
         t.choose_device();
         // The burst is started with press, then the test waits for Burst to turn disabled as the
         // sign that it has begun.
         t.app().press(burst);
         t.app().wait_until([&] { return !t.app().enabled(burst); }, "the burst to begin");
     },
     {save_file},
     true},
};

class States : public E2e, public ::testing::WithParamInterface<State> {};

TEST_P(States, EnabledControls) {
    launch();
    GetParam().reach(*this);
    EXPECT_EQ(enabled_rule_controls(), GetParam().enabled);
    EXPECT_EQ(app().enabled(manual_port), GetParam().manual_port);
    app().sync(); // a burst ends first
    // By now the burst has ended after sync, so its state is no longer on screen to capture.
    if (std::string(GetParam().name) != "burst_being_written")
        app().screenshot(std::string("panel-") + GetParam().name);
    exit_program();
}

INSTANTIATE_TEST_SUITE_P(Panel, States, ::testing::ValuesIn(states),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
