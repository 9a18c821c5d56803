/*
 * Tests the rate arithmetic and the configuration reading behind it. init_rates sets the accepted
 * range and the starting frequency from a calibration factor. check_requested_frequency tests
 * czestotliwosc against f_min..f_max and restores the previous value on rejection. derive_rates
 * then turns the accepted frequency into a baud rate, a divisor in eighths, the achieved frequency
 * and the display texts, and the helpers below call the three in that order. Further tests cover
 * duration texts, the key reader, locale-free number parsing, the calibration fallback, the
 * configuration path limit and which panel controls are enabled in each state.
 */
#include "core/rate.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

// The state after start-up and the first refresh at a factor.
GeneratorState started(double factor) {
    GeneratorState s;
    init_rates(s, factor);
    EXPECT_FALSE(check_requested_frequency(s).rejected);
    derive_rates(s);
    return s;
}

// Sets a new requested frequency the way an edit does, expects it inside the range, and returns
// the texts that derive_rates builds from it.
RateTexts request(GeneratorState& s, uint32_t frequency) {
    s.czestotliwosc = frequency;
    EXPECT_FALSE(check_requested_frequency(s).rejected) << frequency;
    return derive_rates(s);
}

TEST(RateInit, DefaultFactorStartsAtLowestFrequency) {
    GeneratorState s;
    init_rates(s, 4.5);
    // 11 is the same value as display_decimal in the listing tests, so the listing starts in
    // decimal.
    EXPECT_EQ(s.tryb_wyswietlania_danych, 11);
    EXPECT_EQ(s.czestotliwosc, 900u);
    EXPECT_FALSE(check_requested_frequency(s).rejected);
    RateTexts t = derive_rates(s);
    // With factor 4.5 the range runs from 4.5 x 200 = 900 to 4.5 x 1000000 = 4500000, and the baud
    // rate is the frequency over the factor, 900 / 4.5 = 200.
    EXPECT_EQ(s.f_min, 900u);
    EXPECT_EQ(s.f_max, 4500000u);
    EXPECT_EQ(s.predkosc_transmisji_zadana, 900u);
    EXPECT_EQ(s.czestotliwosc, 900u);
    EXPECT_EQ(s.predkosc_transmisji_baud, 200u);
    EXPECT_EQ(s.predkosc_transmisji_ustawiona, 900.0);
    EXPECT_EQ(s.okres_probkowania, 500u);
    EXPECT_EQ(t.range_label, "Zadana częstotliwość próbkowania w Hz (od 900 do 4500000)");
    EXPECT_EQ(t.frequency, "900");
    EXPECT_EQ(t.sample_count, "0");
    // The achieved frequency is rebuilt from the rounded divisor: 3000000 x 8 / 120000 = 200 baud,
    // times 4.5 gives 900.
    EXPECT_EQ(t.achieved, "900.00000");
    // The estimate is the sample count over the achieved frequency, so with no samples it is zero.
    EXPECT_EQ(t.estimate, "0.000 us");
}

// The initial frequency is formed like f_min, so it is accepted at every
// factor of the valid range (4.3 x 200 is the case where a wider format differs).
TEST(RateInit, InitialFrequencyAcceptedAcrossFactors) {
    // The list includes both ends of the accepted factor range, 0.005 and 2147.483647.
    for (double factor : {0.005, 0.0051, 0.3, 4.1, 4.3, 4.5, 7.77, 1000.001, 2147.483647}) {
        GeneratorState s;
        init_rates(s, factor);
        EXPECT_FALSE(check_requested_frequency(s).rejected) << factor;
        EXPECT_EQ(s.czestotliwosc, s.f_min) << factor;
    }
    // Steps of 997 thousandths sweep the whole factor range; at every factor the starting
    // frequency must still give a baud rate of at least 1.
    for (int milli = 5; milli <= 2147483; milli += 997) {
        GeneratorState s;
        init_rates(s, milli / 1000.0);
        ASSERT_FALSE(check_requested_frequency(s).rejected) << milli;
        derive_rates(s);
        ASSERT_GT(s.predkosc_transmisji_baud, 0u) << milli;
    }
}

// One row: the factor and requested frequency going in, and the expected baud rate, divisor in
// eighths, achieved-frequency text and duration estimate for the row's sample count.
struct RateCase {
    double factor;
    uint32_t frequency;
    int32_t samples;
    uint32_t baud;
    uint32_t divisor;
    const char* achieved;
    const char* estimate;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.frequency << " Hz at " << c.factor << ", " << c.samples << " samples";
}

class RateCases : public testing::TestWithParam<RateCase> {};

