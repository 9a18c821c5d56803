// The graphical editor as a user meets it: opened from the panel, worked with
// the keys and its buttons; the edits are read back from the panel's listing
// and from what "Krok" then puts on the virtual chip. Closing the editor with
// its close command is one of the exits (exits_test.cpp, editor_window_closed);
// a plain double "Negacja bitów" is in commands_test.cpp (negate_40022).
#include "fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

using Editor = E2e;

constexpr COLORREF black = RGB(0, 0, 0);
constexpr COLORREF red = RGB(255, 0, 0);
constexpr COLORREF green = RGB(0, 255, 0);
constexpr COLORREF blue = RGB(0, 0, 255);

// Where a picture point lands in the editor's client area.
POINT on_client(int x, int y) {
    return {x + 35, y + 5};
}

// The high trace of channel k in view column j: 12 pixels below the strip's top line.
POINT high_trace(int j, int k) {
    return on_client(60 + 25 * j + 12, 10 + 40 * k + 12);
}

// The low trace: on the strip's bottom line.
POINT low_trace(int j, int k) {
    return on_client(60 + 25 * j + 12, 10 + 40 * (k + 1));
}

std::string hex(COLORREF c) {
    char s[16];
    std::snprintf(s, sizeof s, "%06lX", static_cast<unsigned long>(c));
    return s;
}

