// Pattern generators: the argument parser's refusals, each generator's samples,
// overrides, lengths and timing refusals at the achieved frequency.
#include "core/generator_argument.h"
#include "core/generators.h"
#include "core/rate.h"
#include "tests/support/rates.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<uint8_t>;

// Builds a state from set_rates at the requested frequency. A refused frequency fails the current
// test, yet the state is still returned.
GeneratorState rates_at(uint32_t frequency) {
    GeneratorState s;
    EXPECT_TRUE(set_rates(s, frequency)) << frequency;
    return s;
}

// Each text that fails to parse fails the current test with its message and is left out, so later
// generators move down one index. The message is read only on that failure path.
std::vector<GeneratorArgument> generator_args(const std::vector<std::string>& texts) {
    std::vector<GeneratorArgument> result;
    for (const std::string& t : texts) {
        auto parsed = parse_generator_argument(t);
        EXPECT_TRUE(std::holds_alternative<GeneratorArgument>(parsed)) << std::get<std::string>(parsed);
        if (auto* g = std::get_if<GeneratorArgument>(&parsed)) result.push_back(*g);
    }
    return result;
}

// An empty samples leaves the length to the generators; the default 1 MHz makes one sample 1 µs.
GeneratedWaveform generate(const std::vector<std::string>& texts,
                           std::optional<int64_t> samples = std::nullopt, uint32_t frequency = 1000000) {
    return generate_waveform(generator_args(texts), rates_at(frequency), samples);
}

// ---- the parser ----

struct BadArgument {
    std::string text;
    std::string message; // after "Generator <text>: "
};

class ArgumentRefusal : public testing::TestWithParam<BadArgument> {};