TEST_P(RateCases, DerivesBaudDivisorAndTexts) {
    const RateCase& c = GetParam();
    // Starting at 900 Hz first makes every row a change of frequency from the start-up state
    // rather than a first setting.
    GeneratorState s = started(c.factor);
    s.liczba_danych = c.samples;
    RateTexts t = request(s, c.frequency);
    EXPECT_EQ(s.predkosc_transmisji_zadana, c.frequency);
    EXPECT_EQ(s.predkosc_transmisji_baud, c.baud);
    // The divisor is 3000000 / baud in eighths, rounded: 3000000 / 222222 = 13.50001, times 8
    // gives 108.
    EXPECT_EQ(divisor_eighths(s.predkosc_transmisji_baud), c.divisor);
    EXPECT_EQ(t.frequency, std::to_string(c.frequency));
    EXPECT_EQ(t.sample_count, std::to_string(c.samples));
    EXPECT_EQ(t.achieved, c.achieved);
    EXPECT_EQ(t.estimate, c.estimate);
}

// The 1100000 row shows the achieved frequency drifting from the request: 1100000 / 4.5 = 244444
// baud, 3000000 x 8 / 244444 = 98.2 rounds to 98, and 3000000 x 8 / 98 x 4.5 = 1102040.81633; 1000
// samples at that rate take 907.407 us.
INSTANTIATE_TEST_SUITE_P(
    Table, RateCases,
    testing::Values(RateCase{4.5, 900, 0, 200, 120000, "900.00000", "0.000 us"},
                    RateCase{4.5, 1000000, 100, 222222, 108, "1000000.00000", "100.000 us"},
                    // 3000000 / 384000 / 0.125 is exactly 62.5: the half rounds up.
                    RateCase{4.5, 1728000, 0, 384000, 63, "1714285.71429", "0.000 us"},
                    RateCase{4.5, 1100000, 1000, 244444, 98, "1102040.81633", "907.407 us"},
                    RateCase{4.5, 4500000, 0, 1000000, 24, "4500000.00000", "0.000 us"},
                    RateCase{4.5, 900, 2000, 200, 120000, "900.00000", "2.222 s"},
                    RateCase{4.5, 2000000, 2000, 444444, 54, "2000000.00000", "1.000 ms"},
                    // 4.1 x 200 is just below 820; the baud rate falls one below 200.
                    RateCase{4.1, 819, 0, 199, 120603, "815.90010", "0.000 us"}));

// Both bounds are the factor times 200 and times 1000000, cut to whole numbers: 4.1 x 1000000
// lands just under 4100000 and gives 4099999, and the largest factor gives 2147483647, the largest
// 32-bit signed value.
TEST(RateRange, FactorGivesRange) {
    struct {
        double factor;
        uint32_t f_min, f_max;
    } cases[] = {{4.5, 900, 4500000},
                 {4.1, 819, 4099999},
                 {4.0, 800, 4000000},
                 {0.005, 1, 5000},
                 {2147.483647, 429496, 2147483647}};
    for (auto& c : cases) {
        GeneratorState s = started(c.factor);
        EXPECT_EQ(s.f_min, c.f_min) << c.factor;
        EXPECT_EQ(s.f_max, c.f_max) << c.factor;
    }
}

// The range is closed: both ends are accepted.
TEST(RateRange, BoundsAreAccepted) {
    GeneratorState s = started(4.5);
    for (uint32_t f : {900u, 4500000u}) {
        s.czestotliwosc = f;
        EXPECT_FALSE(check_requested_frequency(s).rejected) << f;
    }
}

class RejectedFrequency : public testing::TestWithParam<uint32_t> {};

// A rejected frequency is undone before the caller shows the message, so a
// refresh nested in the message box (and every later one) reports nothing.
TEST_P(RejectedFrequency, ReportsOnceAndKeepsPrevious) {
    // A valid 1000000 is accepted first, so a rejection has a previous value other than the
    // start-up one to return to.
    GeneratorState s = started(4.5);
    request(s, 1000000);
    s.czestotliwosc = GetParam();
    FrequencyCheck check = check_requested_frequency(s);
    EXPECT_TRUE(check.rejected);
    EXPECT_EQ(check.rejected_value, GetParam());
    EXPECT_EQ(check.message, "Częstotliwość próbkowania musi być z zakresu od 900 do 4500000");
    // Both the edited value and the requested rate are back at 1000000, so the next derive_rates
    // works from it again and gives 222222 baud.
    EXPECT_EQ(s.czestotliwosc, 1000000u);
    EXPECT_EQ(s.predkosc_transmisji_zadana, 1000000u);
    RateTexts t = derive_rates(s);
    EXPECT_EQ(t.frequency, "1000000");
    EXPECT_EQ(s.predkosc_transmisji_baud, 222222u);
    // Once restored, the value passes the check, so a repeated check raises no second message.
    EXPECT_FALSE(check_requested_frequency(s).rejected);
}

