// The ways out of the program: each ends it with exit code 0 and leaves no
// process behind; the panel's own exits close the chip first.
#include "fixture.h"

#include <functional>

namespace e2e {
namespace {

// One way out of the program: leave performs it on a launched program that already holds samples,
// and closes_chip says whether the chip's call log must end with FT_Close.
struct Exit {
    const char* name;
    std::function<void(E2e&)> leave;
    bool closes_chip;
};
void PrintTo(const Exit& c, std::ostream* os) {
    *os << c.name;
}

// Both messages are posted, not sent, so this returns at once; the test sees the effect only
// through expect_ended.
void press_escape(HWND w) {
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(w, WM_KEYUP, VK_ESCAPE, 0);
}

const Exit exits[] = {
    {"exit_button", [](E2e& t) { t.app().press(exit_button); }, true},
    {"escape_key", [](E2e& t) { press_escape(t.app().panel()); }, true},
    {"close_box", [](E2e& t) { PostMessageW(t.app().panel(), WM_SYSCOMMAND, SC_CLOSE, 0); }, true},
    {"escape_while_stepping",
     [](E2e& t) {
         t.app().click(loop_box);
         t.app().type(period_field, "20");
         t.app().click(period_set);
         t.app().click(start);
         // Escape is sent only after at least two bytes reached the chip, so it lands while
         // stepping is running.
         t.app().wait_until([&] { return t.scratch().written().size() >= 2; }, "two ticks");
         press_escape(t.app().panel());
     },
     true},
    {"editor_window_closed",
     [](E2e& t) {
         t.app().click(editor_button);
         HWND editor = t.app().wait_window([](HWND w) { return caption(w) == "Edytor graficzny"; }, "editor");
         // The chip log is not checked for this exit, since closes_chip is false.
         PostMessageW(editor, WM_SYSCOMMAND, SC_CLOSE, 0);
     },
     false},
};

class Exits : public E2e, public ::testing::WithParamInterface<Exit> {};

TEST_P(Exits, EndWithCodeZero) {
    launch();
    ready({1, 2, 3});
    GetParam().leave(*this);
    expect_ended();
    if (GetParam().closes_chip) {
        // back() needs a non-empty log; the last logged call must be the close.
        EXPECT_EQ(scratch().log().back().name, "FT_Close");
    }
}

INSTANTIATE_TEST_SUITE_P(Program, Exits, ::testing::ValuesIn(exits),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