TEST_P(ArgumentRefusal, NamesTheArgumentAndTheFault) {
    auto parsed = parse_generator_argument(GetParam().text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    // Each refusal starts with "Generator ", then the argument exactly as given, then ": ".
    EXPECT_EQ(std::get<std::string>(parsed), "Generator " + GetParam().text + ": " + GetParam().message);
}

// Pins run D0..D7, with the lower pin first in a range. hz lies in (0, 10 MHz], duty strictly
// between 0 and 100, and phase in [0, 360). A const value must fit its pin group (2 pins: 0..3). A
// 3-pin Johnson counter has 6 states, so start runs 0..5. A space between number and unit is
// refused, and 0x41 needs 7 data bits, so 5N1 can't carry it.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentRefusal,
    testing::Values(
        BadArgument{"sine:pin=D0",
                    "nieznany rodzaj sine (dozwolone: const, clock, pulse, counter, random, bits, uart, "
                    "spi, i2c)"},
        BadArgument{"clock:pin=D0,hz=1000,freq=2", "nieznany klucz freq"},
        BadArgument{"clock:pin=D0,hz=1000,hz=2000", "klucz hz podany dwukrotnie"},
        BadArgument{"clock:pin=D0,hz", "brak wartości klucza hz (klucz=wartość)"},
        BadArgument{"clock:pin=D0", "brak wymaganego klucza hz"},
        BadArgument{"clock:pin=D8,hz=1000", "pin=D8: wyprowadzenie poza zakresem D0..D7"},
        BadArgument{"counter:pins=D0-D9", "pins=D0-D9: wyprowadzenie poza zakresem D0..D7"},
        BadArgument{"counter:pins=D3-D0", "pins=D3-D0: odwrócony zakres (najpierw niższe wyprowadzenie)"},
        BadArgument{"clock:pin=D0-D1,hz=1000", "pin=D0-D1: potrzebne jedno wyprowadzenie D0..D7"},
        BadArgument{"clock:pin=D0,hz=0", "hz=0: wartość poza zakresem (0..10000000]"},
        BadArgument{"clock:pin=D0,hz=-5", "hz=-5: wartość poza zakresem (0..10000000]"},
        BadArgument{"clock:pin=D0,hz=1k", "hz=1k: to nie jest liczba"},
        BadArgument{"clock:pin=D0,hz=1000,duty=100", "duty=100: wartość poza zakresem (0..100)"},
        BadArgument{"clock:pin=D0,hz=1000,phase=360", "phase=360: wartość poza zakresem [0..360)"},
        BadArgument{"const:pins=D0-D1,value=4", "value=4: wartość poza zakresem 0..3"},
        BadArgument{"const:pins=D0-D7,value=0x100", "value=0x100: wartość poza zakresem 0..255"},
        BadArgument{"counter:pins=D0-D2,kind=johnson,start=6", "start=6: wartość poza zakresem 0..5"},
        BadArgument{"counter:pins=D0-D1,kind=bcd", "kind=bcd: dozwolone binary, gray, johnson"},
        BadArgument{"counter:pins=D0-D1,every=0", "every=0: wartość poza zakresem 1..1000000"},
        BadArgument{"pulse:pin=D0,width=1 ms,period=1s", "width=1 ms: to nie jest liczba"},
        BadArgument{"pulse:pin=D0,width=0,period=1s", "width=0: wartość poza zakresem (0..1000] s"},
        BadArgument{"bits:pin=D0,bits=0120", "bits=0120: potrzebne cyfry 0 i 1"},
        BadArgument{"uart:pin=D0,baud=9600,data=A,hex=41", "podano jednocześnie data i hex"},
        BadArgument{"uart:pin=D0,baud=9600", "brak danych: podaj data albo hex"},
        BadArgument{"uart:pin=D0,baud=9600,hex=4", "hex=4: potrzebne pary cyfr szesnastkowych"},
        BadArgument{"uart:pin=D0,baud=9600,hex=4G", "hex=4G: potrzebne pary cyfr szesnastkowych"},
        BadArgument{"uart:pin=D0,baud=9600,data=A,format=9N1",
                    "format=9N1: potrzebne 5-8 bitów danych, N/E/O i 1 lub 2 bity stopu (np. 8N1)"},
        BadArgument{"uart:pin=D0,baud=9600,data=A,format=5N1", "bajt 0x41 nie mieści się w 5 bitach danych"},
        BadArgument{"spi:sclk=D0,mosi=D1,cs=D0,hz=1000,data=A", "wyprowadzenie D0 użyte w dwóch rolach"},
        BadArgument{"spi:sclk=D0,mosi=D1,hz=1000,mode=4,data=A", "mode=4: wartość poza zakresem 0..3"},
        BadArgument{"i2c:scl=D0,sda=D1,addr=0x80", "addr=0x80: wartość poza zakresem 0..127"},
        BadArgument{"i2c:scl=D0,sda=D1,addr=8,ack=nack", "ack=nack: dozwolone low, high"}));

TEST(ArgumentParser, ReadsValuesUnitsAndEscapedCommas) {
    // In the texts "\," is a literal comma and "\\" one backslash, so the data reads as the four
    // bytes a,b\. Hex digits may be either case, hz accepts 1e3, and units follow the number
    // directly (250ns, 2ms).
    std::vector<GeneratorArgument> g = generator_args(
        {"uart:pin=D3,baud=9600,data=a\\,b\\\\,format=7E2,idle=5,invert=1",
         "pulse:pin=D1,width=250ns,period=2ms,delay=3us,level=0", "const:pins=D2-D5,value=0xC",
         "i2c:scl=D0,sda=D1,addr=0x50,read=1", "spi:sclk=D0,mosi=D1,hz=1e3,mode=3,order=lsb,hex=00fF"});
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(std::string(g[0].data.begin(), g[0].data.end()), "a,b\\");
    EXPECT_EQ(g[0].pins.first, 3);
    EXPECT_EQ(g[0].data_bits, 7);
    EXPECT_EQ(g[0].parity, Parity::even);
    EXPECT_EQ(g[0].stop_bits, 2);
    EXPECT_EQ(g[0].idle, 5u);
    EXPECT_TRUE(g[0].invert);
    EXPECT_DOUBLE_EQ(g[1].width, 250e-9);
    EXPECT_DOUBLE_EQ(g[1].period, 2e-3);
    EXPECT_DOUBLE_EQ(g[1].delay, 3e-6);
    EXPECT_EQ(g[1].level, 0);
    // D2-D5 covers bits 2..5, mask 0x3C, and the value 0xC is kept as given.
    EXPECT_EQ(g[2].pins.mask(), 0x3C);
    EXPECT_EQ(g[2].value, 12u);
    EXPECT_DOUBLE_EQ(g[3].hz, 100000); // the default
    EXPECT_TRUE(g[3].read);
    EXPECT_EQ(g[4].data, (std::vector<uint8_t>{0x00, 0xFF}));
    EXPECT_TRUE(g[4].lsb_first);
}

