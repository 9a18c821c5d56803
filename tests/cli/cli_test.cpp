// velkaro-cli as a user runs it: each command against the virtual chip, its
// exit code, its output and what reached the pins.
#include "support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const std::string usage_start = "Użycie: velkaro-cli";
const std::string three = "1\r\n2\r\n3";

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string numbered(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "\r\n" : "") + std::to_string(i % 256);
    return text;
}

std::string joined(const Args& args) {
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// ---- usage ----

class UsageError : public testing::TestWithParam<Args> {};

TEST_P(UsageError, PrintsTheUsageAndExits1) {
    CliFolder folder;
    folder.write("w.txt", three);
    CliRun run = folder.run(GetParam());
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind(usage_start, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.log(), ""); // no chip touched
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    testing::Values(Args{}, Args{"foo"}, Args{"info"}, Args{"info", "w.txt", "x.txt"}, Args{"play", "w.txt"},
                    Args{"step", "w.txt"}, Args{"step", "w.txt", "--period"}, Args{"set"}, Args{"set", "256"},
                    Args{"set", "0x100"}, Args{"set", "-1"}, Args{"set", "A5"}, Args{"get", "--repeat", "2"},
                    Args{"play", "w.txt", "--freq", "1000", "--repeat", "0"}, Args{"list", "--device", "x"},
                    Args{"list", "--loop"}, Args{"info", "w.txt", "--factor", "0"},
                    Args{"info", "w.txt", "--factor", "4,5"}, Args{"info", "w.txt", "--bogus"},
                    Args{"convert", "w.txt"}, Args{"play", "w.txt", "--freq", "1000", "--idle", "256"},
                    Args{"play", "w.txt", "--freq", "1000", "--strict=1"},
                    Args{"step", "w.txt", "--period", "20", "--idle", "0"}));

TEST(Usage, HelpGoesToStandardOutput) {
    CliFolder folder;
    CliRun run = folder.run({"--help"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out.rfind(usage_start, 0), 0u);
    EXPECT_TRUE(
        has(run.out, "Kody wyjścia: 0 wykonano, 1 błędne wywołanie, 2 błąd pliku, 3 błąd urządzenia."));
}

// ---- the panel's checks, with its messages ----

struct Refusal {
    Args args;
    std::string message;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << joined(c.args);
}

class PanelCheck : public testing::TestWithParam<Refusal> {};

TEST_P(PanelCheck, RefusesWithThePanelsMessage) {
    CliFolder folder;
    folder.write("w.txt", three);
    CliRun run = folder.run(GetParam().args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, GetParam().message + "\n");
    EXPECT_EQ(folder.log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Values, PanelCheck,
    testing::Values(Refusal{{"info", "w.txt", "--freq", "899"},
                            "Częstotliwość próbkowania musi być z zakresu od 900 do 4500000"},
                    Refusal{{"play", "w.txt", "--freq", "4500001"},
                            "Częstotliwość próbkowania musi być z zakresu od 900 do 4500000"},
                    Refusal{{"convert", "w.txt", "o.vcd", "--freq", "1e6"},
                            "Częstotliwość próbkowania musi być z zakresu od 900 do 4500000"},
                    Refusal{{"info", "w.txt", "--freq", "799", "--factor", "4"},
                            "Częstotliwość próbkowania musi być z zakresu od 800 do 4000000"},
                    Refusal{{"step", "w.txt", "--period", "19"}, "Minimalny okres próbkowania wynosi 20 ms"},
                    Refusal{{"step", "w.txt", "--period", "abc"},
                            "Minimalny okres próbkowania wynosi 20 ms"}));

// ---- info and the calibration factor ----

TEST(Info, ShowsWhatThePanelShows) {
    CliFolder folder;
    folder.write("w.txt", numbered(100));
    CliRun run = folder.run({"info", "w.txt", "--freq", "1000000"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "Liczba próbek przebiegu: 100\n"
                       "Zadana częstotliwość próbkowania w Hz (od 900 do 4500000): 1000000\n"
                       "Prędkość transmisji w bodach: 222222\n"
                       "Ustawiona częstotliwość próbkowania w Hz: 1000000.00000\n"
                       "Szacunkowa długość przebiegu: 100.000 us\n");
    EXPECT_EQ(run.err, "");
}

struct FactorCase {
    std::string ini; // Velkaro.ini in the current folder; empty: none
    Args extra;
    std::string range_line;
    std::string err;
};

void PrintTo(const FactorCase& c, std::ostream* os) {
    *os << c.ini << joined(c.extra);
}

class Factor : public testing::TestWithParam<FactorCase> {};

TEST_P(Factor, ComesFromVelkaroIniOrTheCommandLine) {
    CliFolder folder;
    folder.write("w.txt", numbered(2000));
    if (!GetParam().ini.empty()) folder.write("Velkaro.ini", GetParam().ini);
    Args args{"info", "w.txt"};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    CliRun run = folder.run(args);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(lines(run.out).at(1), GetParam().range_line);
    EXPECT_EQ(run.err, GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, Factor,
    testing::Values(FactorCase{"", {}, "Zadana częstotliwość próbkowania w Hz (od 900 do 4500000): 900", ""},
                    FactorCase{"[Parameters]\r\nWSP_KAL = 4,5\r\n",
                               {},
                               "Zadana częstotliwość próbkowania w Hz (od 800 do 4000000): 800",
                               ""},
                    FactorCase{"[parameters]\nwsp_kal=4.1\n",
                               {},
                               "Zadana częstotliwość próbkowania w Hz (od 819 do 4099999): 819",
                               ""},
                    FactorCase{
                        "[parameters]\nwsp_kal=0\n",
                        {},
                        "Zadana częstotliwość próbkowania w Hz (od 900 do 4500000): 900",
                        "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: 0 - przyjęto 4.5\n"},
                    FactorCase{"[parameters]\nwsp_kal=0\n",
                               {"--factor", "5"},
                               "Zadana częstotliwość próbkowania w Hz (od 1000 do 5000000): 1000",
                               ""}));

// ---- file errors ----

struct FileCase {
    Args args;
    std::string message;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << joined(c.args);
}

class FileError : public testing::TestWithParam<FileCase> {};

TEST_P(FileError, Exits2WithTheMessage) {
    CliFolder folder;
    folder.write("w.txt", three);
    folder.write("long.txt", numbered(2001));
    folder.write("bad.vcd", "1\r\n2\r\n3");
    folder.write("empty.txt", "");
    CliRun run = folder.run(GetParam().args);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(has(run.err, GetParam().message + "\n")) << run.err;
    EXPECT_EQ(folder.log(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileError,
    testing::Values(FileCase{{"info", "missing.txt"}, "Błąd otwarcia pliku"},
                    FileCase{{"info", "long.txt", "--freq", "1000"}, "Plik zawiera więcej niż 2000 próbek"},
                    FileCase{{"info", "bad.vcd"}, "Błąd odczytu pliku"},
                    FileCase{{"step", "bad.vcd", "--period", "20"}, "Błąd odczytu pliku"},
                    FileCase{{"convert", "w.txt", "no/such/folder/o.vcd"}, "Błąd otwarcia pliku"},
                    FileCase{{"play", "empty.txt", "--freq", "1000"}, "Plik nie zawiera próbek"}));

// ---- device errors ----

struct DeviceCase {
    std::string faults;
    Args args;
    std::string message;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << joined(c.args);
}

class DeviceError : public testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceError, Exits3WithTheMessage) {
    CliFolder folder("[faults]\n" + GetParam().faults + "\n");
    folder.write("w.txt", three);
    CliRun run = folder.run(GetParam().args);
    EXPECT_EQ(run.code, 3);
    EXPECT_TRUE(has(run.err, GetParam().message + "\n")) << run.err;
    // The device is closed on the way out.
    const std::string log = folder.log();
    if (has(log, "FT_Open(index=0) = 0")) {
        EXPECT_TRUE(has(log, "FT_Close(handle=1) = 0")) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceError,
    testing::Values(
        DeviceCase{
            "FT_CreateDeviceInfoList = 1 4", {"list"}, "Błąd w procedurze wykrycia podłączonych urządzeń"},
        DeviceCase{"FT_GetDeviceInfoList = 1 4",
                   {"list"},
                   "Błąd w procedurze pobierania numeru seryjnego urządzenia"},
        DeviceCase{"",
                   {"play", "w.txt", "--freq", "1000", "--device", "1"},
                   "Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone"},
        DeviceCase{"FT_SetBitMode = 1 4",
                   {"get"},
                   "Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone"},
        // The first baud rate is the opening's 9600; the second the burst's.
        DeviceCase{"FT_SetBaudRate = 2 7",
                   {"play", "w.txt", "--freq", "1000"},
                   "Błąd ustawienia prędkości transmisji"},
        // The three copies go out in one write.
        DeviceCase{"FT_Write = 1 4",
                   {"play", "w.txt", "--freq", "1000", "--repeat", "3"},
                   "Błąd zapisu danej do urządzenia"},
        DeviceCase{"FT_SetBaudRate = 2 7",
                   {"step", "w.txt", "--period", "20"},
                   "Błąd ustawienia prędkości transmisji"},
        DeviceCase{"FT_Write = 2 4", {"step", "w.txt", "--period", "20"}, "Błąd zapisu danej do urządzenia"},
        DeviceCase{"FT_Read = 1 4", {"get"}, "Błąd odczytu danej z urządzenia"},
        DeviceCase{"FT_Write = 1 4", {"set", "7"}, "Błąd zapisu danej do urządzenia"},
        DeviceCase{"FT_SetBaudRate = 2 7", {"calibrate"}, "Błąd ustawienia prędkości transmisji"},
        DeviceCase{"FT_Write = 1 4", {"calibrate"}, "Błąd zapisu danej do urządzenia"}));

// ---- list ----

TEST(List, OneLineEachWithItsIndex) {
    CliFolder folder(
        "[device0]\nserial=A1B2C3D4\ndescription=Test unit\n[device1]\nserial=B2\ntype=FT245R\n");
    CliRun run = folder.run({"list"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "0: SN: A1B2C3D4: Test unit\n1: SN: B2: FT245R USB FIFO\n");
}

// ---- play ----

TEST(Play, TheCopiesBackToBackWithTheMeasuredDuration) {
    CliFolder folder;
    folder.write("w.txt", three);
    CliRun run = folder.run({"play", "w.txt", "--freq", "1000000", "--repeat", "2"});
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 7u) << run.out;
    EXPECT_EQ(out[2], "Ustawiona częstotliwość próbkowania w Hz: 1000000.00000");
    EXPECT_EQ(out[3], "Odtworzono próbek: 6");
    EXPECT_EQ(out[4], "Zmierzona długość przebiegu: 6.000 us");
    EXPECT_EQ(out[6].rfind("Przerwy w wyjściu: ", 0), 0u);
    const std::string log = folder.log();
    EXPECT_TRUE(has(log, "FT_SetBitMode(handle=1, mask=0xFF, mode=1) = 0"));
    EXPECT_TRUE(has(log, "FT_SetBaudRate(handle=1, baud=222222) = 0"));
    EXPECT_TRUE(has(log, "FT_Write(handle=1, n=6, data=01 02 03 01 02 03) = 0")) << log;
    EXPECT_EQ(folder.pins(), (std::vector<uint8_t>{0, 1, 2, 3, 1, 2, 3}));
}

TEST(Play, ADumpIsSampledAtTheAchievedFrequency) {
    CliFolder folder;
    // 1 us per value: at 2 MHz each value gives two samples.
    folder.write("capture.vcd", "$timescale 1us $end $var wire 8 # bus $end $enddefinitions $end "
                                "#0 b101 # #1 b1010 # #2");
    CliRun run = folder.run({"play", "capture.vcd", "--freq", "2000000"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(has(folder.log(), "data=05 05 0A 0A")) << folder.log();
}

// ---- step ----

TEST(Step, WritesEachSampleOnTheTimerUntilTheEnd) {
    CliFolder folder;
    folder.write("w.txt", three);
    CliRun run = folder.run({"step", "w.txt", "--period", "20"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "Próbka 0: 1 (0x01)\nPróbka 1: 2 (0x02)\nPróbka 2: 3 (0x03)\n");
    const std::string log = folder.log();
    EXPECT_TRUE(has(log, "FT_SetBaudRate(handle=1, baud=9600) = 0"));
    EXPECT_TRUE(has(log, "FT_Write(handle=1, n=1, data=03) = 0"));
    EXPECT_EQ(folder.pins(), (std::vector<uint8_t>{0, 1, 2, 3}));
}

// Natively only: a Windows program cannot send Ctrl+C to another under Wine
// (Wine turns a SIGINT into the console's Ctrl+C event, which was checked by hand).
#if !defined(_WIN32)
TEST(Step, CtrlCEndsALoopLeavingThePinsAtTheLastSampleWritten) {
    CliFolder folder;
    folder.write("w.txt", three);
    CliRun run = folder.run_and_interrupt({"step", "w.txt", "--period", "20", "--loop"},
                                          "Próbka 2: 3 (0x03)\nPróbka 0: 1");
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 5u) << run.out; // wrapped past the end at least once
    EXPECT_EQ(out.back(), "Przerwano: wyjścia pozostają w stanie ostatniej zapisanej próbki");
    const std::string& last = out[out.size() - 2];
    const int value = std::stoi(last.substr(last.find(": ") + 2));
    EXPECT_EQ(folder.pins().back(), value) << last;
    EXPECT_TRUE(has(folder.log(), "FT_Close(handle=1) = 0"));
}
#endif

// ---- manual port ----

TEST(Port, SetWritesTheByteAndGetReadsThePins) {
    CliFolder folder;
    for (auto [typed, shown, pin] : {std::tuple{"0xA5", "D7..D0: 10100101 (0xA5, 165)", 0xA5},
                                     std::tuple{"200", "D7..D0: 11001000 (0xC8, 200)", 0xC8}}) {
        CliRun run = folder.run({"set", typed});
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, std::string(shown) + "\n");
        EXPECT_EQ(folder.pins().back(), pin);
    }
    // Each run is a fresh process, and the virtual chip with it: pins low.
    CliRun run = folder.run({"get"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "D7..D0: 00000000 (0x00, 0)\n");
    EXPECT_TRUE(has(folder.log(), "FT_Read(handle=1, n=1) = 0"));
}

// ---- convert ----

TEST(Convert, TextToDumpAndBackByTheNamesEndings) {
    CliFolder folder;
    folder.write("w.txt", numbered(2000));
    CliRun to_vcd = folder.run({"convert", "w.txt", "w.vcd", "--freq", "1234567"});
    EXPECT_EQ(to_vcd.code, 0);
    EXPECT_EQ(to_vcd.out,
              "Zapisano 2000 próbek: w.vcd\nUstawiona częstotliwość próbkowania w Hz: 1241379.31034\n");
    EXPECT_TRUE(has(folder.read("w.vcd"), "$timescale 1ns $end"));
    CliRun back = folder.run({"convert", "w.vcd", "back.TXT", "--freq", "1234567"});
    EXPECT_EQ(back.code, 0);
    EXPECT_EQ(folder.read("back.TXT"), numbered(2000));
    EXPECT_EQ(folder.run({"convert", "w.vcd", "slow.txt", "--freq", "900"}).code, 0);
    // Read at 900 Hz, the 1.6 ms of the dump are one sample.
    EXPECT_EQ(folder.read("slow.txt"), "0");
    EXPECT_EQ(folder.log(), "");
}

// ---- calibrate ----

class Calibrate : public testing::TestWithParam<double> {};

TEST_P(Calibrate, FindsTheChipsFactorWithin1Percent) {
    const double factor = GetParam();
    CliFolder folder(factor == 4.5 ? "" : "[vchip]\nfactor=" + std::to_string(factor) + "\n");
    CliRun run = folder.run({"calibrate"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 6u) << run.out;
    EXPECT_EQ(out[0].rfind("300 bodów: ", 0), 0u);
    EXPECT_EQ(out[3].rfind("Zmierzony współczynnik kalibrujący: ", 0), 0u);
    EXPECT_EQ(out[4], "Do pliku Velkaro.ini, w sekcji [parameters]:");
    ASSERT_EQ(out[5].rfind("wsp_kal=", 0), 0u);
    const double measured = std::stod(out[5].substr(8));
    EXPECT_LT(std::fabs(measured / factor - 1), 0.01) << run.out;
    const std::string log = folder.log();
    for (const char* baud : {"baud=300)", "baud=600)", "baud=1200)"})
        EXPECT_TRUE(has(log, baud)) << baud;
    EXPECT_EQ(folder.pins().back(), 0); // pins left low
}

INSTANTIATE_TEST_SUITE_P(Factors, Calibrate, testing::Values(4.5, 3.2));

} // namespace
