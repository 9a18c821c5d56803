// velkaro-cli gen as a user runs it: what it writes, what it says, and what it
// refuses without touching the output file.
#include "support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Only builds the argument list without running it, so refusal cases can be listed as table
// values.
Args gen(const std::string& out, const std::string& freq, const Args& generators) {
    Args args{"gen", out, "--freq", freq};
    args.insert(args.end(), generators.begin(), generators.end());
    return args;
}

TEST(Gen, WritesATextWaveformThatInfoLoads) {
    CliFolder folder;
    CliRun run = folder.run(gen("w.txt", "1000000", {"clock:pin=D0,hz=250000", "counter:pins=D4-D5"}));
    ASSERT_EQ(run.code, 0) << run.err;
    // The 250 kHz clock at 1 MHz has a 4-sample period, with D0 high for samples 0 and 1. The
    // counter on D4-D5 adds 0, 16, 32 and 48, giving 1, 17, 32, 48. Lines are joined by CRLF with
    // none after the last.
    EXPECT_EQ(folder.read("w.txt"), "1\r\n17\r\n32\r\n48");
    EXPECT_EQ(lines(run.out), (std::vector<std::string>{
                                  "clock:pin=D0,hz=250000: 250000.000 Hz (zadane 250000 Hz, błąd 0.000 %), "
                                  "okres 4 próbek, wypełnienie 50.000 %",
                                  "counter:pins=D4-D5: okres 4 próbek", "Zapisano 4 próbek: w.txt",
                                  "Ustawiona częstotliwość próbkowania w Hz: 1000000.00000"}));
    EXPECT_EQ(run.err, "");
    CliRun info = folder.run({"info", "w.txt", "--freq", "1000000"});
    // Loading the file back with info checks that it reads as exactly four samples.
    EXPECT_EQ(lines(info.out)[0], "Liczba próbek przebiegu: 4");
}

TEST(Gen, WritesADumpByTheNamesEndingAtTheAchievedFrequency) {
    CliFolder folder;
    // 1100000 Hz gives 1102040.8 Hz; the dump reads back to the same samples there.
    CliRun run = folder.run(gen("w.VCD", "1100000", {"bits:pin=D3,bits=1101", "const:pins=D7,value=1"}));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(folder.read("w.VCD").find("$timescale"), std::string::npos);
    ASSERT_EQ(folder.run({"convert", "w.VCD", "back.txt", "--freq", "1100000"}).code, 0);
    EXPECT_EQ(folder.read("back.txt"), "136\r\n136\r\n128\r\n136");
}

TEST(Gen, LongerThanThePanelLoadsIsWrittenWithAWarning) {
    CliFolder folder;
    CliRun run =
        folder.run({"gen", "w.txt", "--freq", "1000000", "--samples", "2001", "clock:pin=D0,hz=1000"});
    ASSERT_EQ(run.code, 0) << run.err;
    // One sample over 2000 only warns, and the file is still written in full.
    EXPECT_EQ(run.err, "Uwaga: przebieg ma 2001 próbek, a panel programu wczytuje najwyżej 2000\n");
    EXPECT_EQ(lines(folder.read("w.txt")).size(), 2001u);
}

struct Refusal {
    Args args;
    std::string message; // the one line on stderr
};

void PrintTo(const Refusal& r, std::ostream* os) {
    for (const std::string& a : r.args)
        *os << a << ' ';
}

class GenRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(GenRefusal, OneLineExit1AndTheOldFileKept) {
    CliFolder folder;
    // The file is seeded with "7", so any refusal that truncated or rewrote it would show.
    folder.write("w.txt", "7");
    CliRun run = folder.run(GetParam().args);
    EXPECT_EQ(run.code, 1);
    // The message must be exactly one line, with nothing on stdout.
    EXPECT_EQ(run.err, GetParam().message + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.read("w.txt"), "7");
}

INSTANTIATE_TEST_SUITE_P(
    Table, GenRefusal,
    testing::Values(
        Refusal{gen("w.txt", "1000000", {"clock:pin=D0,hz=1000", "saw:pin=D1"}),
                "Generator saw:pin=D1: nieznany rodzaj saw (dozwolone: const, clock, pulse, counter, random, "
                "bits, "
                "uart, spi, i2c)"},
        Refusal{gen("w.txt", "1000000", {"uart:pin=D1,baud=9600,data=A,hex=41"}),
                "Generator uart:pin=D1,baud=9600,data=A,hex=41: podano jednocześnie data i hex"},
        Refusal{gen("w.txt", "899", {"clock:pin=D0,hz=100"}),
                "Częstotliwość próbkowania musi być z zakresu od 900 do 4500000"},
        Refusal{gen("w.txt", "1000000", {"uart:pin=D1,baud=115200,data=Hello"}),
                "Generator uart:pin=D1,baud=115200,data=Hello: przy 1000000.00000 Hz błąd czasu bitu 3.68 % "
                "(dopuszczalne 2 %); najbliższe użyteczne częstotliwości: --freq 2918919 (2918918.91892 Hz)"},
        Refusal{gen("w.txt", "1000000", {"random:pins=D0-D7"}),
                "Generator random nie ma okresu: podaj długość opcją --samples"}));

TEST(Gen, HelpShowsTheCommandWithAnExample) {
    CliFolder folder;
    CliRun run = folder.run({"help", "gen"});
    // The help text must contain a runnable gen example.
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("velkaro-cli gen wave.txt --freq 1000000 clock:pin=D0,hz=100000"),
              std::string::npos)
        << run.out;
}

} // namespace