// ---- periodic generators: one period at 1 MHz ----

struct Pattern {
    std::vector<std::string> generators;
    // One byte per sample; bit n is the level of pin Dn.
    Samples samples;
};

class PeriodicPattern : public testing::TestWithParam<Pattern> {};

TEST_P(PeriodicPattern, GivesTheSamplesOverOneWholeLength) {
    // Without a sample count the length is the shortest one holding whole periods of every
    // generator.
    GeneratedWaveform w = generate(GetParam().generators);
    ASSERT_FALSE(w.error) << *w.error;
    EXPECT_EQ(w.samples, GetParam().samples);
}

// At 1 MHz a 250 kHz clock has 4 samples a period, high first. duty 40 at 200 kHz gives 2 high
// samples of 5 on D2 (value 4), and phase 90 delays by one sample. level=0 makes the pulse low,
// and at delay 4 µs it wraps onto samples 4 and 0. Counter values shift to the group's lowest pin
// (D4 steps by 16). Two-pin Johnson runs 0, 1, 3, 2; start=3 begins at 2, giving 4, 0, 2, 6 on D1.
// Periods 4 and 3 meet at 12.
INSTANTIATE_TEST_SUITE_P(
    Table, PeriodicPattern,
    testing::Values(
        Pattern{{"const:pins=D4-D7,value=0xA"}, {0xA0}}, Pattern{{"clock:pin=D0,hz=250000"}, {1, 1, 0, 0}},
        Pattern{{"clock:pin=D2,hz=200000,duty=40"}, {4, 4, 0, 0, 0}},
        Pattern{{"clock:pin=D0,hz=250000,phase=90"}, {0, 1, 1, 0}},
        Pattern{{"pulse:pin=D0,width=2us,period=5us,delay=1us"}, {0, 1, 1, 0, 0}},
        Pattern{{"pulse:pin=D0,width=2us,period=5us,delay=4us,level=0"}, {0, 1, 1, 1, 0}},
        Pattern{{"counter:pins=D4-D5,every=2"}, {0, 0, 16, 16, 32, 32, 48, 48}},
        Pattern{{"counter:pins=D0-D1,start=2"}, {2, 3, 0, 1}},
        Pattern{{"counter:pins=D0-D2,kind=gray"}, {0, 1, 3, 2, 6, 7, 5, 4}},
        Pattern{{"counter:pins=D0-D2,kind=johnson"}, {0, 1, 3, 7, 6, 4}},
        Pattern{{"counter:pins=D1-D2,kind=johnson,start=3"}, {4, 0, 2, 6}},
        Pattern{{"bits:pin=D7,bits=0110,every=2"}, {0, 0, 128, 128, 128, 128, 0, 0}},
        // Lengths meet at the least common multiple; later generators win on shared pins.
        Pattern{{"clock:pin=D0,hz=250000", "bits:pin=D1,bits=011"}, {1, 3, 2, 0, 3, 3, 0, 2, 3, 1, 2, 2}},
        Pattern{{"const:pins=D0-D7,value=0xFF", "clock:pin=D0,hz=250000", "const:pins=D7,value=0"},
                {0x7F, 0x7F, 0x7E, 0x7E}}));

