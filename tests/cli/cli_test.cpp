// velkaro-cli as a user runs it: each command against the virtual chip, its
// exit code, its output and what reached the pins.
#include "support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Args = std::vector<std::string>;

const std::string usage_start = "Użycie: velkaro-cli";
const std::string three = "1\r\n2\r\n3";

// True when part occurs anywhere in text; an empty part always matches.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Makes count CRLF-separated samples counting up from 0 and wrapping at 256, with no line break
// after the last; numbered(3) is "0\r\n1\r\n2". 2000 samples is the largest file accepted and 2001
// is one too many.
std::string numbered(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "\r\n" : "") + std::to_string(i % 256);
    return text;
}

// Space-separated arguments for the printed parameter names; an empty list gives "".
std::string joined(const Args& args) {
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

// ---- usage ----

// A usage error is one line naming the word, then the help to read.
struct BadCall {
    // The arguments after the program name.
    Args args;
    // The exact first line expected on standard error.
    std::string line;
    std::string help; // the help line's command: "help set", "--help"
};

// Lets GoogleTest show a failing case as its command line instead of raw bytes.
void PrintTo(const BadCall& c, std::ostream* os) {
    *os << joined(c.args);
}

class UsageError : public testing::TestWithParam<BadCall> {};

// A usage error must print exactly two lines to standard error, print nothing to standard output,
// exit 1 and leave the chip's log empty.
TEST_P(UsageError, NamesTheWordInOneLineAndExits1) {
    CliFolder folder;
    folder.write("w.txt", three);
    CliRun run = folder.run(GetParam().args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, GetParam().line + "\nPomoc: velkaro-cli " + GetParam().help + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.log(), ""); // no chip touched
}

// Worth noting: a near miss gets a "czy chodziło o" suggestion, "--freq=" counts as a missing
// value, a number too big to hold is out of range rather than invalid, "+2", "4,5" and "1e3" are
// invalid, "0x100" is out of range while "0xZZ" and "0x" are invalid, and options before a missing
// command still end in "Brak polecenia".
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    testing::Values(
        // the command
        BadCall{{}, "Brak polecenia", "--help"}, BadCall{{"bogus"}, "Nieznane polecenie: bogus", "--help"},
        BadCall{{"plya", "w.txt"}, "Nieznane polecenie: plya; czy chodziło o play?", "--help"},
        BadCall{{"help", "bogus"}, "Nieznane polecenie: bogus", "--help"},
        BadCall{{"help", "play", "x"}, "Nadmiarowy argument: x", "--help"},
        BadCall{{"--version", "x"}, "Nadmiarowy argument: x", "--help"},
        BadCall{{"--vresion"}, "Nieznana opcja --vresion; czy chodziło o --version?", "--help"},
        BadCall{{"--fraq", "3", "info", "w.txt"}, "Nieznana opcja --fraq; czy chodziło o --freq?", "--help"},
        BadCall{{"--device", "1"}, "Brak polecenia", "--help"},
        // list
        BadCall{{"list", "x"}, "Nadmiarowy argument: x", "help list"},
        BadCall{{"list", "--device", "1"}, "Polecenie list nie przyjmuje opcji --device", "help list"},
        BadCall{{"list", "--loop"}, "Polecenie list nie przyjmuje opcji --loop", "help list"},
        BadCall{{"list", "--hlep"}, "Nieznana opcja --hlep; czy chodziło o --help?", "help list"},
        BadCall{{"list", "--driver", "ftdi"},
                "Nieprawidłowa wartość opcji --driver: ftdi (dozwolone: d2xx, libftdi)",
                "help list"},
        BadCall{{"get", "--driver"}, "Brak wartości opcji --driver", "help get"},
        BadCall{{"info", "w.txt", "--driver", "d2xx"},
                "Polecenie info nie przyjmuje opcji --driver",
                "help info"},
        // info
        BadCall{{"info"}, "Brak wymaganego argumentu PLIK", "help info"},
        BadCall{{"info", "w.txt", "x.txt"}, "Nadmiarowy argument: x.txt", "help info"},
        BadCall{{"info", "w.txt", "--bogus"}, "Nieznana opcja --bogus", "help info"},
        BadCall{{"info", "w.txt", "--freq"}, "Brak wartości opcji --freq", "help info"},
        BadCall{{"info", "w.txt", "--freq="}, "Brak wartości opcji --freq", "help info"},
        BadCall{{"info", "w.txt", "--freq=1000", "--freq", "2000"},
                "Opcja --freq podana więcej niż raz",
                "help info"},
        BadCall{{"info", "w.txt", "--factor", "0"},
                "Wartość 0 opcji --factor poza zakresem 0.005..2147.483647",
                "help info"},
        BadCall{
            {"info", "w.txt", "--factor", "4,5"}, "Nieprawidłowa liczba w opcji --factor: 4,5", "help info"},
        BadCall{
            {"info", "w.txt", "--factor", "1e3"}, "Nieprawidłowa liczba w opcji --factor: 1e3", "help info"},
        // play
        BadCall{{"play", "w.txt"}, "Brak wymaganej opcji --freq", "help play"},
        BadCall{{"play", "--freq", "1000"}, "Brak wymaganego argumentu PLIK", "help play"},
        BadCall{{"play", "w.txt", "--fraq", "1000"},
                "Nieznana opcja --fraq; czy chodziło o --freq?",
                "help play"},
        BadCall{{"play", "w.txt", "--freq", "--repeat", "2"}, "Brak wartości opcji --freq", "help play"},
        BadCall{{"play", "w.txt", "--freq", "1000", "--repeat", "0"},
                "Wartość 0 opcji --repeat poza zakresem 1..1000000",
                "help play"},
        BadCall{{"play", "w.txt", "--freq", "1000", "--repeat", "99999999999999999999"},
                "Wartość 99999999999999999999 opcji --repeat poza zakresem 1..1000000",
                "help play"},
        BadCall{{"play", "w.txt", "--freq", "1000", "--repeat", "2x"},
                "Nieprawidłowa liczba w opcji --repeat: 2x",
                "help play"},
        BadCall{{"play", "w.txt", "--freq", "1000", "--repeat", "+2"},
                "Nieprawidłowa liczba w opcji --repeat: +2",
                "help play"},
        BadCall{{"play", "w.txt", "--freq", "1000", "--idle", "256"},
                "Wartość 256 opcji --idle poza zakresem 0..255",
                "help play"},
        BadCall{{"play", "w.txt", "--freq", "1000", "--strict=1"},
                "Opcja --strict nie przyjmuje wartości",
                "help play"},
        // step
        BadCall{{"step", "w.txt"}, "Brak wymaganej opcji --period", "help step"},
        BadCall{{"step", "w.txt", "--period"}, "Brak wartości opcji --period", "help step"},
        BadCall{{"step", "w.txt", "--period", "20", "--loop=1"},
                "Opcja --loop nie przyjmuje wartości",
                "help step"},
        BadCall{{"step", "w.txt", "--period", "20", "--lopo"},
                "Nieznana opcja --lopo; czy chodziło o --loop?",
                "help step"},
        BadCall{{"step", "w.txt", "--period", "20", "--repeat", "2"},
                "Polecenie step nie przyjmuje opcji --repeat",
                "help step"},
        BadCall{{"step", "w.txt", "--period", "20", "--idle", "0"},
                "Polecenie step nie przyjmuje opcji --idle",
                "help step"},
        // set
        BadCall{{"set"}, "Brak wymaganego argumentu BAJT", "help set"},
        BadCall{{"set", "300"}, "Wartość 300 poza zakresem 0..255", "help set"},
        BadCall{{"set", "0x100"}, "Wartość 0x100 poza zakresem 0..255", "help set"},
        BadCall{{"set", "-1"}, "Wartość -1 poza zakresem 0..255", "help set"},
        BadCall{{"set", "0xZZ"}, "Nieprawidłowa liczba: 0xZZ", "help set"},
        BadCall{{"set", "A5"}, "Nieprawidłowa liczba: A5", "help set"},
        BadCall{{"set", "0x"}, "Nieprawidłowa liczba: 0x", "help set"},
        BadCall{{"set", "1", "2"}, "Nadmiarowy argument: 2", "help set"},
        BadCall{{"set", "1", "--device", "x"}, "Nieprawidłowa liczba w opcji --device: x", "help set"},
        // get
        BadCall{{"get", "x"}, "Nadmiarowy argument: x", "help get"},
        BadCall{{"get", "--repeat", "2"}, "Polecenie get nie przyjmuje opcji --repeat", "help get"},
        BadCall{
            {"get", "--device", "-1"}, "Wartość -1 opcji --device poza zakresem 0..2147483647", "help get"},
        BadCall{{"get", "--device=2147483648"},
                "Wartość 2147483648 opcji --device poza zakresem 0..2147483647",
                "help get"},
        // convert
        BadCall{{"convert", "w.txt"}, "Brak wymaganego argumentu WY", "help convert"},
        BadCall{{"convert", "w.txt", "o.vcd", "x"}, "Nadmiarowy argument: x", "help convert"},
        BadCall{{"convert", "w.txt", "o.vcd", "--period", "20"},
                "Polecenie convert nie przyjmuje opcji --period",
                "help convert"},
        // gen
        BadCall{{"gen", "w.txt", "--freq", "1000000"}, "Brak wymaganego argumentu GENERATOR", "help gen"},
        BadCall{{"gen", "w.txt", "clock:pin=D0,hz=1"}, "Brak wymaganej opcji --freq", "help gen"},
        BadCall{{"gen", "w.txt", "--freq", "1000000", "--samples", "0", "clock:pin=D0,hz=1"},
                "Wartość 0 opcji --samples poza zakresem 1..10000000",
                "help gen"},
        BadCall{
            {"info", "w.txt", "--samples", "5"}, "Polecenie info nie przyjmuje opcji --samples", "help info"},
        // calibrate
        BadCall{{"calibrate", "--device"}, "Brak wartości opcji --device", "help calibrate"},
        BadCall{
            {"calibrate", "--loop"}, "Polecenie calibrate nie przyjmuje opcji --loop", "help calibrate"}));

