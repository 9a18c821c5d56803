// The panel's three small dialogs: device selection with several chips, the
// manual port's boxes and the byte it writes, and how the info dialog closes.
#include "fixture.h"

#include <functional>

namespace e2e {
namespace {

using Dialogs = E2e;

// Three chips, listed in an order that is neither by serial nor by description, so a list that
// sorted or regrouped them would fail.
TEST_F(Dialogs, SelectionListsChipsInEnumerationOrder) {
    Config s;
    s.chips = {
        {"B2", "Second unit", "FT245R"}, {"A1", "First unit", "FT232R"}, {"C3", "Third unit", "FT232R"}};
    launch(s);
    app().click(select_device);
    HWND dlg = app().wait_dialog("Wybierz urządzenie - ");
    // The caption's count comes from the chips found, three here.
    EXPECT_EQ(caption(dlg), "Wybierz urządzenie - liczba wykrytych urządzeń: 3");
    EXPECT_EQ(app().list_items(dlg, 40000),
              (std::vector<std::string>{"SN: B2: Second unit", "SN: A1: First unit", "SN: C3: Third unit"}));
    // With no selection made, the first entry starts selected.
    EXPECT_EQ(app().list_selection(dlg, 40000), 0);
    DWORD_PTR r = 0;
    // LB_SETCURSEL sends no selection-change notification, so the check below holds only if the
    // dialog reads the selection when OK is handled.
    SendMessageTimeoutW(GetDlgItem(dlg, 40000), LB_SETCURSEL, 1, 0, SMTO_NORMAL, 10000, &r);
    app().click(dlg, IDOK);
    // Index 1 is the second listed chip, A1. A single entry also shows that opening the dialog
    // opened nothing before OK.
    EXPECT_EQ(logged("FT_Open"), std::vector<std::string>{"index=1 = 0"});
    exit_program();
}

TEST_F(Dialogs, SelectionClosesTheOpenChipAndOpensItAgain) {
    launch();
    choose_device();
    choose_device();
    std::vector<std::string> names;
    // Every logged call, in order, so the close of the first chip is seen to come before the
    // second enumeration.
    for (const auto& c : scratch().log())
        names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Open",
                                               "FT_SetBitMode", "FT_SetBaudRate", "FT_Close",
                                               "FT_CreateDeviceInfoList", "FT_GetDeviceInfoList", "FT_Open",
                                               "FT_SetBitMode", "FT_SetBaudRate"}));
    EXPECT_EQ(logged("FT_SetBaudRate").back(), "handle=2, baud=9600 = 0");
    exit_program();
}

struct Manual {
    const char* name;
    std::vector<int> clicks; // in the dialog, before "Zatwierdź" or "Wyjście"
    int last;                // IDOK "Zatwierdź" or IDCANCEL "Wyjście"
    // Only the FT_Write entries logged after the dialog was opened.
    std::vector<std::string> writes;
};
void PrintTo(const Manual& c, std::ostream* os) {
    *os << c.name;
}

// only_d3 first clears all boxes, then ticks box 50003 alone, so bit 3 gives 08. as_read shows
// that unchanged boxes write back the byte read, A5. all_low_then_exit shows that the exit button
// writes nothing.
const Manual manuals[] = {
    {"all_high", {40000}, IDOK, {"handle=2, n=1, data=FF = 0"}},
    {"all_low", {40001}, IDOK, {"handle=2, n=1, data=00 = 0"}},
    {"all_low_then_exit", {40001}, IDCANCEL, {}},
    {"only_d3", {40001, 50003}, IDOK, {"handle=2, n=1, data=08 = 0"}},
    {"as_read", {}, IDOK, {"handle=2, n=1, data=A5 = 0"}},
};

class DialogsManual : public E2e, public ::testing::WithParamInterface<Manual> {};

TEST_P(DialogsManual, BoxesAndByteWritten) {
    launch();
    ready({0xA5});
    app().click(step); // the pins now read 0xA5
    // Writes made before the dialog opened are counted so they can be skipped below.
    size_t before = scratch().calls("FT_Write").size();
    app().click(manual_port);
    HWND dlg = app().wait_dialog("Ręczne sterowanie portem wyjściowym");
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(app().checked(dlg, 50000 + k), ((0xA5 >> k) & 1) != 0) << "D" << k;
    for (int id : GetParam().clicks)
        app().click(dlg, id);
    app().click(dlg, GetParam().last);
    auto w = logged("FT_Write");
    EXPECT_EQ(std::vector<std::string>(w.begin() + before, w.end()), GetParam().writes);
    EXPECT_EQ(IsWindow(dlg) != 0, GetParam().last == IDOK); // "Zatwierdź" keeps it open
    // Closed here so exit_program finds no dialog open.
    if (IsWindow(dlg)) app().click(dlg, IDCANCEL);
    exit_program();
}

INSTANTIATE_TEST_SUITE_P(Port, DialogsManual, ::testing::ValuesIn(manuals),
                         [](const auto& info) { return std::string(info.param.name); });

struct InfoClose {
    const char* name;
    std::function<void(HWND)> how;
    bool closes;
};
void PrintTo(const InfoClose& c, std::ostream* os) {
    *os << c.name;
}

void key(HWND w, WPARAM vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    PostMessageW(w, WM_KEYUP, vk, 0);
}

// Button 1 and Enter close the info dialog; Escape and the system close command leave it open.
const InfoClose info_closes[] = {
    {"zamknij", [](HWND d) { PostMessageW(GetDlgItem(d, 1), BM_CLICK, 0, 0); }, true},
    {"enter", [](HWND d) { key(d, VK_RETURN); }, true},
    {"escape", [](HWND d) { key(d, VK_ESCAPE); }, false},
    {"close_box", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
};

class DialogsInfo : public E2e, public ::testing::WithParamInterface<InfoClose> {};

TEST_P(DialogsInfo, OnlyZamknijAndEnterClose) {
    launch();
    load({1});
    app().click(info_button);
    HWND dlg = app().wait_dialog("INFO");
    GetParam().how(dlg);
    // Posted clicks on the panel are handled after what was posted before them,
    // and after what that posted in turn.
    PostMessageW(GetDlgItem(app().panel(), hex_mode), BM_CLICK, 0, 0);
    // Once this listing shows, the posted close attempt and what it posted have been handled.
    app().wait_until([&] { return app().listing().text == expected_listing({1}, 10); }, "the first mark");
    PostMessageW(GetDlgItem(app().panel(), binary_mode), BM_CLICK, 0, 0);
    app().wait_until([&] { return app().listing().text == expected_listing({1}, 16); }, "the second mark");
    // Checked only after both marks, so a late close would still be seen.
    EXPECT_EQ(IsWindow(dlg) == 0, GetParam().closes);
    if (IsWindow(dlg)) app().click(dlg, 1);
    exit_program();
}

INSTANTIATE_TEST_SUITE_P(Info, DialogsInfo, ::testing::ValuesIn(info_closes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