// With 600 samples the 8-bit counter wraps every 256, so sample 300 holds 44.
TEST(Generators, CounterWrapsAfterEveryState) {
    GeneratedWaveform w = generate({"counter:pins=D0-D7"}, 600);
    ASSERT_FALSE(w.error);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(w.samples[static_cast<size_t>(i)], i % 256) << i;
}

// Fixed expected bytes tie the generator to identical values on every platform, and no seed
// matches seed=1. D2-D5 takes each value's top four bits, moved to D2: 0x91 gives 9 << 2 = 0x24.
TEST(Generators, RandomValuesFollowTheSeedOnEveryPlatform) {
    GeneratedWaveform one = generate({"random:pins=D0-D7"}, 8);
    GeneratedWaveform same = generate({"random:pins=D0-D7,seed=1"}, 8);
    GeneratedWaveform other = generate({"random:pins=D0-D7,seed=2"}, 8);
    GeneratedWaveform nibble = generate({"random:pins=D2-D5"}, 8);
    EXPECT_EQ(one.samples, (Samples{0x91, 0xBE, 0xF8, 0x71, 0x71, 0xC3, 0xE0, 0x85}));
    EXPECT_EQ(same.samples, one.samples);
    EXPECT_NE(other.samples, one.samples);
    for (size_t i = 0; i < 8; ++i) // the group's bits are the value's top bits
        EXPECT_EQ(nibble.samples[i], (one.samples[i] >> 4) << 2);
}

// ---- protocol layout ----

TEST(Generators, UartFrameIsIdleHighStartDataLsbFirstStop) {
    // 4 samples a bit: idle, start, 0x55 from bit 0, stop, one idle bit.
    GeneratedWaveform w = generate({"uart:pin=D1,baud=250000,hex=55"});
    ASSERT_FALSE(w.error) << *w.error;
    // 1 MHz / 250000 baud is 4 samples a bit, and D1 high is value 2. 0x55 (01010101) sent from
    // bit 0 reads 10101010.
    const std::string bits = "1"
                             "0"
                             "10101010"
                             "1"
                             "1";
    Samples expected;
    for (char b : bits)
        expected.insert(expected.end(), 4, b == '1' ? 2 : 0);
    EXPECT_EQ(w.samples, expected);
}

TEST(Generators, UartParityStopBitsAndInversion) {
    // 7E2, inverted, 2 samples a bit: 0x03 has two ones, so even parity is 0.
    GeneratedWaveform w = generate({"uart:pin=D0,baud=500000,hex=03,format=7E2,invert=1,idle=1"});
    ASSERT_FALSE(w.error) << *w.error;
    // Inverted: idle, start, data 1100000, parity 0, two stop bits, idle bit.
    const std::string line = "0"
                             "11"
                             "00001111111111"
                             "11"
                             "0000"
                             "00";
    // One sample per character; on D0 a high level is value 1.
    Samples expected;
    for (char c : line)
        expected.push_back(c == '1' ? 1 : 0);
    EXPECT_EQ(w.samples, expected);
}

TEST(Generators, UartEdgesDoNotDriftOverALongMessage) {
    // 104.17 samples a bit: after 1000 bits the last edge is still the
    // nearest sample to its exact time.
    GeneratedWaveform w = generate({"uart:pin=D0,baud=9600,data=" + std::string(100, 'U')});
    ASSERT_FALSE(w.error) << *w.error;
    ASSERT_EQ(w.samples.size(), 104271u + 104u); // the frames end at 104 + 1000 x 104.1667 = 104270.7
    // Frame 98 starts at bit 980: 104 + 980 x 104.1667 = 102187.3 (whole bits of 104 would give 102024).
    EXPECT_EQ(w.samples[102186], 1);
    EXPECT_EQ(w.samples[102187], 0);
    // The bit-time error 0.480 % equals half a sample out of 104.167 (0.5 / 104.167).
    EXPECT_EQ(w.report[0],
              "uart:pin=D0,baud=9600,data=" + std::string(100, 'U') +
                  ": 104.167 próbek na bit, błąd czasu bitu 0.480 %, 100 ramek od próbki 104 do 104271");
    // The total adds a final idle bit of 104 samples; past the panel's 2000 samples the waveform
    // gets only a warning, not a refusal.
    EXPECT_EQ(w.warning, "Uwaga: przebieg ma 104375 próbek, a panel programu wczytuje najwyżej 2000");
}