// Options may stand before the command, and "--" ends them.
TEST(Usage, OptionsBeforeTheCommandAndAfterTheirEnd) {
    // Two chips are configured, so --device 1 picks the second one, whose serial is cli_serial.
    CliFolder folder("[device0]\nserial=A\n[device1]\nserial=" + std::string(cli_serial) + "\n");
    // After "--", "-1" is the byte argument rather than an option, so the range check rejects it.
    CliRun run = folder.run({"--device", "1", "set", "--", "-1"});
    EXPECT_EQ(run.err, "Wartość -1 poza zakresem 0..255\nPomoc: velkaro-cli help set\n");
    run = folder.run({"--device", "1", "set", "7"});
    EXPECT_EQ(run.code, 0) << run.err;
    // back() is the last value the pin recording holds, here the byte just set.
    EXPECT_EQ(folder.pins().back(), 7);
}

// ---- help and version ----

struct HelpCase {
    std::string command;
    // The expected first line of the help, after "Użycie: velkaro-cli ".
    std::string usage;
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.command;
}

class CommandHelp : public testing::TestWithParam<HelpCase> {};

// A command's help goes to standard output with exit 0: the usage line first and an example last,
// with at least one line between them.
TEST_P(CommandHelp, UsageAndExampleOnStandardOutput) {
    CliFolder folder;
    const std::string& command = GetParam().command;
    CliRun help = folder.run({"help", command});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    std::vector<std::string> out = lines(help.out);
    ASSERT_GE(out.size(), 3u) << help.out;
    EXPECT_EQ(out.front(), "Użycie: velkaro-cli " + GetParam().usage);
    // Adding a space to both sides makes the example name the command as a whole word, so "set"
    // would not match an example starting with "settings".
    EXPECT_EQ((out.back() + " ").rfind("Przykład: velkaro-cli " + command + " ", 0), 0u) << out.back();
    // The same from the command itself, whatever else its line holds.
    for (Args args : {Args{command, "--help"}, Args{command, "-h", "--bogus", "300"}}) {
        CliRun again = folder.run(args);
        EXPECT_EQ(again.code, 0);
        EXPECT_EQ(again.out, help.out);
    }
    EXPECT_EQ(folder.log(), "");
}

