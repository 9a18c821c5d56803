// Value change dumps: the writer's form, text -> dump -> text across the rate
// range, and the reader on dumps from other tools.
#include "core/rate.h"
#include "core/sample_file.h"
#include "core/vcd.h"
#include "tests/support/rates.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

std::vector<uint8_t> samples_of(const SampleReadResult& r) {
    EXPECT_EQ(r.status, ReadStatus::ok);
    return r.samples;
}

// The frequency the chip really produces for a requested one, at a factor.
double achieved(uint32_t requested) {
    GeneratorState s;
    EXPECT_TRUE(set_rates(s, requested)) << requested;
    return s.predkosc_transmisji_ustawiona;
}

TEST(VcdWriter, ThreeSamplesAtOneMegahertz) {
    const uint8_t samples[] = {0x01, 0x01, 0x82};
    const std::string vcd = write_vcd(samples, 3, 1000000.0);
    EXPECT_NE(vcd.find("$timescale 1us $end"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 ! D0 $end"), std::string::npos);
    EXPECT_NE(vcd.find("$var wire 1 ( D7 $end"), std::string::npos);
    EXPECT_EQ(vcd.find("$var wire 8"), std::string::npos);
    // Sample 1 repeats sample 0: no stamp at 1 us. The end at 3 us.
    const std::string body = vcd.substr(vcd.find("$enddefinitions $end\n") + 21);
    EXPECT_EQ(body, "#0\n$dumpvars\n1!\n0\"\n0#\n0$\n0%\n0&\n0'\n0(\n$end\n"
                    "#2\n0!\n1\"\n1(\n#3\n");
}

// The coarsest unit at which every sample starts within 1 % of a period of
// its exact time; whole periods take their own unit.
TEST(VcdWriter, TimeUnitFitsTheSampleRate) {
    const struct {
        double frequency;
        const char* timescale;
        const char* second_sample; // the stamp of a change at sample 1
    } rows[] = {
        {1.0, "1s", "#1"},          {20.0, "10ms", "#5"},       {900.0, "10us", "#111"},
        {1600.0, "10us", "#62"},    {3300.0, "1us", "#303"},    {10000.0, "100us", "#1"},
        {44100.0, "100ns", "#226"}, {1000000.0, "1us", "#1"},   {2000000.0, "100ns", "#5"},
        {3000000.0, "1ns", "#333"}, {4500000.0, "1ns", "#222"}, {1234567.0, "10ns", "#81"},
        {4000000.0, "10ns", "#25"},
    };
    const uint8_t samples[] = {0, 1};
    for (const auto& row : rows) {
        const std::string vcd = write_vcd(samples, 2, row.frequency);
        EXPECT_NE(vcd.find(std::string("$timescale ") + row.timescale + " $end"), std::string::npos)
            << row.frequency << " Hz: " << vcd;
        EXPECT_NE(vcd.find(std::string("$end\n") + row.second_sample + "\n1!\n"), std::string::npos)
            << row.frequency << " Hz: " << vcd;
    }
}

TEST(VcdWriter, TimesAreRoundedFromTheSampleIndexNotSummed) {
    // 1234567 Hz: 810.0004 ns per sample; summing rounded periods would drift
    // by 0.4 ns per sample.
    EXPECT_EQ(vcd_sample_time_ns(1, 1234567.0), 810);
    EXPECT_EQ(vcd_sample_time_ns(2000, 1234567.0), 1620001);
    EXPECT_EQ(vcd_sample_time_ns(3, 3000000.0), 1000);
    EXPECT_EQ(vcd_sample_time_ns(1, 3000000.0), 333);
    EXPECT_EQ(vcd_sample_time_ns(2, 3000000.0), 667);
}

// Text file -> samples -> dump -> samples -> text file, at achieved
// frequencies across the range (factor 4.5), whole-ns periods or not.
class VcdRoundTrip : public testing::TestWithParam<double> {};

TEST_P(VcdRoundTrip, TextToDumpAndBackGivesTheSameSamples) {
    const double f = GetParam();
    std::mt19937 random(static_cast<unsigned>(f));
    for (int count : {1, 2, 3, 17, 255, 1000, 1999, 2000}) {
        std::vector<uint8_t> samples(static_cast<size_t>(count));
        // Runs of equal values, so only some samples are written.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = i == 0 || random() % 3 == 0 ? static_cast<uint8_t>(random()) : samples[i - 1];
        std::istringstream text(write_samples(samples.data(), count));
        std::vector<uint8_t> loaded = samples_of(read_samples(text));
        std::vector<uint8_t> back = samples_of(read_vcd(write_vcd(loaded.data(), count, f), f));
        ASSERT_EQ(write_samples(back.data(), static_cast<int>(back.size())),
                  write_samples(samples.data(), count))
            << count << " samples at " << f << " Hz";
    }
}

std::vector<double> range_frequencies() {
    std::vector<double> f;
    for (uint32_t requested :
         {900u, 901u, 1234u, 9999u, 44100u, 100000u, 333333u, 900000u, 1000000u, 1100000u, 1234567u, 1728000u,
          2000000u, 2999999u, 3000000u, 3500000u, 4100000u, 4500000u})
        f.push_back(achieved(requested));
    // The requested values themselves, some with periods of no whole ns.
    for (double requested : {900.0, 1234567.0, 3000000.0, 4500000.0, 1500001.0})
        f.push_back(requested);
    return f;
}

INSTANTIATE_TEST_SUITE_P(AcrossTheRange, VcdRoundTrip, testing::ValuesIn(range_frequencies()));

TEST(VcdRoundTrip, EveryCountUpTo2000AtARateWithoutWholeNanoseconds) {
    const double f = achieved(3000000); // 3 MHz: 333.33 ns
    std::vector<uint8_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i / 7 * 37);
    for (int count = 1; count <= 2000; ++count) {
        std::vector<uint8_t> back = samples_of(read_vcd(write_vcd(samples.data(), count, f), f));
        ASSERT_EQ(back.size(), static_cast<size_t>(count));
        ASSERT_TRUE(std::equal(back.begin(), back.end(), samples.begin())) << count;
    }
}

// Dumps as other tools write them.
struct ReadCase {
    const char* name;
    const char* dump;
    double frequency;
    std::vector<uint8_t> samples;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class VcdReader : public testing::TestWithParam<ReadCase> {};

TEST_P(VcdReader, Samples) {
    const ReadCase& c = GetParam();
    SampleReadResult r = read_vcd(c.dump, c.frequency);
    ASSERT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(r.samples, c.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Dumps, VcdReader,
    testing::Values(
        // Lower-case names in nested scopes, out of order, odd identifiers; a
        // clock wire that is no channel; 1 us timescale at 1 kHz.
        ReadCase{"names",
                 R"($timescale 1 us $end
$scope module top $end
$scope module capture $end
$var wire 1 a% d1 $end
$var wire 1 #x d0 $end
$var wire 1 @ clock $end
$var wire 1 }} d7 $end
$upscope $end
$upscope $end
$enddefinitions $end
#0
$dumpvars
1#x
0a%
1@
x}}
$end
#1000
0#x
1a%
0@
#2000
1}}
#3000
)",
                 1000.0,
                 {0x01, 0x02, 0x82}},
        // No D names: the first 8-bit bus, with x and z bits, short and long values.
        ReadCase{"bus",
                 R"($timescale 10ns $end
$scope module m $end
$var wire 1 ! enable $end
$var reg 8 " value [7:0] $end
$var wire 8 # other [7:0] $end
$upscope $end
$enddefinitions $end
#0
b1x1z "
b11111111 #
#10
B1100000011 "
#20
r1.5 !
b0 "
#30
)",
                 10000000.0,
                 {0x0A, 0x03, 0x00}},
        // No names, no bus: the first one-bit wires in declaration order.
        ReadCase{"first wires",
                 R"($timescale 1ns $end
$var real 64 r level $end
$var wire 1 p a $end
$var wire 1 q b $end
$var wire 1 s c $end
$enddefinitions $end
#0
0p 1q zs
r0.25 r
#500
1p
#1000
$dumpoff
xp xq xs
$end
#1500
$dumpon
1p 1q 1s
$end
#2000
)",
                 2000000.0,
                 {0x02, 0x03, 0x00, 0x07}},
        // The first time stamp is where sampling starts; fs timescale.
        ReadCase{"late start",
                 R"($timescale 100 fs $end
$var wire 1 ! D0 $end
$enddefinitions $end
$comment captured $end
#7000000
1!
#17000000
0!
#27000000
)",
                 1000000.0,
                 {0x01, 0x00}},
        // A unit coarser than the period: the value in force, not the next.
        ReadCase{"coarse unit",
                 "$timescale 1us $end $var wire 8 # bus $end $enddefinitions $end "
                 "#0 b101 # #1 b1010 # #2",
                 2000000.0,
                 {0x05, 0x05, 0x0A, 0x0A}},
        // A value but one time stamp: one sample.
        ReadCase{"single", "$var wire 1 ! D3 $end $enddefinitions $end #5 1!", 900.0, {0x08}},
        // Rounding of the count: 2.4 periods give 2 samples, 2.5 give 3.
        ReadCase{"count down", "$var wire 1 ! D0 $end $enddefinitions $end #0 1! #2400", 1e6, {1, 1}},
        ReadCase{"count up", "$var wire 1 ! D0 $end $enddefinitions $end #0 1! #2500", 1e6, {1, 1, 1}},
        // Seconds as the unit.
        ReadCase{"seconds",
                 "$timescale 1 s $end $var wire 1 ! D0 $end $enddefinitions $end #0 1! #1 0! #2",
                 1.0,
                 {1, 0}}),
    [](const testing::TestParamInfo<ReadCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(VcdReader, SameWaveformInEveryTimescale) {
    const char* scales[][2] = {
        {"1 s", "1"},        {"100 ms", "10"},       {"10 ms", "100"},          {"1 ms", "1000"},
        {"1 us", "1000000"}, {"10 ns", "100000000"}, {"1 ps", "1000000000000"}, {"1 fs", "1000000000000000"}};
    for (auto& scale : scales) {
        const std::string one = scale[1];
        const std::string dump = std::string("$timescale ") + scale[0] +
                                 " $end $var wire 8 ! bus $end $enddefinitions $end #0 b101 ! #" + one +
                                 " b11 ! #" + one + "0";
        // A change after one second, the end after ten: at 1 Hz sample 0 is 5, the rest 3.
        std::vector<uint8_t> expected(10, 3);
        expected[0] = 5;
        EXPECT_EQ(samples_of(read_vcd(dump, 1.0)), expected) << scale[0];
    }
}

TEST(VcdReader, LongerThan2000SamplesIsRefusedWhole) {
    const std::string base = "$var wire 1 ! D0 $end $enddefinitions $end #0 1! #";
    EXPECT_EQ(read_vcd(base + "2000000", 1e6).samples.size(), 2000u); // exactly 2000
    EXPECT_EQ(read_vcd(base + "2000499", 1e6).samples.size(), 2000u);
    SampleReadResult r = read_vcd(base + "2000500", 1e6);
    EXPECT_EQ(r.status, ReadStatus::too_many_samples);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(read_status_message(r.status), "Plik zawiera więcej niż 2000 próbek");
    EXPECT_EQ(read_vcd(base + "18446744073709551615", 900.0).status, ReadStatus::too_many_samples);
}

TEST(VcdReader, WhatIsNoReadableDumpIsAReadError) {
    const char* const bad[] = {
        "",
        "hello",
        "1\r\n2\r\n3",                                // a sample file
        "$var wire 1 ! D0 $end #0 1!",                // no $enddefinitions
        "$var wire 1 ! D0 $enddefinitions $end",      // unterminated $var
        "$var wire 1 ! $end $enddefinitions $end",    // no reference
        "$var wire 0 ! D0 $end $enddefinitions $end", // width 0
        "$var wire x ! D0 $end $enddefinitions $end", // width not a number
        "$timescale 3 ns $end $var wire 1 ! D0 $end $enddefinitions $end",
        "$timescale 1 hs $end $var wire 1 ! D0 $end $enddefinitions $end",
        "$var real 64 ! D0 $end $enddefinitions $end #0 r1 !",              // no wire to sample
        "$var wire 1 ! D0 $end $enddefinitions $end #0 1?",                 // unknown identifier
        "$var wire 1 ! D0 $end $enddefinitions $end #0 b102 !",             // not a bit
        "$var wire 1 ! D0 $end $enddefinitions $end #0 b1",                 // vector without identifier
        "$var wire 1 ! D0 $end $enddefinitions $end #0 q!",                 // not a value
        "$var wire 1 ! D0 $end $enddefinitions $end #10 1! #5",             // time goes back
        "$var wire 1 ! D0 $end $enddefinitions $end #1x",                   // stamp not a number
        "$var wire 1 ! D0 $end $enddefinitions $end #18446744073709551616", // beyond 64 bits
        "$var wire 1 ! D0 $end $enddefinitions $end $comment open",         // unterminated comment
        "$var wire 1 ! D0 $end $enddefinitions $end $upscope $end",         // a declaration after the header
        "$var wire 1 ! D0 $end stray $enddefinitions $end",
        "$var wire 1 ! D0 $end $enddefinitions $end",    // declarations only: no waveform
        "$var wire 1 ! D0 $end $enddefinitions $end #7", // a time stamp alone: no sample
    };
    for (const char* dump : bad) {
        SampleReadResult r = read_vcd(dump, 1e6);
        EXPECT_EQ(r.status, ReadStatus::read_error) << dump;
        EXPECT_TRUE(r.samples.empty()) << dump;
    }
    EXPECT_EQ(read_vcd("$var wire 1 ! D0 $end $enddefinitions $end #0 1!", 0.0).status,
              ReadStatus::read_error);
    EXPECT_EQ(read_status_message(ReadStatus::read_error), "Błąd odczytu pliku");
}

TEST(VcdNames, EndingDecidesTheFormat) {
    EXPECT_TRUE(is_vcd_name("capture.vcd"));
    EXPECT_TRUE(is_vcd_name("C:\\dane\\ZRZUT.VCD"));
    EXPECT_FALSE(is_vcd_name("vcd"));
    EXPECT_FALSE(is_vcd_name("wave.txt"));
    EXPECT_FALSE(is_vcd_name("wave.vcd.txt"));
}

} // namespace
