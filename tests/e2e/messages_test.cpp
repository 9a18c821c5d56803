// Every message of the panel and of its three dialogs: what brings it up, its
// exact text, its owner, and whether the program goes on or ends afterwards.
#include "fixture.h"

#include <functional>

namespace e2e {
namespace {

// In hex these are 0A, AB and FF; step_write expects the 0A of the first sample in the log.
const std::vector<int> three = {10, 171, 255};

// A setup whose faults entries are handed to the program's run through Config.
Config with_faults(std::vector<std::string> faults) {
    Config s;
    s.faults = std::move(faults);
    return s;
}

// A setup whose scratch folder lacks the library, which the panel reports as fatal.
Config without_library() {
    Config s;
    s.with_dll = false;
    return s;
}

// Selects a chip, then opens the selection dialog again and cancels it: the
// dialog closed the chip, the output controls stay enabled.
void cancel_reselection(E2e& t) {
    t.ready(three);
    t.app().click(select_device);
    t.app().click(t.app().wait_dialog("Wybierz urządzenie - "), IDCANCEL);
}

// Nothing was sent to the chip after it was closed.
void no_output_after_close(E2e& t) {
    // The log is walked in call order. FT_Close marks the chip closed and FT_Open clears the mark,
    // so writes after a reopen are allowed. Any FT_Write or FT_SetBaudRate while the chip is
    // closed fails the check.
    auto log = t.scratch().log();
    bool closed = false;
    for (const auto& c : log) {
        if (c.name == "FT_Close") closed = true;
        if (c.name == "FT_Open") closed = false;
        if (closed) {
            EXPECT_TRUE(c.name != "FT_Write" && c.name != "FT_SetBaudRate") << c.name << " after FT_Close";
        }
    }
}

void type_frequency(E2e& t, const char* text) {
    // Data and a chip are prepared only once, so a second call in the same case sets the frequency
    // on the panel as it already is.
    if (t.app().text(count_field) == "0") t.ready(three); // "Ustaw" needs data and a chip
    t.app().type(frequency_field, text);
    t.app().click(frequency_set);
}

void type_period(E2e& t, const char* text) {
    t.app().type(period_field, text);
    t.app().click(period_set);
}

// Unlike E2e::load, this does not wait for the count, because the loads it serves are meant to be
// refused with a box.
void load_bytes(E2e& t, const std::string& bytes) {
    t.scratch().write("data.txt", bytes);
    t.app().click(load_file);
    t.app().file_dialog("Otwórz plik", t.scratch().path("data.txt"));
}

// One message case: a setup for launch, a cause that raises the box, the owner's caption prefix,
// the exact text, and whether the program must end once the box is closed. The after step runs
// only for non-fatal cases.
struct Message {
    const char* name;
    Config setup;
    std::function<void(E2e&)> cause;
    const char* owner; // the owner's caption begins with this
    const char* text;
    bool fatal;
    std::function<void(E2e&)> after = [](E2e&) {};
};
void PrintTo(const Message& c, std::ostream* os) {
    *os << c.name;
}

const char* const panel = panel_caption;
// Only a prefix: the dialog's caption goes on after " - ", as the wait_dialog calls show.
const char* const selection = "Wybierz urządzenie";
const char* const manual = "Ręczne sterowanie portem wyjściowym";

const std::vector<Message> messages = {
    // The panel
    {"library_missing", without_library(), [](E2e&) {}, panel, "Nie można załadować biblioteki FTD2XX.dll",
     true},
    {"frequency_below_range",
     {},
     [](E2e& t) { type_frequency(t, "899"); },
     panel,
     "Częstotliwość próbkowania musi być z zakresu od 900 do 4500000",
     false,
     [](E2e& t) { EXPECT_EQ(t.app().text(frequency_field), "900"); }},
    {"frequency_above_range",
     {},
     [](E2e& t) {
         // A valid 1000000 is set first, so the refusal can be seen to restore the last accepted
         // value rather than 900.
         type_frequency(t, "1000000");
         type_frequency(t, "4500001");
     },
     panel,
     "Częstotliwość próbkowania musi być z zakresu od 900 do 4500000",
     false,
     [](E2e& t) {
         EXPECT_EQ(t.app().text(frequency_field), "1000000");
         // Switching the mode and opening the editor refresh the panel; neither may show the
         // refusal a second time.
         t.app().click(decimal_mode); // no later refresh reports it again
         t.app().click(editor_button);
         EXPECT_FALSE(t.app().has_box());
     }},
    {"frequency_not_a_number",
     {},
     [](E2e& t) { type_frequency(t, "abc"); },
     panel,
     "Częstotliwość próbkowania musi być z zakresu od 900 do 4500000",
     false,
     [](E2e& t) { EXPECT_EQ(t.app().text(frequency_field), "900"); }},
    {"period_too_short",
     {},
     [](E2e& t) { type_period(t, "19"); },
     panel,
     "Minimalny okres próbkowania wynosi 20 ms",
     false,
     [](E2e& t) { EXPECT_EQ(t.app().text(period_field), "500"); }},
    {"period_not_a_number",
     {},
     [](E2e& t) { type_period(t, "x"); },
     panel,
     "Minimalny okres próbkowania wynosi 20 ms",
     false,
     [](E2e& t) { EXPECT_EQ(t.app().text(period_field), "500"); }},
    {"file_too_long",
     {},
     [](E2e& t) {
         // Three samples are loaded first, so the refused 2001-sample file can be seen to leave
         // them in place.
         t.load(three);
         load_bytes(t, sample_file(std::vector<int>(2001, 7)));
     },
     panel,
     "Plik zawiera więcej niż 2000 próbek",
     false,
     [](E2e& t) {
         EXPECT_EQ(t.app().text(count_field), "3");
         EXPECT_EQ(t.app().listing().text, expected_listing(three));
     }},
    {"file_cannot_be_opened",
     {},
     [](E2e& t) {
         t.scratch().write("locked.txt", "1\r\n2");
         // Share mode 0 opens the file exclusively, so the program's own open of it fails.
         HANDLE h = CreateFileW(t.scratch().path("locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
         t.app().click(load_file);
         t.app().file_dialog("Otwórz plik", t.scratch().path("locked.txt"));
         // The handle is kept until the box is up, so the failure happened while the file was
         // locked.
         t.app().wait_box();
         CloseHandle(h);
     },
     panel,
     "Błąd otwarcia pliku",
     false,
     [](E2e& t) { EXPECT_EQ(t.app().text(count_field), "0"); }},
    {"device_not_open_step",
     {},
     [](E2e& t) {
         cancel_reselection(t);
         t.app().click(step);
     },
     panel,
     "Urządzenie nie jest otwarte - wybierz urządzenie",
     false,
     no_output_after_close},
    {"device_not_open_start",
     {},
     [](E2e& t) {
         cancel_reselection(t);
         t.app().click(start);
     },
     panel,
     "Urządzenie nie jest otwarte - wybierz urządzenie",
     false,
     [](E2e& t) {
         no_output_after_close(t);
         // The refusal does not disable Start, as cancel_reselection's comment says of the output
         // controls.
         EXPECT_TRUE(t.app().enabled(start));
     }},
    {"device_not_open_burst",
     {},
     [](E2e& t) {
         cancel_reselection(t);
         t.app().click(burst);
     },
     panel,
     "Urządzenie nie jest otwarte - wybierz urządzenie",
     false,
     no_output_after_close},
    {"baud_rate_on_step", with_faults({"FT_SetBaudRate = 2 7"}),
     [](E2e& t) {
         t.ready(three);
         t.app().click(step);
     },
     panel, "Błąd ustawienia prędkości transmisji", true},
    {"baud_rate_on_start", with_faults({"FT_SetBaudRate = 2 7"}),
     [](E2e& t) {
         t.ready(three);
         t.app().click(start);
     },
     panel, "Błąd ustawienia prędkości transmisji", true},
    {"baud_rate_on_burst", with_faults({"FT_SetBaudRate = 2 7"}),
     [](E2e& t) {
         t.ready(three);
         t.app().click(burst);
     },
     panel, "Błąd ustawienia prędkości transmisji", true},
    {"burst_write", with_faults({"FT_Write = 1 4"}),
     [](E2e& t) {
         t.ready(three);
         t.app().click(burst);
         // The box is waited for inside the cause so the panel can be inspected before the box is
         // closed.
         t.app().wait_box();
         // Shown before the message: the measurement and the refreshed panel.
         EXPECT_NE(t.app().text(measured_field), "");
         EXPECT_TRUE(t.app().enabled(burst));
     },
     panel, "Błąd zapisu danej do urządzenia", true},
    {"step_write", with_faults({"FT_Write = 1 4"}),
     [](E2e& t) {
         t.ready(three);
         t.app().click(step);
     },
     panel, "Błąd zapisu danej do urządzenia", false,
     [](E2e& t) {
         // The highlight is still on the first line after the failed write, so the next step
         // repeats the first sample. The log shows byte 0A twice, first with status 4 and then
         // with 0.
         EXPECT_EQ(t.app().listing().sel_start, 0);
         t.app().click(step); // the same sample again
         EXPECT_EQ(t.logged("FT_Write"),
                   (std::vector<std::string>{"handle=1, n=1, data=0A = 4", "handle=1, n=1, data=0A = 0"}));
     }},
    // The device selection dialog
    {"detection_failed", with_faults({"FT_CreateDeviceInfoList = 1 4"}),
     [](E2e& t) { t.app().click(select_device); }, selection,
     "Błąd w procedurze wykrycia podłączonych urządzeń", false,
     [](E2e& t) { EXPECT_FALSE(t.app().enabled(manual_port)); }},
    {"no_chip",
     [] {
         // Built inline because this case needs a faults entry that with_faults is not used for.
         Config s;
         s.faults = {"unplug_after_writes = 1"};
         return s;
     }(),
     [](E2e& t) {
         t.ready(three);
         t.app().click(step); // the one write; the chip is gone afterwards
         t.app().click(select_device);
     },
     selection, "Nie wykryto FT232RL lub FT245RL", false,
     [](E2e& t) {
         // The detection is the last logged call, so no open was attempted after it found no chip.
         EXPECT_EQ(t.scratch().log().back().name, "FT_CreateDeviceInfoList");
         EXPECT_EQ(t.scratch().calls("FT_Close").size(), 1u); // closed when the dialog opened
     }},
    {"device_list_failed", with_faults({"FT_GetDeviceInfoList = 1 4"}),
     [](E2e& t) { t.app().click(select_device); }, selection,
     "Błąd w procedurze pobierania numeru seryjnego urządzenia", false},
    {"open_failed_dialog_stays", with_faults({"FT_Open = 1 2"}),
     [](E2e& t) {
         t.app().click(select_device);
         t.app().click(t.app().wait_dialog("Wybierz urządzenie - "), IDOK);
     },
     selection, "Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone", false,
     [](E2e& t) {
         // The dialog is still open after the failed open, and the chip is not counted as chosen.
         HWND dlg = t.app().wait_dialog("Wybierz urządzenie - ");
         EXPECT_FALSE(t.app().enabled(manual_port));
         t.app().click(dlg, IDOK); // the second try opens it
         // A successful open closes the dialog.
         EXPECT_FALSE(IsWindow(dlg));
         EXPECT_TRUE(t.app().enabled(manual_port));
     }},
    // The manual port dialog
    {"manual_open_failed", with_faults({"FT_Open = 2 2"}),
     [](E2e& t) {
         // The manual port button is enabled only with a chip chosen, so a device is chosen first.
         t.choose_device();
         t.app().click(manual_port);
     },
     manual, "Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone", false},
    {"manual_read_failed", with_faults({"FT_Read = 1 4"}),
     [](E2e& t) {
         t.choose_device();
         t.app().click(manual_port);
     },
     manual, "Błąd odczytu danej z urządzenia", false},
    {"manual_write_failed_dialog_stays", with_faults({"FT_Write = 1 4"}),
     [](E2e& t) {
         t.choose_device();
         t.app().click(manual_port);
         HWND dlg = t.app().wait_dialog(manual);
         t.app().click(dlg, 40000);
         t.app().click(dlg, IDOK);
     },
     manual, "Błąd zapisu danej do urządzenia", false,
     [](E2e& t) {
         HWND dlg = t.app().wait_dialog(manual);
         t.app().click(dlg, IDOK); // writes again
         EXPECT_EQ(t.logged("FT_Write"),
                   (std::vector<std::string>{"handle=2, n=1, data=FF = 4", "handle=2, n=1, data=FF = 0"}));
         // The dialog is closed before exit_program presses the panel's exit button.
         t.app().click(dlg, IDCANCEL);
     }},
};

class Messages : public E2e, public ::testing::WithParamInterface<Message> {};

// Each case launches with its setup, runs its cause, and checks the box's caption, text and owner
// before closing it. Fatal cases must then see the program end; the others must leave it running
// with no further box, then run their after step and exit.
TEST_P(Messages, ShownThenHandled) {
    const Message& m = GetParam();
    launch(m.setup);
    m.cause(*this);
    Box b = app().wait_box();
    EXPECT_EQ(b.caption, "Błąd");
    EXPECT_EQ(b.text, m.text);
    // rfind with position 0 is a starts-with test of the owner's caption; the actual caption is
    // streamed on failure.
    EXPECT_EQ(caption(b.owner).rfind(m.owner, 0), 0u) << caption(b.owner);
    app().close_box(b);
    // expect_ended has already seen the program exit, so a fatal case stops here without pressing
    // exit.
    if (m.fatal) {
        expect_ended();
        return;
    }
    EXPECT_TRUE(app().running());
    EXPECT_FALSE(app().has_box());
    m.after(*this);
    exit_program();
}

INSTANTIATE_TEST_SUITE_P(Panel, Messages, ::testing::ValuesIn(messages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