TEST(Generators, SpiMode0TransferWithChipSelect) {
    // 4 samples a clock period: idle period, CS low half a period before the
    // first edge and half a period after the last, idle period.
    GeneratedWaveform w = generate({"spi:sclk=D0,mosi=D1,cs=D2,hz=250000,hex=A0"});
    ASSERT_FALSE(w.error) << *w.error;
    ASSERT_EQ(w.samples.size(), 4u + 2 + 32 + 4);
    // CS on D2 is value 4, MOSI on D1 is 2 and SCLK on D0 is 1.
    EXPECT_EQ(Samples(w.samples.begin(), w.samples.begin() + 4), Samples(4, 4)); // CS high, SCLK low
    // Bit 7 (1) from CS falling, clocked at the first rising edge.
    EXPECT_EQ(Samples(w.samples.begin() + 4, w.samples.begin() + 10), (Samples{2, 2, 3, 3, 0, 0}));
    EXPECT_EQ(w.samples[37], 0); // the last bit (0) until CS rises
    EXPECT_EQ(w.samples[38], 4);
}

TEST(Generators, I2cStartAndStopChangeSdaWhileSclIsHigh) {
    GeneratedWaveform w = generate({"i2c:scl=D0,sda=D1,hz=250000,addr=0x7F"});
    ASSERT_FALSE(w.error) << *w.error;
    // Idle, START (SDA falls, SCL high), 9 clocks, STOP, idle.
    ASSERT_EQ(w.samples.size(), 4u + 2 + 36 + 2 + 2 + 4);
    // SCL on D0 is 1 and SDA on D1 is 2. Value 3 is idle, 1 is SDA low while SCL is high (START),
    // and 0 is both low.
    EXPECT_EQ(Samples(w.samples.begin(), w.samples.begin() + 7), (Samples{3, 3, 3, 3, 1, 1, 0}));
    // At the end SCL rises first (1), then SDA rises while SCL is high (3), which is the STOP.
    EXPECT_EQ(Samples(w.samples.end() - 7, w.samples.end()), (Samples{0, 1, 1, 3, 3, 3, 3}));
}

// ---- lengths ----

TEST(Generators, SamplesSetsTheLength) {
    GeneratedWaveform w = generate({"clock:pin=D0,hz=250000", "uart:pin=D1,baud=9600,data=x"}, 3000);
    ASSERT_FALSE(w.error);
    // The sample count overrides the natural length: 3000 is past the panel's 2000 and warns,
    // while exactly 2000 does not.
    EXPECT_EQ(w.samples.size(), 3000u);
    EXPECT_TRUE(w.warning);
    EXPECT_FALSE(generate({"clock:pin=D0,hz=250000"}, 2000).warning);
}

// A refused waveform: the message, and no samples. At 1 MHz.
struct Refusal {
    std::vector<std::string> generators;
    std::string message;
};

class Refused : public testing::TestWithParam<Refusal> {};

// In the Timing table, 1 MHz / 115200 is 8.68 samples a bit; rounded to 9 that is 3.68 % long,
// over the 2 % allowed. At 1 Mbaud a bit is one sample, under the minimum of 2. SPI at 300 kHz has
// 1.67 samples a half period and I2C at 1 MHz has 0.50. A pulse as wide as its period is refused
// at every frequency.
TEST_P(Refused, SaysWhyAndWhatToDo) {
    GeneratedWaveform w = generate(GetParam().generators);
    ASSERT_TRUE(w.error);
    EXPECT_EQ(*w.error, GetParam().message);
    EXPECT_TRUE(w.samples.empty());
}

