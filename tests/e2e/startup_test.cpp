// The panel as it comes up: every control's id, text and order, the first
// values, the enabling, and the calibration factor read from Velkaro.ini.
#include "fixture.h"

namespace e2e {
namespace {

using Startup = E2e;

TEST_F(Startup, ControlsTextsAndOrderAsTheTemplate) {
    launch();
    // The panel's controls in the order app().controls returns them, as id and text pairs; static
    // labels have id 0.
    const std::vector<std::pair<int, std::string>> expected = {
        {40022, "Negacja bitów"},
        {0, "Ustawiona częstotliwość próbkowania w Hz:"},
        {0, "Liczba próbek przebiegu:"},
        {0, "Szacunkowa długość przebiegu:"},
        {0, "Zmierzona długość przebiegu:"},
        {40013, "Pętla"},
        {40012, "Ustaw"},
        {40009, "Start"},
        {0, "Okres próbkowania w ms (od 20ms)"},
        {40011, "500"},
        {40015, "900.00000"},
        {40016, "0"},
        {40018, "0.000 us"},
        {40020, ""},
        {40014, "Ustaw"},
        {40019, "Generuj"},
        {40021, "Zadana częstotliwość próbkowania w Hz (od 900 do 4500000)"},
        {40017, "900"},
        {0, "Wyświetlanie danych"},
        {0, "Praca krokowa i automatyczna"},
        {40006, "Dziesiętnie"},
        {40005, "Szesnastkowo"},
        {40007, "Binarnie"},
        {40008, "Na początek"},
        {40003, "Krok"},
        {0, "Przebieg szybkozmienny"},
        {40010, "Stop"},
        {40001, "Odczytaj dane z pliku"},
        {40024, "Zapisz dane do pliku"},
        {40023, "Edytor graficzny"},
        {40025, "INFO"},
        {40002, "Ręczne sterowanie portem wyjściowym "},
        {40000, "Wybierz urządzenie"},
        {2, "Wyjście"},
        {40004, ""},
    };
    EXPECT_EQ(app().controls(app().panel()), expected);
    // Of the controls governed by the enable rules, only the editor is available with no data and
    // no chip.
    EXPECT_EQ(enabled_rule_controls(), std::set<int>{editor_button});
    EXPECT_FALSE(app().enabled(manual_port));
    // These controls do not depend on data or a chip; the streamed id names the one that failed.
    for (int always : {select_device, load_file, hex_mode, decimal_mode, binary_mode, period_field,
                       period_set, frequency_field, info_button, exit_button})
        EXPECT_TRUE(app().enabled(always)) << always;
    Listing l = app().listing();
    // The empty listing starts with an empty selection at 0.
    EXPECT_EQ(l.sel_start, 0);
    EXPECT_EQ(l.sel_end, 0);
    app().screenshot("panel-start");
    EXPECT_EQ(processes_running(scratch().path("velkaro.exe")), 1); // the instrument sees a live one
    exit_program();
}

// One calibration case: the Velkaro.ini text (nullptr means no file), the expected message or
// nullptr, and the range suffix, frequency field and achieved field the panel must show.
struct Calibration {
    const char* name;
    const char* ini; // nullptr: no Velkaro.ini at all
    const char* message;
    const char* range;
    const char* frequency;
    const char* achieved;
};
void PrintTo(const Calibration& c, std::ostream* os) {
    *os << c.name;
}

// The expected ranges are the factor times 200 and times 1000000: 4.5 gives 900 to 4500000. "4,5"
// expects 800 to 4000000, the range of a factor of 4. For 4.1, both bounds sit one below 820 and
// 4100000. Zero, negative and non-numeric factors expect a message and the 4.5 values.
const Calibration calibrations[] = {
    {"default", "[parameters]\r\nwsp_kal=4.5\r\n", nullptr, "(od 900 do 4500000)", "900", "900.00000"},
    {"no_file", nullptr, nullptr, "(od 900 do 4500000)", "900", "900.00000"},
    {"no_key", "[parameters]\r\nother=1\r\n", nullptr, "(od 900 do 4500000)", "900", "900.00000"},
    {"decimal_comma", "[parameters]\r\nwsp_kal=4,5\r\n", nullptr, "(od 800 do 4000000)", "800", "800.00000"},
    {"case_and_blanks", "[PARAMETERS]\r\nWSP_KAL =  4.1  \r\n", nullptr, "(od 819 do 4099999)", "819",
     "815.90010"},
    {"zero", "[parameters]\r\nwsp_kal=0\r\n",
     "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: 0 - przyjęto 4.5", "(od 900 do 4500000)",
     "900", "900.00000"},
    {"negative", "[parameters]\r\nwsp_kal=-2\r\n",
     "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: -2 - przyjęto 4.5", "(od 900 do 4500000)",
     "900", "900.00000"},
    {"text", "[parameters]\r\nwsp_kal=abc\r\n",
     "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: abc - przyjęto 4.5", "(od 900 do 4500000)",
     "900", "900.00000"},
};

class StartupCalibration : public E2e, public ::testing::WithParamInterface<Calibration> {};

TEST_P(StartupCalibration, RangeAndMessage) {
    const Calibration& c = GetParam();
    Config s;
    // With no text, no Velkaro.ini is written, so the no_file case starts without one.
    s.write_velkaro_ini = c.ini != nullptr;
    if (c.ini) s.velkaro_ini = c.ini;
    launch(s);
    // The calibration message is answered first; only then is the panel waited for to become
    // visible.
    if (c.message) expect_error(c.message);
    app().wait_until([&] { return IsWindowVisible(app().panel()) != 0; }, "the panel");
    EXPECT_FALSE(app().has_box());
    // The range label carries the bounds the factor gives.
    EXPECT_EQ(app().text(range_label), std::string("Zadana częstotliwość próbkowania w Hz ") + c.range);
    EXPECT_EQ(app().text(frequency_field), c.frequency);
    EXPECT_EQ(app().text(achieved_field), c.achieved);
    exit_program();
}

INSTANTIATE_TEST_SUITE_P(Ini, StartupCalibration, ::testing::ValuesIn(calibrations),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
