// Every row of the panel's command table: the control, what it does, seen from
// outside (windows, texts, listing, and what reached the virtual chip).
#include "fixture.h"

#include <functional>
#include <regex>

namespace e2e {
namespace {

// Shared samples for the scenarios. Negating them gives 255 minus each value: 245, 84, 0.
const std::vector<int> three = {10, 171, 255};

// One named scenario, run on a freshly launched program.
struct Command {
    const char* name;
    std::function<void(E2e&)> run; // reaches the state, clicks, checks
};
// Makes gtest print a scenario by its name.
void PrintTo(const Command& c, std::ostream* os) {
    *os << c.name;
}

void expect_selected_line(E2e& t, int line, int mode = 11) {
    Listing l = t.app().listing();
    EXPECT_EQ(l.sel_start, line * mode);
    EXPECT_EQ(l.sel_end, line * mode + mode - 1);
}

// Each name ends with the control's command id; the last two cover refresh and ids missing from
// the table.
const Command commands[] = {
    {"exit_2",
     [](E2e& t) {
         t.choose_device();
         t.exit_program();
         auto log = t.scratch().log();
         ASSERT_FALSE(log.empty());
         // The last logged chip call must be FT_Close.
         EXPECT_EQ(log.back().name, "FT_Close"); // the open chip is closed on the way out
     }},
    {"select_device_40000",
     [](E2e& t) {
         t.app().click(select_device);
         // The dialog is found by the start of its caption, because the rest holds the chip count.
         HWND dlg = t.app().wait_dialog("Wybierz urządzenie - ");
         EXPECT_EQ(caption(dlg), "Wybierz urządzenie - liczba wykrytych urządzeń: 1");
         EXPECT_EQ(t.app().list_items(dlg, 40000), std::vector<std::string>{"SN: VK000001: FT232R USB UART"});
         EXPECT_EQ(t.app().list_selection(dlg, 40000), 0);
         t.app().click(dlg, IDOK);
         EXPECT_FALSE(IsWindow(dlg));
         EXPECT_TRUE(t.app().enabled(manual_port));
         // Confirming the dialog opens index 0, sets mask 0xFF in mode 1 and sets 9600 baud, each
         // returning 0.
         EXPECT_EQ(t.logged("FT_Open"), std::vector<std::string>{"index=0 = 0"});
         EXPECT_EQ(t.logged("FT_SetBitMode"), std::vector<std::string>{"handle=1, mask=0xFF, mode=1 = 0"});
         EXPECT_EQ(t.logged("FT_SetBaudRate"), std::vector<std::string>{"handle=1, baud=9600 = 0"});
         t.exit_program();
     }},
    {"load_40001",
     [](E2e& t) {
         t.load(three);
         Listing l = t.app().listing();
         EXPECT_EQ(l.text, expected_listing(three));
         EXPECT_EQ(l.first_visible, 0);
         expect_selected_line(t, 0);
         EXPECT_EQ(t.app().text(count_field), "3");
         // Three samples at the 900 Hz the frequency field shows after a refresh take 3 / 900 s =
         // 3.333 ms.
         EXPECT_EQ(t.app().text(estimate_field), "3.333 ms");
         t.exit_program();
     }},
    {"manual_port_40002",
     [](E2e& t) {
         t.choose_device();
         t.app().click(manual_port);
         HWND dlg = t.app().wait_dialog("Ręczne sterowanie portem wyjściowym");
         EXPECT_EQ(caption(dlg), "Ręczne sterowanie portem wyjściowym");
         // Opening the dialog reads the port once.
         EXPECT_EQ(t.logged("FT_Read"), std::vector<std::string>{"handle=2, n=1 = 0"});
         t.app().click(dlg, IDCANCEL);
         EXPECT_FALSE(IsWindow(dlg));
         t.exit_program();
     }},
    {"step_40003",
     [](E2e& t) {
         t.ready(three);
         t.app().click(step);
         // After the step, two rate settings at 9600 appear in the log.
         EXPECT_EQ(t.logged("FT_SetBaudRate"),
                   (std::vector<std::string>{"handle=1, baud=9600 = 0", "handle=1, baud=9600 = 0"}));
         // The step writes one byte: sample 0, which is 10 (0A).
         EXPECT_EQ(t.logged("FT_Write"), std::vector<std::string>{"handle=1, n=1, data=0A = 0"});
         // The step moves the selection to the next line.
         expect_selected_line(t, 1);
         t.exit_program();
     }},
    {"hex_40005",
     [](E2e& t) {
         t.load(three);
         t.app().click(hex_mode);
         EXPECT_EQ(t.app().listing().text, expected_listing(three, 10));
         expect_selected_line(t, 0, 10);
         t.app().screenshot("panel-hex");
         t.exit_program();
     }},
    {"decimal_40006",
     [](E2e& t) {
         t.load(three);
         t.app().click(binary_mode);
         t.app().click(decimal_mode);
         EXPECT_EQ(t.app().listing().text, expected_listing(three, 11));
         expect_selected_line(t, 0, 11);
         t.exit_program();
     }},
    {"binary_40007",
     [](E2e& t) {
         t.load(three);
         t.app().click(binary_mode);
         EXPECT_EQ(t.app().listing().text, expected_listing(three, 16));
         expect_selected_line(t, 0, 16);
         t.exit_program();
     }},
    {"to_start_40008",
     [](E2e& t) {
         t.ready(three);
         t.app().click(step);
         t.app().click(step);
         expect_selected_line(t, 2);
         t.app().click(to_start);
         expect_selected_line(t, 0);
         EXPECT_EQ(t.scratch().calls("FT_Write").size(), 2u); // no output of its own
         t.exit_program();
     }},
    {"start_40009",
     [](E2e& t) {
         t.ready(three);
         t.app().click(loop_box);
         t.app().click(start);
         EXPECT_TRUE(t.app().enabled(stop));
         EXPECT_FALSE(t.app().enabled(start));
         // Starting sets the rate again before the first tick.
         EXPECT_EQ(t.logged("FT_SetBaudRate").back(), "handle=1, baud=9600 = 0");
         // The first step comes one period (500 ms) later; it writes sample 0.
         t.app().wait_until([&] { return !t.scratch().calls("FT_Write").empty(); }, "the first tick");
         EXPECT_EQ(t.scratch().calls("FT_Write").front().data, std::vector<uint8_t>{10});
         t.exit_program();
     }},
    {"stop_40010",
     [](E2e& t) {
         t.ready(three);
         t.app().click(loop_box);
         t.app().click(start);
         // At least four writes make sure the loop has wrapped past the last sample.
         t.app().wait_until([&] { return t.scratch().calls("FT_Write").size() >= 4; }, "four ticks");
         t.app().click(stop);
         EXPECT_TRUE(t.app().enabled(start));
         EXPECT_FALSE(t.app().enabled(stop));
         // The listing is rebuilt with the next sample's line highlighted.
         size_t writes = t.scratch().calls("FT_Write").size();
         EXPECT_EQ(t.app().listing().text, expected_listing(three));
         expect_selected_line(t, static_cast<int>(writes % 3));
         t.exit_program();
     }},
    {"period_40012",
     [](E2e& t) {
         t.app().type(period_field, "20");
         t.app().click(period_set);
         EXPECT_FALSE(t.app().has_box());
         EXPECT_EQ(t.app().text(period_field), "20");
         t.exit_program();
     }},
    {"frequency_40014",
     [](E2e& t) {
         t.ready(three);
         t.app().click(burst);
         // A measurement must exist first, so that the check further down can see it cleared.
         EXPECT_NE(t.app().text(measured_field), "");
         t.app().type(frequency_field, "1000000");
         t.app().click(frequency_set);
         EXPECT_FALSE(t.app().has_box());
         EXPECT_EQ(t.app().text(frequency_field), "1000000");
         EXPECT_EQ(t.app().text(achieved_field), "1000000.00000");
         // Three samples at 1 MHz take 3.000 us.
         EXPECT_EQ(t.app().text(estimate_field), "3.000 us");
         EXPECT_EQ(t.app().text(measured_field), ""); // the last measurement is stale now
         t.exit_program();
     }},
    {"burst_40019",
     [](E2e& t) {
         t.ready(three);
         t.app().click(step); // the burst starts over from the first sample
         t.app().type(frequency_field, "1000000");
         t.app().click(frequency_set);
         t.app().click(burst);
         // 222222 × 4.5 ≈ 1 MHz, the frequency that was set.
         EXPECT_EQ(t.logged("FT_SetBaudRate").back(), "handle=1, baud=222222 = 0");
         EXPECT_EQ(t.logged("FT_Write").back(), "handle=1, n=3, data=0A AB FF = 0");
         EXPECT_TRUE(std::regex_match(t.app().text(measured_field), std::regex(R"(\d+\.\d{3} (us|ms|s))")))
             << t.app().text(measured_field);
         expect_selected_line(t, 0);
         auto pins = t.scratch().pins();
         ASSERT_GE(pins.size(), 3u);
         // The last three pin changes are the three samples, in order.
         EXPECT_EQ(pins[pins.size() - 3].value, 10);
         EXPECT_EQ(pins[pins.size() - 2].value, 171);
         EXPECT_EQ(pins[pins.size() - 1].value, 255);
         t.app().screenshot("panel-after-burst");
         t.exit_program();
     }},
    {"negate_40022",
     [](E2e& t) {
         t.load(three);
         t.app().click(negate_box);
         EXPECT_EQ(t.app().listing().text, expected_listing({245, 84, 0}));
         EXPECT_TRUE(t.app().checked(negate_box));
         t.app().click(negate_box);
         EXPECT_EQ(t.app().listing().text, expected_listing(three));
         EXPECT_FALSE(t.app().checked(negate_box));
         t.exit_program();
     }},
    {"editor_40023",
     [](E2e& t) {
         t.app().click(editor_button);
         HWND editor = t.app().wait_window([](HWND w) { return caption(w) == "Edytor graficzny"; }, "editor");
         EXPECT_TRUE(IsWindowVisible(editor));
         t.exit_program();
     }},
    {"save_40024",
     [](E2e& t) {
         t.load(three);
         t.app().click(save_file);
         t.app().file_dialog("Zapisz plik", t.scratch().path("out.txt"));
         EXPECT_FALSE(t.app().has_box());
         // Values are separated by CRLF, with no line break after the last one.
         EXPECT_EQ(t.scratch().read("out.txt"), "10\r\n171\r\n255");
         t.exit_program();
     }},
    {"info_40025",
     [](E2e& t) {
         t.app().click(info_button);
         HWND dlg = t.app().wait_dialog("INFO");
         auto controls = t.app().controls(dlg);
         ASSERT_EQ(controls.size(), 2u);
         std::vector<std::string> lines;
         std::string text = controls[0].second;
         // Splits on LF and drops a trailing CR. The text after the last LF counts as a line even
         // when it is empty.
         for (size_t at = 0;;) {
             size_t lf = text.find('\n', at);
             std::string line = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
             if (!line.empty() && line.back() == '\r') line.pop_back();
             lines.push_back(line);
             if (lf == std::string::npos) break;
             at = lf + 1;
         }
         // At least seven lines: the five leading ones and the last two are compared.
         ASSERT_GE(lines.size(), 7u);
         EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
                   (std::vector<std::string>{"Generator przebiegów cyfrowych", "na bazie FTDI",
                                             "(Velkaro v1.0  - 20141222", "", ""}));
         EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                   (std::vector<std::string>{"Velkaro", "Projekt otwarty"}));
         // The second control has id 1 and the text "Zamknij".
         EXPECT_EQ(controls[1], (std::pair<int, std::string>{1, "Zamknij"}));
         t.app().click(dlg, 1);
         EXPECT_FALSE(IsWindow(dlg));
         t.exit_program();
     }},
    {"refresh_replaces_an_unconfirmed_frequency",
     [](E2e& t) {
         t.load(three);
         t.app().type(frequency_field, "12345");
         t.choose_device(); // the selection dialog refreshes the panel
         // The typed 12345 was never confirmed, so the refresh puts 900 back.
         EXPECT_EQ(t.app().text(frequency_field), "900");
         EXPECT_EQ(t.app().text(achieved_field), "900.00000");
         t.exit_program();
     }},
    {"unknown_id_does_nothing",
     [](E2e& t) {
         t.load(three);
         // Neither 40026 nor 1 is in the command table.
         PostMessageW(t.app().panel(), WM_COMMAND, 40026, 0);
         PostMessageW(t.app().panel(), WM_COMMAND, 1, 0);
         // Posted messages are handled in order: once the hex click shows, the two above are done.
         PostMessageW(GetDlgItem(t.app().panel(), hex_mode), BM_CLICK, 0, 0);
         t.app().wait_until([&] { return t.app().listing().text == expected_listing(three, 10); },
                            "hex listing");
         // An unknown id shows no message box and does not end the program.
         EXPECT_FALSE(t.app().has_box());
         EXPECT_TRUE(t.app().running());
         t.exit_program();
     }},
};

class Commands : public E2e, public ::testing::WithParamInterface<Command> {};

// Every scenario starts from a newly launched program.
TEST_P(Commands, Run) {
    launch();
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Panel, Commands, ::testing::ValuesIn(commands),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