// 0 is what a field that is not a number reads as.
INSTANTIATE_TEST_SUITE_P(Table, RejectedFrequency, testing::Values(899u, 4500001u, 0u, 4294967295u));

TEST(FormatDuration, UnitsAndThresholds) {
    struct {
        double us;
        const char* text;
    } cases[] = {{0.0, "0.000 us"},         {999.9996, "1000.000 us"},    {1000.0, "1.000 ms"},
                 {1234.5678, "1.235 ms"},   {999999.9999, "1000.000 ms"}, {1000000.0, "1.000 s"},
                 {2222222.2222, "2.222 s"}, {0.0004, "0.000 us"},         {12.3456, "12.346 us"}};
    for (auto& c : cases)
        EXPECT_EQ(format_duration(c.us), c.text) << c.us;
}

// 200 baud gives 3000000 / 200 = 15000, times 8 is 120000 eighths; 1000000 baud gives 3 x 8 = 24.
TEST(DivisorEighths, HalvesRoundAwayFromZero) {
    EXPECT_EQ(divisor_eighths(200), 120000u);
    EXPECT_EQ(divisor_eighths(384000), 63u);
    EXPECT_EQ(divisor_eighths(1000000), 24u);
    EXPECT_EQ(divisor_eighths(222222), 108u);
}

// The rows fix these rules: section and key names compare without case and with blanks trimmed, a
// leading UTF-8 byte order mark and CR LF ends are allowed, lines starting with a semicolon are
// skipped, the first matching key wins, surrounding double quotes are removed, the value runs from
// the first equals sign, and a key outside the section or under a later header is not found.
TEST(IniValue, ProfileRules) {
    struct {
        const char* text;
        const char* expected; // nullptr: not found
    } cases[] = {
        {"[parameters]\nwsp_kal=4.1\n", "4.1"},
        {"[Parameters]\r\nWSP_KAL=4.1\r\n", "4.1"},
        {"  [ parameters ]  \n  wsp_kal  =  \t 4.1 \t\r\n", "4.1"},
        {"[parameters]\nwsp_kal=4.1", "4.1"},
        {"\xEF\xBB\xBF[parameters]\nwsp_kal=3", "3"},
        {"[other]\nwsp_kal=1\n[parameters]\nwsp_kal=2\n", "2"},
        {"[parameters]\nother=1\n\n; wsp_kal=9\nwsp_kal=2\n", "2"},
        {"[parameters]\n;wsp_kal=9\n", nullptr},
        {"[parameters]\nwsp_kal=1\nwsp_kal=2\n", "1"},
        {"[parameters]\nwsp_kal 4.5\n", nullptr},
        {"[parameters]\nwsp_kal=\n", ""},
        {"[parameters]\nwsp_kal=4.5 ; note\n", "4.5 ; note"},
        {"[parameters]\nwsp_kal=\"4.5\"\n", "4.5"},
        {"[parameters]\nwsp_kal=a=b\n", "a=b"},
        {"wsp_kal=4.5\n", nullptr},
        {"[parameters]\n[other]\nwsp_kal=4.5\n", nullptr},
        {"[parametersx]\nwsp_kal=4.5\n", nullptr},
        {"[parameters]\nwsp_kalx=4.5\n", nullptr},
        {"", nullptr},
        {"[parameters]\nwsp_kal=0123456789012345678901234567890123456789012345678901234567890123456789",
         "012345678901234567890123456789012345678901234567890123456789012"},
    };
    // The last row shows a value longer than 63 characters cut to its first 63.
    for (auto& c : cases) {
        auto value = ini_value(c.text, "parameters", "wsp_kal");
        if (c.expected == nullptr)
            EXPECT_FALSE(value.has_value()) << c.text;
        else
            EXPECT_EQ(value.value_or("<missing>"), c.expected) << c.text;
    }
}