// Each command's usage line, with every option it accepts in brackets; list, info, gen and convert
// take no --device.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandHelp,
    testing::Values(
        HelpCase{"list", "list [--driver D] [--factor X]"},
        HelpCase{"info", "info PLIK [--freq HZ] [--factor X]"},
        HelpCase{"play", "play PLIK --freq HZ [--device N] [--driver D] [--repeat N] [--loop] [--idle BAJT] "
                         "[--strict] [--factor X]"},
        HelpCase{"step", "step PLIK --period MS [--device N] [--driver D] [--loop] [--factor X]"},
        HelpCase{"set", "set BAJT [--device N] [--driver D] [--factor X]"},
        HelpCase{"get", "get [--device N] [--driver D] [--factor X]"},
        HelpCase{"convert", "convert WE WY [--freq HZ] [--factor X]"},
        HelpCase{"calibrate", "calibrate [--device N] [--driver D] [--factor X]"},
        HelpCase{"help", "help [POLECENIE]"}));

TEST(Usage, VersionIsTheProjects) {
    CliFolder folder;
    CliRun run = folder.run({"--version"});
    EXPECT_EQ(run.code, 0);
    // The version shown is the program name followed by the VELKARO_VERSION macro the test is
    // built with.
    EXPECT_EQ(run.out, std::string("velkaro-cli ") + VELKARO_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(Usage, HelpGoesToStandardOutput) {
    CliFolder folder;
    CliRun run = folder.run({"--help"});
    EXPECT_EQ(run.code, 0);
    // "--help", "help" and "-h" must all print the same text, which starts with the general usage
    // line.
    EXPECT_EQ(run.out.rfind(usage_start, 0), 0u);
    for (Args same : {Args{"help"}, Args{"-h"}})
        EXPECT_EQ(folder.run(same).out, run.out);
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

// A refusal with the panel's wording exits 1 like a usage error but prints only the message, with
// no help line after it, and touches no chip.
TEST_P(PanelCheck, RefusesWithThePanelsMessage) {
    CliFolder folder;
    folder.write("w.txt", three);
    CliRun run = folder.run(GetParam().args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, GetParam().message + "\n");
    EXPECT_EQ(folder.log(), "");
}

// The frequency range scales with the factor: 900..4500000 at the default 4.5 and 800..4000000 at
// 4, i.e. 200 and 1000000 times the factor. "1e6" and a period of "abc" get the panel's message,
// not a usage error.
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
    // At the default factor 4.5, 1 MHz gives a baud rate of 1000000 / 4.5 = 222222.2, shown as
    // 222222, and 100 samples at 1 MHz last 100 us.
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
    // The expected second line of info's output.
    std::string range_line;
    // The exact expected standard error.
    std::string err;
};

void PrintTo(const FactorCase& c, std::ostream* os) {
    *os << c.ini << joined(c.extra);
}

class Factor : public testing::TestWithParam<FactorCase> {};

// Only the second line of info's output is checked. With no --freq the requested frequency is the
// range's lower bound, which shows which factor was used.
TEST_P(Factor, ComesFromVelkaroIniOrTheCommandLine) {
    CliFolder folder;
    folder.write("w.txt", numbered(2000));
    if (!GetParam().ini.empty()) folder.write("Velkaro.ini", GetParam().ini);
    Args args{"info", "w.txt"};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    CliRun run = folder.run(args);
    EXPECT_EQ(run.code, 0);
    // at() throws rather than reading past the end if the output has fewer than two lines.
    EXPECT_EQ(lines(run.out).at(1), GetParam().range_line);
    EXPECT_EQ(run.err, GetParam().err);
}

// The ini is read in any letter case and with CRLF, spaces and a decimal comma. At 4.1 the bounds
// come out as 819 and 4099999, just under 200 × 4.1 and 1000000 × 4.1. A 0 falls back to 4.5 with
// a warning, and --factor overrides the ini without one.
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

// A file error exits 2. The message only has to appear as a whole line somewhere on standard
// error, and the log must stay empty, so even play and step fail before any chip is opened.
TEST_P(FileError, Exits2WithTheMessage) {
    CliFolder folder;
    folder.write("w.txt", three);
    // One sample over the 2000-sample limit.
    folder.write("long.txt", numbered(2001));
    // Named as a dump but holding text, so reading it as a dump fails.
    folder.write("bad.vcd", "1\r\n2\r\n3");
    folder.write("empty.txt", "");
    CliRun run = folder.run(GetParam().args);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(has(run.err, GetParam().message + "\n")) << run.err;
    EXPECT_EQ(folder.log(), "");
}

// A path in a folder that does not exist fails at opening; an empty text file fails as holding no
// samples.
INSTANTIATE_TEST_SUITE_P(
    Files, FileError,
    testing::Values(FileCase{{"info", "missing.txt"}, "Błąd otwarcia pliku"},
                    FileCase{{"info", "long.txt", "--freq", "1000"}, "Plik zawiera więcej niż 2000 próbek"},
                    FileCase{{"info", "bad.vcd"}, "Błąd odczytu pliku"},
                    FileCase{{"step", "bad.vcd", "--period", "20"}, "Błąd odczytu pliku"},
                    FileCase{{"convert", "w.txt", "no/such/folder/o.vcd"}, "Błąd otwarcia pliku"},
                    FileCase{{"play", "empty.txt", "--freq", "1000"}, "Plik nie zawiera próbek"}));

// ---- device errors ----

// One failure, injected where each driver meets it: a D2XX call, or a USB
// request under libftdi1 (none: the driver has no such step).
struct DeviceCase {
    // The [faults] line for the D2XX run. As the baud-rate cases show, the first number picks
    // which call of that name fails.
    std::string faults;
    // The [faults] line for the libftdi1 run; nullptr skips that run, while "" injects nothing.
    const char* usb_faults;
    Args args;
    std::string message;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << joined(c.args) << " " << c.faults;
}

// Runs every case under each available driver.
class DeviceError : public testing::TestWithParam<std::tuple<Via, DeviceCase>> {};

TEST_P(DeviceError, Exits3WithTheMessage) {
    const auto& [via, c] = GetParam();
    if (via == Via::libftdi && !c.usb_faults) GTEST_SKIP() << "no such step under libftdi1";
    // The fault section gets only the line meant for the driver under test.
    CliFolder folder("[faults]\n" + (via == Via::d2xx ? c.faults : std::string(c.usb_faults)) + "\n", via);
    folder.write("w.txt", three);
    CliRun run = folder.run(c.args);
    EXPECT_EQ(run.code, 3);
    // Whatever else is printed, the message has to be a whole line on standard error.
    EXPECT_TRUE(has(run.err, c.message + "\n")) << run.err;
    // The device is closed on the way out.
    const std::string log = folder.log();
    // Each check is made only when the log shows the matching open succeeded: a successful FT_Open
    // needs FT_Close, an overlapped open needs FT_W32_CloseHandle, and a claimed interface needs
    // its release.
    if (has(log, "FT_Open(index=0) = 0")) {
        EXPECT_TRUE(has(log, "FT_Close(handle=1) = 0")) << log;
    }
    if (has(log, ", flags=0x40000081) = 1\n")) { // opened for overlapped writes
        EXPECT_TRUE(has(log, "FT_W32_CloseHandle(handle=1) = 1")) << log;
    }
    if (has(log, "libusb_claim_interface(interface=0) = 0")) {
        EXPECT_TRUE(has(log, "libusb_release_interface(interface=0)")) << log;
    }
}

// The opening sets the rate twice under libftdi1 (its own 9600, then the
// program's), once under D2XX.
const DeviceCase device_cases[] = {
    {"FT_CreateDeviceInfoList = 1 4",
     "libusb_get_device_list = 1 -1",
     {"list"},
     "Błąd w procedurze wykrycia podłączonych urządzeń"},
    {"FT_GetDeviceInfoList = 1 4",
     nullptr,
     {"list"},
     "Błąd w procedurze pobierania numeru seryjnego urządzenia"},
    {"",
     "",
     {"play", "w.txt", "--freq", "1000", "--device", "1"},
     "Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone"},
    {"FT_SetBitMode = 1 4",
     "set_bitmode = 1 -1",
     {"get"},
     "Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone"},
    // The first baud rate is the opening's 9600; the second the burst's.
    {"FT_SetBaudRate = 2 7",
     "set_baudrate = 3 -1",
     {"play", "w.txt", "--freq", "1000"},
     "Błąd ustawienia prędkości transmisji"},
    // The three copies go out in one write.
    {"FT_W32_WriteFile = 1 4",
     "bulk_out = 1 -1",
     {"play", "w.txt", "--freq", "1000", "--repeat", "3"},
     "Błąd zapisu danej do urządzenia"},
    {"FT_SetBaudRate = 2 7",
     "set_baudrate = 3 -1",
     {"step", "w.txt", "--period", "20"},
     "Błąd ustawienia prędkości transmisji"},
    {"FT_Write = 2 4",
     "bulk_out = 2 -1",
     {"step", "w.txt", "--period", "20"},
     "Błąd zapisu danej do urządzenia"},
    {"FT_Read = 1 4", "read_pins = 1 -1", {"get"}, "Błąd odczytu danej z urządzenia"},
    {"FT_Write = 1 4", "bulk_out = 1 -1", {"set", "7"}, "Błąd zapisu danej do urządzenia"},
    {"FT_SetBaudRate = 2 7", "set_baudrate = 3 -1", {"calibrate"}, "Błąd ustawienia prędkości transmisji"},
    {"FT_Write = 1 4", "bulk_out = 1 -1", {"calibrate"}, "Błąd zapisu danej do urządzenia"},
    // Unplugged after the first piece of a stream (256 of its 600 samples).
    {"unplug_after_writes = 1",
     "unplug_after_writes = 1",
     {"play", "w.txt", "--freq", "20000", "--repeat", "200"},
     "Błąd zapisu danej do urządzenia"},
    {"unplug_after_writes = 1",
     "unplug_after_writes = 1",
     {"step", "w.txt", "--period", "20"},
     "Błąd zapisu danej do urządzenia"},
};

// Test names are the driver's name and the case's index, since the arguments do not make valid
// names.
INSTANTIATE_TEST_SUITE_P(Faults, DeviceError,
                         testing::Combine(testing::ValuesIn(drivers), testing::ValuesIn(device_cases)),
                         [](const auto& info) {
                             return std::string(via_name(std::get<0>(info.param))) + "_" +
                                    std::to_string(info.index);
                         });

#if !defined(_WIN32)
// libftdi1 reports only that the open failed; the program says why and what to do.
struct OpenCase {
    const char* usb_faults;
    std::vector<std::string> err;
};

class LibftdiOpen : public testing::TestWithParam<OpenCase> {};

// All of standard error is compared line by line: the generic open message first, then any
// explanation the program adds for that status.
TEST_P(LibftdiOpen, SaysWhyTheChipCouldNotBeOpened) {
    CliFolder folder(std::string("[faults]\n") + GetParam().usb_faults + "\n", Via::libftdi);
    CliRun run = folder.run({"get"});
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(lines(run.err), GetParam().err);
}

// The last case gets only the generic line, with no further advice.
INSTANTIATE_TEST_SUITE_P(
    Reasons, LibftdiOpen,
    testing::Values(
        OpenCase{"libusb_open = 1+ -3",
                 {"Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone",
                  "Brak uprawnień do urządzenia USB. Dodaj regułę udev, np. jako "
                  "/etc/udev/rules.d/99-velkaro.rules:",
                  "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6001\", MODE=\"0660\", "
                  "GROUP=\"plugdev\", TAG+=\"uaccess\"",
                  "Następnie: sudo udevadm control --reload-rules && sudo udevadm trigger, i podłącz układ "
                  "ponownie."}},
        OpenCase{"libusb_claim_interface = 1 -6",
                 {"Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone",
                  "Układ jest zajęty: używa go inny program (nie udało się przejąć jego interfejsu USB)."}},
        OpenCase{"libusb_open = 1+ -4",
                 {"Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone"}}));
#endif

// ---- list ----

struct ListCase {
    Via via;
    Args args;
    std::string out;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << via_name(c.via) << " " << joined(c.args);
}

class List : public testing::TestWithParam<ListCase> {};

// Two chips are configured; the second has a type but no description and is listed as "FT245R USB
// FIFO".
TEST_P(List, OneLineEachWithItsIndex) {
    CliFolder folder("[device0]\nserial=A1B2C3D4\ndescription=Test unit\n[device1]\nserial=B2\ntype=FT245R\n",
                     GetParam().via);
    CliRun run = folder.run(GetParam().args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, GetParam().out);
}

const std::string two_chips = "0: SN: A1B2C3D4: Test unit\n1: SN: B2: FT245R USB FIFO\n";

// With both drivers present, each lists all chips indexed from 0 and marks its lines; --driver
// keeps a single list without the marks.
INSTANTIATE_TEST_SUITE_P(Drivers, List,
                         testing::Values(
#if defined(_WIN32)
                             ListCase{Via::d2xx, {"list"}, two_chips},
#else
                             ListCase{Via::libftdi, {"list"}, two_chips},
                             // Both found: every chip under each, marked with its driver.
                             ListCase{Via::both,
                                      {"list"},
                                      "0: SN: A1B2C3D4: Test unit [d2xx]\n1: SN: B2: FT245R USB FIFO [d2xx]\n"
                                      "0: SN: A1B2C3D4: Test unit [libftdi]\n1: SN: B2: FT245R USB FIFO "
                                      "[libftdi]\n"},
                             ListCase{Via::both, {"list", "--driver", "libftdi"}, two_chips},
#endif
                             ListCase{Via::d2xx, {"list", "--driver", "d2xx"}, two_chips}));

// ---- play ----

// What each driver's instrument logs for the bit mode and the burst's rate.
std::vector<std::string> play_log_lines(Via via) {
    // Under D2XX both copies of 01 02 03 go out in one six-byte write, between the create and
    // close calls. Under libftdi1 the same mask 0xFF and mode 1 go into one value, and the data in
    // one bulk_out.
    if (via == Via::d2xx)
        // The stream is written overlapped: FTDI's Win32-style calls.
        return {"FT_W32_CreateFile(serial=VC000001, flags=0x40000081) = 1",
                "FT_SetBitMode(handle=1, mask=0xFF, mode=1) = 0", "FT_SetBaudRate(handle=1, baud=222222) = 0",
                "FT_W32_WriteFile(handle=1, n=6, data=01 02 03 01 02 03) = 1",
                "FT_W32_CloseHandle(handle=1) = 1"};
    // 222222 baud: divisor 13.5, as FTDI's driver sets it in bit-bang mode.
    return {"set_bitmode(value=0x01FF, index=0x0001) = 0", "set_baudrate(value=0x400D, index=0x0000) = 0",
            "bulk_out(n=6, data=01 02 03 01 02 03) = 0"};
}

class Play : public testing::TestWithParam<Via> {};

// Two copies of three samples make six samples, which take 6 us at 1 MHz. The recording starts
// with the chip's initial 0 and then holds each sample in order. The output must be seven lines,
// and of the last only its prefix is checked.
TEST_P(Play, TheCopiesBackToBackWithTheMeasuredDuration) {
    CliFolder folder("", GetParam());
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
    for (const std::string& line : play_log_lines(GetParam()))
        EXPECT_TRUE(has(log, line)) << line << "\n" << log;
    EXPECT_EQ(folder.pins(), (std::vector<uint8_t>{0, 1, 2, 3, 1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, Play, testing::ValuesIn(drivers),
                         [](const auto& info) { return via_name(info.param); });

// b101 is 5 and b1010 is 10, so the write holds 05 05 0A 0A; the final #2 marks where the second
// value ends.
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

class Step : public testing::TestWithParam<Via> {};

// step prints one line per sample, as decimal and hex. Each sample is its own one-byte write at
// 9600 baud, the last one being 03, and the pins go 0, 1, 2, 3.
TEST_P(Step, WritesEachSampleOnTheTimerUntilTheEnd) {
    CliFolder folder("", GetParam());
    folder.write("w.txt", three);
    CliRun run = folder.run({"step", "w.txt", "--period", "20"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "Próbka 0: 1 (0x01)\nPróbka 1: 2 (0x02)\nPróbka 2: 3 (0x03)\n");
    const std::string log = folder.log();
    if (GetParam() == Via::d2xx) {
        EXPECT_TRUE(has(log, "FT_SetBaudRate(handle=1, baud=9600) = 0"));
        EXPECT_TRUE(has(log, "FT_Write(handle=1, n=1, data=03) = 0"));
    } else {
        EXPECT_TRUE(has(log, "set_baudrate(value=0x4138, index=0x0000) = 0")); // 9600: divisor 312.5
        EXPECT_TRUE(has(log, "bulk_out(n=1, data=03) = 0"));
    }
    EXPECT_EQ(folder.pins(), (std::vector<uint8_t>{0, 1, 2, 3}));
}

// Natively only: a Windows program cannot send Ctrl+C to another under Wine
// (Wine turns a SIGINT into the console's Ctrl+C event, which was checked by hand).
#if !defined(_WIN32)
TEST_P(Step, CtrlCEndsALoopLeavingThePinsAtTheLastSampleWritten) {
    // The text to wait for spans the end of the first pass and the start of the second, so the
    // interrupt comes only after the loop has wrapped.
    CliFolder folder("", GetParam());
    folder.write("w.txt", three);
    CliRun run = folder.run_and_interrupt({"step", "w.txt", "--period", "20", "--loop"},
                                          "Próbka 2: 3 (0x03)\nPróbka 0: 1");
    EXPECT_EQ(run.code, 0);
    std::vector<std::string> out = lines(run.out);
    ASSERT_GE(out.size(), 5u) << run.out; // wrapped past the end at least once
    EXPECT_EQ(out.back(), "Przerwano: wyjścia pozostają w stanie ostatniej zapisanej próbki");
    // The last sample line comes just before the closing message; e.g. "Próbka 1: 2 (0x02)" leaves
    // "2 (0x02)" after ": ", which stoi reads as 2, and the pins must hold that value.
    const std::string& last = out[out.size() - 2];
    const int value = std::stoi(last.substr(last.find(": ") + 2));
    EXPECT_EQ(folder.pins().back(), value) << last;
    // The device must still be closed after the interrupt.
    EXPECT_TRUE(has(folder.log(), GetParam() == Via::d2xx ? "FT_Close(handle=1) = 0"
                                                          : "libusb_release_interface(interface=0) = 0"));
}
#endif

INSTANTIATE_TEST_SUITE_P(Drivers, Step, testing::ValuesIn(drivers),
                         [](const auto& info) { return via_name(info.param); });

// ---- manual port ----

class Port : public testing::TestWithParam<Via> {};

// set takes hex or decimal and shows the byte as bits D7..D0, then as hex and decimal: 0xA5 is
// 165, and 200 is 0xC8.
TEST_P(Port, SetWritesTheByteAndGetReadsThePins) {
    CliFolder folder("", GetParam());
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
    EXPECT_TRUE(has(folder.log(), GetParam() == Via::d2xx
                                      ? "FT_Read(handle=1, n=1) = 0"
                                      : "read_pins(value=0x0000, index=0x0001, length=1) = 1"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, Port, testing::ValuesIn(drivers),
                         [](const auto& info) { return via_name(info.param); });

// ---- convert ----

TEST(Convert, TextToDumpAndBackByTheNamesEndings) {
    // The output format follows each name's ending, in any letter case. At 1234567 Hz the baud
    // rate would be 274348, a divisor of about 10.94; it ends up at 10.875, which gives 275862.07
    // baud and so 1241379.31034 Hz. The text written back must equal the input exactly, with no
    // line break after the last sample.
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

class Calibrate : public testing::TestWithParam<std::tuple<Via, double>> {};

TEST_P(Calibrate, FindsTheChipsFactorWithin1Percent) {
    const auto& [via, factor] = GetParam();
    // 4.5 is the chip's factor when none is set, so no [vchip] line is written; 3.2 is written as
    // "3.200000".
    CliFolder folder(factor == 4.5 ? "" : "[vchip]\nfactor=" + std::to_string(factor) + "\n", via);
    CliRun run = folder.run({"calibrate"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::vector<std::string> out = lines(run.out);
    ASSERT_EQ(out.size(), 6u) << run.out;
    EXPECT_EQ(out[0].rfind("300 bodów: ", 0), 0u);
    EXPECT_EQ(out[3].rfind("Zmierzony współczynnik kalibrujący: ", 0), 0u);
    EXPECT_EQ(out[4], "Do pliku Velkaro.ini, w sekcji [parameters]:");
    ASSERT_EQ(out[5].rfind("wsp_kal=", 0), 0u);
    const double measured = std::stod(out[5].substr(8));
    // Within 1 percent, e.g. 3.22 measured against 3.2 is 0.6 percent off.
    EXPECT_LT(std::fabs(measured / factor - 1), 0.01) << run.out;
    const std::string log = folder.log();
    // 300, 600 and 1200 baud: divisors 10000, 5000 and 2500.
    for (const char* baud : via == Via::d2xx
                                ? std::vector<const char*>{"baud=300)", "baud=600)", "baud=1200)"}
                                : std::vector<const char*>{"value=0x2710,", "value=0x1388,", "value=0x09C4,"})
        EXPECT_TRUE(has(log, baud)) << baud;
    EXPECT_EQ(folder.pins().back(), 0); // pins left low
}

// Name suffixes stand for the factor, because "." may not appear in a test name.
INSTANTIATE_TEST_SUITE_P(Factors, Calibrate,
                         testing::Combine(testing::ValuesIn(drivers), testing::Values(4.5, 3.2)),
                         [](const auto& info) {
                             return std::string(via_name(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) == 4.5 ? "_4_5" : "_3_2");
                         });

} // namespace