HWND open_editor(E2e& t) {
    t.app().click(editor_button);
    HWND editor = t.app().editor();
    t.app().wait_until([&] { return IsWindowVisible(editor) != FALSE; }, "the editor to show");
    // Nothing else may cover it where the pixels are read.
    SetWindowPos(editor, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    t.app().sync();
    return editor;
}

void editor_button_click(E2e& t, HWND editor, const char* text) {
    t.app().click(t.app().control(editor, L"BUTTON", text));
}

std::string editor_count(E2e& t, HWND editor) {
    return t.app().text(t.app().control(editor, L"EDIT"));
}

// The colour at a client point, once the screen shows what was drawn there.
void expect_pixel(E2e& t, HWND editor, POINT p, COLORREF want) {
    COLORREF got = CLR_INVALID;
    try {
        t.app().wait_until(
            [&] {
                got = t.app().pixel(editor, p.x, p.y);
                return got == want;
            },
            "the pixel");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(hex(got), hex(want)) << "at client " << p.x << "," << p.y;
}

// "Krok" once per sample: the chip gets the samples in order.
std::vector<uint8_t> step_through(E2e& t, size_t n) {
    size_t before = t.scratch().written().size();
    for (size_t i = 0; i < n; ++i)
        t.app().click(step);
    std::vector<uint8_t> w = t.scratch().written();
    return {w.begin() + static_cast<std::ptrdiff_t>(before), w.end()};
}

std::vector<uint8_t> bytes(const std::vector<int>& v) {
    return {v.begin(), v.end()};
}

std::vector<int> zeros(int n) {
    return std::vector<int>(static_cast<size_t>(n), 0);
}

std::vector<int> with(std::vector<int> v, std::initializer_list<std::pair<int, int>> changes) {
    for (auto [i, value] : changes)
        v[static_cast<size_t>(i)] = value;
    return v;
}

TEST_F(Editor, OpensWithTheSampleCountInItsField) {
    launch();
    HWND editor = app().editor();
    EXPECT_FALSE(IsWindowVisible(editor));
    load({7, 8, 9, 10, 11});
    editor = open_editor(*this);
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(editor_count(*this, editor), "5");
    exit_program();
}

std::vector<UINT> repeat(UINT key, int n) {
    return std::vector<UINT>(static_cast<size_t>(n), key);
}

std::vector<UINT> then(std::vector<UINT> keys, std::vector<UINT> more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

std::vector<UINT> then(std::vector<UINT> keys, UINT key) {
    return then(std::move(keys), std::vector<UINT>{key});
}

struct KeyCase {
    const char* name;
    std::vector<int> samples;
    std::vector<UINT> keys;
    std::vector<int> expected;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

const KeyCase key_cases[] = {
    {"enter_flips_channel_0_of_sample_0", zeros(4), {VK_RETURN}, {1, 0, 0, 0}},
    {"down_then_enter", zeros(4), {VK_DOWN, VK_RETURN}, {2, 0, 0, 0}},
    {"up_wraps_to_channel_7", zeros(4), {VK_UP, VK_RETURN}, {0x80, 0, 0, 0}},
    {"enter_moves_to_the_next_sample", zeros(4), {VK_RETURN, VK_DOWN, VK_RETURN}, {1, 2, 0, 0}},
    {"right_right_enter", zeros(4), {VK_RIGHT, VK_RIGHT, VK_RETURN}, {0, 0, 1, 0}},
    {"left_on_sample_0_stays", zeros(4), {VK_LEFT, VK_RETURN}, {1, 0, 0, 0}},
    {"one_sets_the_whole_channel", {0x00, 0xFF, 0x05}, {VK_DOWN, '1'}, {0x02, 0xFF, 0x07}},
    {"zero_clears_the_whole_channel", {0xFF, 0x04, 0x00}, {VK_DOWN, VK_DOWN, '0'}, {0xFB, 0x00, 0x00}},
    {"n_inverts_the_whole_channel", {0x00, 0x01, 0xFE}, {'N'}, {0x01, 0x00, 0xFF}},
    {"keypad_digit_is_not_the_1_key", zeros(3), {VK_NUMPAD1}, zeros(3)},
    {"enter_on_the_last_sample_stays", zeros(3), {VK_END, VK_RETURN, VK_DOWN, VK_RETURN}, {0, 0, 3}},
    {"end_reaches_the_last_of_40", zeros(40), {VK_END, VK_RETURN}, with(zeros(40), {{39, 1}})},
    {"end_then_home", zeros(40), {VK_END, VK_HOME, VK_RETURN}, with(zeros(40), {{0, 1}})},
    {"page_down_moves_the_view_by_32", zeros(40), {VK_RIGHT, VK_NEXT, VK_RETURN}, with(zeros(40), {{33, 1}})},
    {"page_down_then_up", zeros(40), {VK_RIGHT, VK_NEXT, VK_PRIOR, VK_RETURN}, with(zeros(40), {{1, 1}})},
    {"right_past_column_31_scrolls_by_one", zeros(40), then(repeat(VK_RIGHT, 32), VK_RETURN),
     with(zeros(40), {{32, 1}})},
    {"left_before_column_0_scrolls_back", zeros(40), then(then({VK_END}, repeat(VK_LEFT, 32)), VK_RETURN),
     with(zeros(40), {{7, 1}})},
};

class EditorKeys : public E2e, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeys, ReachListingAndChip) {
    const KeyCase& c = GetParam();
    launch();
    ready(c.samples);
    HWND editor = open_editor(*this);
    for (UINT k : c.keys)
        app().key(k);
    // Not before the panel is refreshed from the editor.
    EXPECT_EQ(app().listing().text, expected_listing(c.samples));
    editor_button_click(*this, editor, "Odśwież główny panel");
    Listing l = app().listing();
    EXPECT_EQ(l.text, expected_listing(c.expected));
    EXPECT_EQ(l.sel_start, 0);
    EXPECT_EQ(l.sel_end, 10);
    EXPECT_EQ(step_through(*this, c.expected.size()), bytes(c.expected));
    auto pins = scratch().pins();
    ASSERT_FALSE(pins.empty());
    EXPECT_EQ(pins.back().value, c.expected.back());
    exit_program();
}

INSTANTIATE_TEST_SUITE_P(Program, EditorKeys, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editor, ChangeRefusesMoreThan2000) {
    launch();
    const std::vector<int> five = {1, 2, 3, 4, 5};
    load(five);
    HWND editor = open_editor(*this);
    app().key(VK_RIGHT);
    app().key(VK_DOWN);
    app().type(app().control(editor, L"EDIT"), "3000");
    editor_button_click(*this, editor, "Zmień");
    expect_error("Maksymalna liczba próbek wynosi 2000", editor);
    EXPECT_EQ(editor_count(*this, editor), "5");
    // The cursor is back on sample 0, channel 0.
    app().key(VK_RETURN);
    editor_button_click(*this, editor, "Odśwież główny panel");
    EXPECT_EQ(app().text(count_field), "5");
    EXPECT_EQ(app().listing().text, expected_listing({0, 2, 3, 4, 5}));
    exit_program();
}

TEST_F(Editor, ChangeTo40AddsZeroSamples) {
    launch();
    ready({1, 2, 3, 4, 5});
    HWND editor = open_editor(*this);
    app().type(app().control(editor, L"EDIT"), "40");
    editor_button_click(*this, editor, "Zmień");
    EXPECT_FALSE(app().has_box());
    EXPECT_EQ(editor_count(*this, editor), "40");
    editor_button_click(*this, editor, "Odśwież główny panel");
    EXPECT_EQ(app().text(count_field), "40");
    std::vector<int> grown = with(zeros(40), {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    EXPECT_EQ(app().listing().text, expected_listing(grown));
    EXPECT_EQ(step_through(*this, 40), bytes(grown));
    exit_program();
}

TEST_F(Editor, ChangeTo0EmptiesThePanelAfterExit) {
    launch();
    ready({1, 2, 3});
    HWND editor = open_editor(*this);
    app().type(app().control(editor, L"EDIT"), "0");
    editor_button_click(*this, editor, "Zmień");
    app().key(VK_RETURN); // no samples: ignored
    editor_button_click(*this, editor, "Wyjście");
    EXPECT_EQ(app().text(count_field), "0");
    EXPECT_EQ(app().listing().text, "");
    // Back to a chip without data: only the editor among the rule controls.
    EXPECT_EQ(enabled_rule_controls(), std::set<int>{editor_button});
    exit_program();
}

// A file loaded in the panel while the editor is open: the cursor stays where
// the new data still reaches, and goes back to sample 0 where it does not.
struct LoadCase {
    const char* name;
    std::vector<UINT> keys_before;
    int new_count;
    int edited_sample;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

const LoadCase load_cases[] = {
    {"cursor_within_the_new_data_stays", {VK_RIGHT, VK_RIGHT}, 5, 2},
    {"cursor_on_the_new_last_sample_stays", {VK_RIGHT, VK_RIGHT}, 3, 2},
    {"cursor_beyond_the_new_data_goes_to_0", {VK_END}, 3, 0},
    {"view_beyond_the_new_data_goes_to_0", {VK_NEXT}, 30, 0},
};

class EditorLoads : public E2e, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(EditorLoads, WhileTheEditorIsOpen) {
    const LoadCase& c = GetParam();
    launch();
    load(zeros(40));
    HWND editor = open_editor(*this);
    for (UINT k : c.keys_before)
        app().key(k);
    load(zeros(c.new_count), "new.txt");
    EXPECT_EQ(editor_count(*this, editor), std::to_string(c.new_count));
    app().key(VK_RETURN);
    editor_button_click(*this, editor, "Odśwież główny panel");
    EXPECT_EQ(app().listing().text, expected_listing(with(zeros(c.new_count), {{c.edited_sample, 1}})));
    exit_program();
}

INSTANTIATE_TEST_SUITE_P(Program, EditorLoads, ::testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Editor, ExitHidesAndReopenShowsView0WithTheCursorOnSample0) {
    launch();
    load(zeros(40));
    HWND editor = open_editor(*this);
    for (UINT k : {VK_END, VK_DOWN, VK_DOWN, VK_RETURN}) // sample 39 gets channel 2
        app().key(k);
    editor_button_click(*this, editor, "Wyjście");
    EXPECT_FALSE(IsWindowVisible(editor));
    EXPECT_EQ(app().listing().text, expected_listing(with(zeros(40), {{39, 4}})));
    EXPECT_EQ(app().listing().sel_start, 0);

    editor = open_editor(*this);
    // View 0: the first column is sample 1, and the cursor outlines sample 0, channel 0.
    expect_pixel(*this, editor, on_client(60 + 12, 10), green);
    expect_pixel(*this, editor, on_client(60 + 12, 50), green);
    app().key(VK_RETURN);
    editor_button_click(*this, editor, "Odśwież główny panel");
    EXPECT_EQ(app().listing().text, expected_listing(with(zeros(40), {{0, 1}, {39, 4}})));
    exit_program();
}

TEST_F(Editor, NegationTwiceWithTheEditorOpen) {
    launch();
    const std::vector<int> samples = {0x0F, 0xA5, 0x00};
    ready(samples);
    HWND editor = open_editor(*this);
    app().key(VK_RIGHT);
    app().key(VK_DOWN); // the cursor off the corner
    bool before = app().checked(negate_box);
    expect_pixel(*this, editor, high_trace(0, 0), red);
    app().click(negate_box);
    // The picture follows at once: channel 0 of sample 0 is low now.
    expect_pixel(*this, editor, low_trace(0, 0), red);
    expect_pixel(*this, editor, high_trace(2, 0), red);
    EXPECT_EQ(app().listing().text, expected_listing({0xF0, 0x5A, 0xFF}));
    EXPECT_EQ(step_through(*this, 1), (std::vector<uint8_t>{0xF0}));
    app().click(negate_box);
    EXPECT_EQ(app().listing().text, expected_listing(samples));
    EXPECT_EQ(app().checked(negate_box), before);
    expect_pixel(*this, editor, high_trace(0, 0), red);
    exit_program();
}

TEST_F(Editor, HiddenEditorLeavesTheKeyboardToThePanel) {
    launch();
    load({0x0F});
    app().click(negate_box); // the click puts the focus on the check box; the hidden editor is redrawn
    EXPECT_EQ(app().listing().text, expected_listing({0xF0}));
    app().keyboard(VK_SPACE); // the check box's own key presses it again
    app().wait_until([&] { return app().listing().text == expected_listing({0x0F}); }, "the second negation");
    EXPECT_FALSE(IsWindowVisible(app().editor()));
    exit_program();
}

TEST_F(Editor, PictureIsOnScreenAndSurvivesRepaints) {
    launch();
    load({0x01, 0x00, 0x01});
    HWND editor = open_editor(*this);
    for (UINT k : {VK_RIGHT, VK_RIGHT, VK_DOWN, VK_DOWN, VK_DOWN}) // the cursor to sample 2, channel 3
        app().key(k);
    auto check = [&] {
        expect_pixel(*this, editor, on_client(60, 10), black); // the grid's top-left corner
        expect_pixel(*this, editor, high_trace(0, 0), red);
        expect_pixel(*this, editor, low_trace(1, 0), red);
        expect_pixel(*this, editor, high_trace(2, 0), red);
        expect_pixel(*this, editor, low_trace(0, 7), red);
        expect_pixel(*this, editor, on_client(60 + 25 * 3, 200), blue); // the end marker after sample 3
        expect_pixel(*this, editor, on_client(60 + 50 + 12, 130), green);
    };
    check();
    // A repaint that asks for the background to be erased first, and many key redraws.
    RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    app().wait_until([&] { return !GetUpdateRect(editor, nullptr, FALSE); }, "the repaint");
    app().sync();
    check();
    for (int i = 0; i < 48; ++i) // six times round the channels
        app().key(VK_UP);
    check();
    exit_program();
}

TEST_F(Editor, KeyboardReachesTheEditorWhenOpenedAndAfterARefresh) {
    launch();
    load(zeros(3));
    HWND editor = open_editor(*this);
    EXPECT_EQ(GetForegroundWindow(), editor);
    app().keyboard(VK_RETURN);
    expect_pixel(*this, editor, high_trace(0, 0), red);
    editor_button_click(*this, editor, "Odśwież główny panel"); // the click takes the focus to the button
    app().keyboard(VK_RETURN);
    expect_pixel(*this, editor, high_trace(1, 0), red);
    editor_button_click(*this, editor, "Odśwież główny panel");
    EXPECT_EQ(app().listing().text, expected_listing({1, 1, 0}));
    exit_program();
}

// The pictures in the README: a waveform in the panel and in the editor.
std::string example(const char* name) {
    std::ifstream in(std::filesystem::path(bin_dir()) / L"examples" / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Editor, Screenshots) {
    launch();
    scratch().write("spi_frame.txt", example("spi_frame.txt"));
    scratch().write("binary_counter.txt", example("binary_counter.txt"));
    choose_device();
    app().click(load_file);
    app().file_dialog("Otwórz plik", scratch().path("binary_counter.txt"));
    app().wait_until([&] { return app().text(count_field) == "256"; }, "the counter");
    app().screenshot("panel");
    app().click(load_file);
    app().file_dialog("Otwórz plik", scratch().path("spi_frame.txt"));
    app().wait_until([&] { return app().text(count_field) == "40"; }, "the frame");
    HWND editor = open_editor(*this);
    app().key(VK_RIGHT);
    app().key(VK_RIGHT);
    app().key(VK_DOWN);
    expect_pixel(*this, editor, on_client(60 + 25 * 2 + 12, 50), green);
    app().screenshot("editor", editor);
    exit_program();
}

} // namespace
} // namespace e2e