// The 1 kHz clock has 1000 samples a period and the 999 Hz clock 1001, so the shortest common
// length is 1000 × 1001 = 1001000. random has no period at all, and 10000000 samples is the hard
// limit even when the length is natural.
INSTANTIATE_TEST_SUITE_P(
    Length, Refused,
    testing::Values(
        Refusal{{"clock:pin=D0,hz=999", "clock:pin=D1,hz=1000"},
                "Najkrótsza długość mieszcząca całe okresy wszystkich generatorów to 1001000 próbek, więcej "
                "niż 2000; podaj długość opcją --samples"},
        Refusal{{"clock:pin=D0,hz=1000", "random:pins=D1-D7"},
                "Generator random nie ma okresu: podaj długość opcją --samples"},
        Refusal{{"uart:pin=D0,baud=1,data=x"}, "Przebieg miałby 10000001 próbek, więcej niż 10000000"}));

// ---- timing at the achieved frequency ----

INSTANTIATE_TEST_SUITE_P(
    Timing, Refused,
    testing::Values(
        Refusal{{"uart:pin=D1,baud=115200,data=Hello"},
                "Generator uart:pin=D1,baud=115200,data=Hello: przy 1000000.00000 Hz błąd czasu bitu 3.68 % "
                "(dopuszczalne 2 %); najbliższe użyteczne częstotliwości: --freq 2918919 (2918918.91892 Hz)"},
        Refusal{{"uart:pin=D1,baud=1000000,data=x"},
                "Generator uart:pin=D1,baud=1000000,data=x: przy 1000000.00000 Hz mniej niż 2 próbki na bit "
                "(1.00); najbliższe użyteczne częstotliwości: --freq 2000000 (2000000.00000 Hz)"},
        // 4.35 samples a period would be 4 (8 % off).
        Refusal{
            {"clock:pin=D0,hz=230000"},
            "Generator clock:pin=D0,hz=230000: przy 1000000.00000 Hz błąd okresu 8.00 % (dopuszczalne 5 %); "
            "najbliższe użyteczne częstotliwości: --freq 964286 (964285.71429 Hz) i --freq 1102041 "
            "(1102040.81633 Hz)"},
        Refusal{{"spi:sclk=D0,mosi=D1,hz=300000,data=x"},
                "Generator spi:sclk=D0,mosi=D1,hz=300000,data=x: przy 1000000.00000 Hz mniej niż 2 próbki na "
                "pół okresu (1.67); najbliższe użyteczne częstotliwości: --freq 1200000 (1200000.00000 Hz)"},
        // The clock alone would pass at 1 MHz; the frequencies offered suit both generators.
        Refusal{{"clock:pin=D0,hz=250000", "i2c:scl=D1,sda=D2,addr=1,hz=1000000"},
                "Generator i2c:scl=D1,sda=D2,addr=1,hz=1000000: przy 1000000.00000 Hz mniej niż 2 próbki na "
                "pół okresu (0.50); najbliższe użyteczne częstotliwości: --freq 4000000 (4000000.00000 Hz)"},
        Refusal{{"pulse:pin=D0,width=10us,period=10us"},
                "Generator pulse:pin=D0,width=10us,period=10us: przy 1000000.00000 Hz szerokość impulsu 10 "
                "próbek przy okresie 10 próbek; żadna częstotliwość z zakresu nie wystarcza"}));

TEST(Generators, TimingFollowsTheAchievedFrequencyNotTheRequestedOne) {
    // 1100000 Hz requested gives 1102040.8 Hz: the 1 kHz clock has 1102 samples.
    GeneratedWaveform w = generate({"clock:pin=D0,hz=1000"}, std::nullopt, 1100000);
    ASSERT_FALSE(w.error);
    // 1102040.8 / 1000 = 1102.04, so the period is 1102 samples; 1102040.8 / 1102 = 1000.037 Hz,
    // 0.004 % off.
    EXPECT_EQ(w.samples.size(), 1102u);
    EXPECT_EQ(w.report[0],
              "clock:pin=D0,hz=1000: 1000.037 Hz (zadane 1000 Hz, błąd 0.004 %), okres 1102 próbek, "
              "wypełnienie 50.000 %");
}

} // namespace