// Reading follows C atof with a period as the decimal point: leading blanks are skipped, reading
// stops at the first character that cannot continue the number (4,5 gives 4, 1e gives 1), text
// with no number gives 0, hexadecimal and infinity forms are read, overflow gives HUGE_VAL and
// underflow 0.
TEST(ParseDecimal, AtofInCLocale) {
    struct {
        const char* text;
        double value;
    } cases[] = {
        {"4.5", 4.5},     {"  \t4.5", 4.5}, {"4,5", 4.0},   {"abc", 0.0}, {"", 0.0},
        {"-1", -1.0},     {"+.5", 0.5},     {"5.", 5.0},    {".", 0.0},   {"-", 0.0},
        {"- 4", 0.0},     {"1e3", 1000.0},  {"1E-2", 0.01}, {"1e", 1.0},  {"1e+", 1.0},
        {"2e+x", 2.0},    {"4.5abc", 4.5},  {"0x4.8", 4.5}, {"0x", 0.0},  {"0xg", 0.0},
        {"0x1p4", 16.0},  {"1e-999", 0.0},  {"0.000", 0.0}, {"4.1", 4.1}, {"2147.483647", 2147.483647},
        {"0.005", 0.005}, {"007", 7.0},     {"1.5 2", 1.5},
    };
    for (auto& c : cases)
        EXPECT_EQ(parse_decimal_c_locale(c.text), c.value) << c.text;
    EXPECT_EQ(parse_decimal_c_locale("inf"), HUGE_VAL);
    EXPECT_EQ(parse_decimal_c_locale("-Infinity"), -HUGE_VAL);
    EXPECT_EQ(parse_decimal_c_locale("1e999"), HUGE_VAL);
    EXPECT_EQ(parse_decimal_c_locale(std::string(400, '9')), HUGE_VAL);
    EXPECT_EQ(parse_decimal_c_locale("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_TRUE(std::isnan(parse_decimal_c_locale("nan")));
}

// A process locale with a decimal comma must not change how the factor reads.
TEST(ParseDecimal, IgnoresProcessLocale) {
    // Several spellings are tried because locale names differ between C libraries and Windows; the
    // first one that installs and has a comma decimal point is used.
    const char* names[] = {"pl_PL.UTF-8", "pl_PL.utf8", "de_DE.UTF-8", "fr_FR.UTF-8", "Polish_Poland.1250",
                           "pl-PL",       "Polish",     "German",      "de-DE"};
    const char* found = nullptr;
    for (const char* name : names) {
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            found = name;
            break;
        }
    }
    if (!found) {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    // All results are taken while the comma locale is active, and the C locale is restored before
    // any check, so every later test runs under C again.
    double point = parse_decimal_c_locale("4.5");
    double comma = parse_decimal_c_locale("4,5");
    std::string duration = format_duration(1.5);
    Calibration c = calibration_from_config(std::string("[parameters]\nwsp_kal=4.1\n"));
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(point, 4.5) << found;
    EXPECT_EQ(comma, 4.0) << found;
    EXPECT_EQ(duration, "1.500 us") << found;
    EXPECT_EQ(c.factor, 4.1) << found;
}

// A missing file, an empty file or a section without the key gives the default 4.5 silently; a
// value reading as 0, negative, NaN, infinite or outside 0.005 to 2147.483647 also gives 4.5, with
// a message quoting the trimmed text as found. 4,5 reads as 4, which is in range and kept.
TEST(Calibration, FromConfig) {
    struct {
        const char* text; // nullptr: no file
        double factor;
        const char* message; // nullptr: none
    } cases[] = {
        {nullptr, 4.5, nullptr},
        {"", 4.5, nullptr},
        {"[parameters]\n", 4.5, nullptr},
        {"[parameters]\r\nwsp_kal=4.1\r\n", 4.1, nullptr},
        {"[PARAMETERS]\nWsp_Kal = 4,5\n", 4.0, nullptr},
        {"[parameters]\nwsp_kal=0.005\n", 0.005, nullptr},
        {"[parameters]\nwsp_kal=2147.483647\n", 2147.483647, nullptr},
        {"[parameters]\nwsp_kal=0\n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: 0 - przyjęto 4.5"},
        {"[parameters]\nwsp_kal= abc \n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: abc - przyjęto 4.5"},
        {"[parameters]\nwsp_kal=-4.5\n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: -4.5 - przyjęto 4.5"},
        {"[parameters]\nwsp_kal=0.0049\n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: 0.0049 - przyjęto 4.5"},
        {"[parameters]\nwsp_kal=2147.483648\n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: 2147.483648 - przyjęto 4.5"},
        {"[parameters]\nwsp_kal=nan\n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: nan - przyjęto 4.5"},
        {"[parameters]\nwsp_kal=inf\n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: inf - przyjęto 4.5"},
        {"[parameters]\nwsp_kal=\n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini:  - przyjęto 4.5"},
        {"[parameters]\nwsp_kal=%s%d\n", 4.5,
         "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: %s%d - przyjęto 4.5"},
    };
    for (auto& c : cases) {
        std::optional<std::string> text;
        // An empty optional stands for a missing file, unlike an empty string, which is a file
        // with no content.
        if (c.text) text = c.text;
        Calibration result = calibration_from_config(text);
        EXPECT_EQ(result.factor, c.factor) << (c.text ? c.text : "<no file>");
        if (c.message)
            EXPECT_EQ(result.error_message.value_or("<none>"), c.message);
        else
            EXPECT_FALSE(result.error_message.has_value()) << *result.error_message;
    }
}

// The file name is joined to the directory with a backslash, and a directory longer than 259 units
// gives no path: 3 + 256 = 259 passes, 260 fails.
TEST(ConfigFilePath, CurrentDirectoryUpTo259Characters) {
    EXPECT_EQ(config_file_path("C:\\work"), "C:\\work\\Velkaro.ini");
    std::string longest = "C:\\" + std::string(256, 'a');
    EXPECT_EQ(config_file_path(longest), longest + "\\Velkaro.ini");
    EXPECT_FALSE(config_file_path(longest + "a").has_value());
    // Characters, not UTF-8 bytes: 200 Polish letters are 400 bytes.
    std::string polish = "C:\\";
    for (int i = 0; i < 200; ++i)
        polish += "ł";
    EXPECT_EQ(config_file_path(polish), polish + "\\Velkaro.ini");
    // 3 + 56 + 200 = 259 characters, exactly at the limit, although the text is 459 bytes.
    std::string polish_longest = "C:\\" + std::string(56, 'a');
    for (int i = 0; i < 200; ++i)
        polish_longest += "ś";
    EXPECT_TRUE(config_file_path(polish_longest).has_value());
    EXPECT_FALSE(config_file_path(polish_longest + "ż").has_value());
    // Outside the basic plane a character is two units, as in Windows.
    std::string wide = "C:\\" + std::string(254, 'a') + "\xF0\x9F\x98\x80"; // 259 units
    EXPECT_TRUE(config_file_path(wide).has_value());
    EXPECT_FALSE(config_file_path(wide + "\xF0\x9F\x98\x80").has_value());
}

// Without a loaded file only the editor is on; with data but no open device only negacja, edytor
// and zapisz; while TimerOn is set, na_poczatek and stop are on but start, generuj, krok, petla
// and ustaw_czestotliwosc are off; during a burst only zapisz stays on; and a count of 0 turns
// zapisz off.
TEST(PanelEnabling, StatesOfThePanel) {
    struct {
        const char* name;
        int file, device, timer, burst, count;
        PanelEnabling expected; // na_poczatek start stop generuj krok petla negacja ustaw edytor zapisz
    } cases[] = {
        {"after start", 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"data, no device", 1, 0, 0, 0, 5, {0, 0, 0, 0, 0, 0, 1, 0, 1, 1}},
        {"data and device", 1, 1, 0, 0, 5, {1, 1, 0, 1, 1, 1, 1, 1, 1, 1}},
        {"stepping", 1, 1, 1, 0, 5, {1, 0, 1, 0, 0, 0, 1, 0, 1, 1}},
        {"burst", 1, 1, 0, 1, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"count set to 0", 1, 1, 0, 0, 0, {1, 1, 0, 1, 1, 1, 1, 1, 1, 0}},
    };
    for (auto& c : cases) {
        GeneratorState s;
        s.PlikZaladowany = c.file;
        s.UrzadzenieOtwarte = c.device;
        s.TimerOn = c.timer;
        s.generowanie = c.burst;
        s.liczba_danych = c.count;
        PanelEnabling e = panel_enabling(s);
        const PanelEnabling& x = c.expected;
        EXPECT_EQ(e.na_poczatek, x.na_poczatek) << c.name;
        EXPECT_EQ(e.start, x.start) << c.name;
        EXPECT_EQ(e.stop, x.stop) << c.name;
        EXPECT_EQ(e.generuj, x.generuj) << c.name;
        EXPECT_EQ(e.krok, x.krok) << c.name;
        EXPECT_EQ(e.petla, x.petla) << c.name;
        EXPECT_EQ(e.negacja, x.negacja) << c.name;
        EXPECT_EQ(e.ustaw_czestotliwosc, x.ustaw_czestotliwosc) << c.name;
        EXPECT_EQ(e.edytor, x.edytor) << c.name;
        EXPECT_EQ(e.zapisz, x.zapisz) << c.name;
    }
}

} // namespace
