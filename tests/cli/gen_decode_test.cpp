// Generated waveforms judged by sigrok-cli's protocol decoders, which nobody
// here wrote: UART, SPI and I2C give back exactly the bytes given, and the PWM
// decoder measures clocks from the dump's edges. Also through the virtual
// chip: gen, then play, then decode the chip's own recording.
#include "support.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Runs the command through the shell and returns all it printed on stdout. Stderr is captured only
// when the command redirects it, as decode does with 2>&1. If popen fails the result is empty,
// which decode then sees as no annotations at all. The exit status from pclose is discarded.
std::string run_command(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        // Reads in 4096-byte chunks until fread returns 0 at the end of the stream.
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
            output.append(buf, n);
        pclose(pipe);
    }
    return output;
}

// Seconds per time unit of a dump ("$timescale 1ns $end", "10 us", ...).
double dump_time_unit(const std::string& vcd) {
    std::smatch m;
    // A dump without a $timescale declaration is taken to count in nanoseconds.
    if (!std::regex_search(vcd, m, std::regex(R"(\$timescale\s*(\d+)\s*(s|ms|us|ns|ps|fs)\s*\$end)")))
        return 1e-9;
    const std::string unit = m[2];
    // The regex admits only these six units, so the last branch can only be fs.
    const double scale = unit == "s"    ? 1
                         : unit == "ms" ? 1e-3
                         : unit == "us" ? 1e-6
                         : unit == "ns" ? 1e-9
                         : unit == "ps" ? 1e-12
                                        : 1e-15;
    // For example, "$timescale 10 us $end" gives 10 * 1e-6 = 1e-5 seconds per time unit.
    return std::stod(m[1]) * scale;
}

// The two vectors are parallel: index i in annotations and in starts refers to the same output
// line of sigrok-cli.
struct Decoded {
    std::vector<std::string> annotations; // without the "uart-1: " prefix
    // Dividing a start by sigrok_rate turns it into seconds, which is how frame spacing is
    // compared with the baud rate.
    std::vector<long> starts;             // first sample of each, in sigrok's samples
    double sigrok_rate = 0;               // sigrok's samples per second after downsampling
};

// Runs a decoder over a dump whose samples come at `sample_rate`, keeping
// about 8 of sigrok's samples per waveform sample so long dumps stay fast.
Decoded decode(const std::filesystem::path& vcd, double sample_rate, const std::string& decoder,
               const std::string& annotations, const CliFolder& folder) {
    // The dump's text is read through the folder by file name only, so only the time unit is taken
    // from it here.
    const double unit = dump_time_unit(folder.read(vcd.filename().string()));
    // The downsample factor is chosen so that sigrok sees about 8 of its samples per waveform
    // sample. At 1 MHz with a 1 ns unit, 1/(1e6 * 1e-9) = 1000 units per sample, and 1000 / 8
    // gives 125. If the quotient falls below 1 it is clamped to 1, so sigrok never gets a zero
    // factor.
    const long downsample = std::max(1L, static_cast<long>(1 / (sample_rate * unit) / 8));
    Decoded d;
    // Continuing the example, 1 / (1e-9 * 125) = 8e6, which is eight times the 1 MHz sample rate.
    d.sigrok_rate = 1 / (unit * static_cast<double>(downsample));
    // --protocol-decoder-samplenum prefixes each annotation with its start and end sample. The
    // 2>&1 folds sigrok's own errors into the same text, so they fail the test through the else
    // branch below.
    const std::string out =
        run_command("sigrok-cli -I vcd:downsample=" + std::to_string(downsample) + " -i '" + vcd.string() +
                    "' -P " + decoder + " -A " + annotations + " --protocol-decoder-samplenum 2>&1");
    std::istringstream in(out);
    std::string line;
    // The regex captures the start sample, skips the end sample and the decoder instance name such
    // as uart-1, and captures the annotation text.
    std::regex annotation(R"((\d+)-\d+ [a-z0-9]+-\d+: (.*))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, annotation)) {
            d.starts.push_back(std::stol(m[1]));
            d.annotations.push_back(m[2]);
        } else {
            // Any line that is not an annotation, such as a warning, an error or an empty line, is
            // recorded as a non-fatal failure, and parsing continues.
            ADD_FAILURE() << "sigrok-cli: " << line;
        }
    }
    return d;
}

// Each byte becomes two uppercase hex digits, for example "Hi" gives {"48", "69"}. Iterating as
// unsigned char keeps bytes of 0x80 and above from sign-extending, so 0xFF prints as "FF".
std::vector<std::string> hex_bytes(const std::string& bytes) {
    std::vector<std::string> result;
    for (unsigned char c : bytes) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", c);
        result.push_back(buf);
    }
    return result;
}

// The arguments' own escape for commas in data.
std::string escaped(const std::string& text) {
    // Puts a backslash before every comma and backslash, so "a,b" becomes "a\,b" and the comma
    // stays part of the data instead of splitting the generator argument.
    std::string result;
    for (char c : text)
        result += c == ',' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return result;
}

// Builds "gen <out> --freq <freq>" followed by each generator in order. A nonzero exit is recorded
// with stderr as a non-fatal failure, and the run is returned so callers can parse its stdout.
CliRun generate(const CliFolder& folder, const std::string& out, const std::string& freq,
                const Args& generators) {
    Args args{"gen", out, "--freq", freq};
    args.insert(args.end(), generators.begin(), generators.end());
    CliRun run = folder.run(args);
    EXPECT_EQ(run.code, 0) << run.err;
    return run;
}

// ---- UART: formats, baud rates, frequencies ----

struct UartCase {
    // The same value feeds gen's --freq, truncated to an integer, and decode's downsampling.
    double frequency; // achieved for the typed value
    int baud;
    std::string format;
    bool invert;
    std::string data;
};

// Gives gtest a readable name for each parameter in failure output.
void PrintTo(const UartCase& c, std::ostream* os) {
    *os << c.frequency << " Hz " << c.baud << " " << c.format << (c.invert ? " inverted" : "");
}

class UartDecode : public testing::TestWithParam<UartCase> {};

TEST_P(UartDecode, GivesBackTheBytesFrameByFrame) {
    const UartCase& c = GetParam();
    CliFolder folder;
    // The data is passed as concatenated hex so that bytes such as 0x00 survive the argument. For
    // "Hello" the lambda builds "48656C6C6F".
    generate(folder, "u.vcd", std::to_string(static_cast<long>(c.frequency)),
             {"uart:pin=D5,baud=" + std::to_string(c.baud) + ",hex=" +
              [&] {
                  std::string hex;
                  for (const std::string& b : hex_bytes(c.data))
                      hex += b;
                  return hex;
              }() +
              ",format=" + c.format + ",invert=" + (c.invert ? "1" : "0")});
    // The format is read as three characters: data bits, parity letter and stop bits. "7O2" gives
    // 7 data bits, odd parity and 2 stop bits. Any parity letter other than N or E is treated as
    // odd.
    const int data_bits = c.format[0] - '0';
    const std::string parity = c.format[1] == 'N' ? "none" : c.format[1] == 'E' ? "even" : "odd";
    Decoded d =
        decode(folder.dir / "u.vcd", c.frequency,
               "uart:rx=D5:baudrate=" + std::to_string(c.baud) + ":data_bits=" + std::to_string(data_bits) +
                   ":parity=" + parity + ":invert_rx=" + (c.invert ? "yes" : "no"),
               "uart=rx-data:rx-start:rx-parity-err:rx-warnings", folder);
    std::vector<std::string> data;
    std::vector<long> frame_starts;
    // Start-bit annotations time the frames, and everything else is collected as data in order.
    for (size_t i = 0; i < d.annotations.size(); ++i) {
        if (d.annotations[i] == "Start bit")
            frame_starts.push_back(d.starts[i]);
        else
            data.push_back(d.annotations[i]); // a parity error or warning fails the comparison
    }
    EXPECT_EQ(data, hex_bytes(c.data));
    // Frames follow each other at 1 + data + parity + stop bits.
    const int frame_bits = 1 + data_bits + (c.format[1] == 'N' ? 0 : 1) + (c.format[2] - '0');
    // At 9600 baud, 8N1, 1 MHz and a 1 ns unit, sigrok_rate is 8e6, so a frame is 10 * 8e6 / 9600
    // ≈ 8333.3 sigrok samples.
    const double frame = frame_bits * d.sigrok_rate / c.baud;
    // For the same case this is 8e6 / 1e6 + 1 = 9 sigrok samples.
    const double tolerance = d.sigrok_rate / c.frequency + 1; // one waveform sample
    // Only consecutive starts are compared, so a single frame checks no spacing at all.
    for (size_t k = 1; k < frame_starts.size(); ++k)
        EXPECT_NEAR(static_cast<double>(frame_starts[k] - frame_starts[k - 1]), frame, tolerance) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, UartDecode,
    testing::Values(UartCase{1000000, 9600, "8N1", false, "Hello"},
                    UartCase{4500000, 115200, "8N1", false, "Hello, world"},
                    UartCase{2000000, 57600, "7E1", false, "Velkaro"},
                    UartCase{1000000, 19200, "7O2", false, "ok?"},
                    UartCase{3000000, 38400, "6N2", false, std::string("\x00\x15\x3F\x2A", 4)},
                    UartCase{1000000, 9600, "5E1", true, "\x1F\x01\x10"},
                    UartCase{4500000, 225000, "8O1", false, std::string("\x00\xFF\x55\xAA", 4)},
                    UartCase{1000000, 100000, "8E2", false, "\x80\x01"},
                    UartCase{900, 300, "8N1", false, "Hi"}));

TEST(UartDecode, TextDataIsItsUtf8Bytes) {
    CliFolder folder;
    // The text is given with data= rather than hex=, and its comma is escaped so that it stays in
    // the data.
    generate(folder, "u.vcd", "1000000", {"uart:pin=D0,baud=9600,data=" + escaped("Zażółć, gęś")});
    Decoded d = decode(folder.dir / "u.vcd", 1000000, "uart:rx=D0:baudrate=9600", "uart=rx-data", folder);
    // Both sides come from the same literal, so the expected bytes are whatever the source
    // encoding gives it.
    EXPECT_EQ(d.annotations, hex_bytes("Zażółć, gęś"));
}

// ---- SPI: every mode, both bit orders, with and without CS ----

struct SpiCase {
    double frequency;
    int hz;
    int mode;
    bool lsb_first;
    bool cs;
};

void PrintTo(const SpiCase& c, std::ostream* os) {
    *os << c.frequency << " Hz, SCLK " << c.hz << " Hz, mode " << c.mode << (c.lsb_first ? " lsb" : " msb")
        << (c.cs ? " with CS" : "");
}

class SpiDecode : public testing::TestWithParam<SpiCase> {};

TEST_P(SpiDecode, GivesBackTheBytes) {
    const SpiCase& c = GetParam();
    // These are the same seven bytes that the hex in the generator argument spells out.
    const std::string data("\xA5\x00\xFFHi\x01\x80", 7);
    CliFolder folder;
    std::string generator_arg = "spi:sclk=D6,mosi=D2,hz=" + std::to_string(c.hz) +
                                ",mode=" + std::to_string(c.mode) +
                                ",order=" + (c.lsb_first ? "lsb" : "msb") + ",hex=A500FF486901" + "80";
    // Without CS, the SPI decoder frames bytes from the clock edges alone.
    if (c.cs) generator_arg += ",cs=D0";
    generate(folder, "s.vcd", std::to_string(static_cast<long>(c.frequency)), {generator_arg});
    // The mode is split into clock polarity (its high bit) and phase (its low bit). Mode 2 gives
    // cpol=1, cpha=0, and mode 3 gives cpol=1, cpha=1.
    std::string decoder = "spi:clk=D6:mosi=D2:cpol=" + std::to_string(c.mode >> 1) +
                          ":cpha=" + std::to_string(c.mode & 1) +
                          ":bitorder=" + (c.lsb_first ? "lsb" : "msb") + "-first";
    if (c.cs) decoder += ":cs=D0";
    Decoded d = decode(folder.dir / "s.vcd", c.frequency, decoder, "spi=mosi-data", folder);
    EXPECT_EQ(d.annotations, hex_bytes(data));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SpiDecode,
    testing::Values(SpiCase{1000000, 100000, 0, false, true}, SpiCase{1000000, 250000, 1, false, true},
                    SpiCase{2000000, 250000, 2, true, true}, SpiCase{4500000, 750000, 3, false, true},
                    SpiCase{3000000, 500000, 0, true, false}, SpiCase{1000000, 100000, 1, true, false},
                    SpiCase{900, 100, 2, false, false}, SpiCase{2000000, 400000, 3, true, false}));

// ---- I2C: writes and reads, acknowledged or not ----

struct I2cCase {
    double frequency;
    int hz;
    int address;
    bool read;
    bool ack;
};

void PrintTo(const I2cCase& c, std::ostream* os) {
    *os << c.frequency << " Hz, SCL " << c.hz << " Hz, address " << c.address << (c.read ? " read" : " write")
        << (c.ack ? "" : " NACK");
}

class I2cDecode : public testing::TestWithParam<I2cCase> {};

TEST_P(I2cDecode, GivesBackAddressBytesAndAcknowledges) {
    const I2cCase& c = GetParam();
    CliFolder folder;
    // ack=low has the generator hold SDA low in the acknowledge slot, which the decoder reports as
    // ACK. ack=high is reported as NACK.
    generate(folder, "i.vcd", std::to_string(static_cast<long>(c.frequency)),
             {"i2c:scl=D7,sda=D3,hz=" + std::to_string(c.hz) + ",addr=" + std::to_string(c.address) +
              ",read=" + (c.read ? "1" : "0") + ",ack=" + (c.ack ? "low" : "high") + ",hex=00A5FF"});
    Decoded d = decode(folder.dir / "i.vcd", c.frequency, "i2c:scl=D7:sda=D3",
                       "i2c=start:stop:ack:nack:address-read:address-write:data-read:data-write", folder);
    const std::string direction = c.read ? "read" : "write";
    const std::string ack = c.ack ? "ACK" : "NACK";
    char address[8];
    // The address is written as two uppercase hex digits, so 0x08 gives "08" and 0x3C gives "3C".
    std::snprintf(address, sizeof address, "%02X", c.address);
    // The decoder names the direction bit too.
    std::vector<std::string> expected{"Start", c.read ? "Read" : "Write",
                                      "Address " + direction + ": " + address, ack};
    for (const char* byte : {"00", "A5", "FF"}) {
        expected.push_back("Data " + direction + ": " + byte);
        expected.push_back(ack);
    }
    expected.push_back("Stop");
    EXPECT_EQ(d.annotations, expected);
}

INSTANTIATE_TEST_SUITE_P(Transfers, I2cDecode,
                         testing::Values(I2cCase{1000000, 100000, 0x50, false, true},
                                         I2cCase{4500000, 400000, 0x3C, true, true},
                                         I2cCase{2000000, 100000, 0x08, false, false},
                                         I2cCase{900, 100, 0x7F, true, false},
                                         I2cCase{1000000, 250000, 0x00, false, true}));

// ---- clocks: frequency and duty from the dump's edges ----

struct ClockCase {
    // Passed to gen's --freq exactly as typed.
    std::string freq; // typed
    std::string generator_arg;
};

void PrintTo(const ClockCase& c, std::ostream* os) {
    *os << c.freq << " Hz " << c.generator_arg;
}

class ClockMeasure : public testing::TestWithParam<ClockCase> {};

double seconds_of(const std::string& text) {
    // "33.0 μs", "1.0 ms", "250.0 ns", "1.0 s"
    std::smatch m;
    // Text in any other form gives -1. For example, "33.0 μs" gives 33e-6, and the μ is matched
    // byte for byte.
    if (!std::regex_match(text, m, std::regex(R"(([\d.]+) (ns|μs|ms|s))"))) return -1;
    const std::string unit = m[2];
    return std::stod(m[1]) * (unit == "ns" ? 1e-9 : unit == "μs" ? 1e-6 : unit == "ms" ? 1e-3 : 1);
}

TEST_P(ClockMeasure, PeriodAndDutyAreWhatTheToolReports) {
    CliFolder folder;
    // This first run, with one sample, exists only to read the summary line. Its file is
    // overwritten by the second run.
    CliRun probe = generate(folder, "c.vcd", GetParam().freq, {"--samples", "1", GetParam().generator_arg});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        probe.out, m,
        std::regex(
            R"(: ([\d.]+) Hz \(zadane ([\d.e+]+) Hz, błąd (-?[\d.]+) %\), okres (\d+) próbek, wypełnienie ([\d.]+) %)")))
        << probe.out;
    const double reported_hz = std::stod(m[1]), requested_hz = std::stod(m[2]), error = std::stod(m[3]);
    const long period = std::stol(m[4]);
    const double duty = std::stod(m[5]);
    // The achieved sample rate can differ from the typed --freq, and decoding needs the achieved
    // one.
    ASSERT_TRUE(std::regex_search(probe.out, m, std::regex(R"(w Hz: ([\d.]+))")));
    const double frequency = std::stod(m[1]);
    // Twenty periods, so the decoder sees whole ones.
    generate(folder, "c.vcd", GetParam().freq,
             {"--samples", std::to_string(period * 20), GetParam().generator_arg});

    Decoded d = decode(folder.dir / "c.vcd", frequency, "pwm:data=D1", "pwm", folder);
    // At least ten annotations means at least five duty and period pairs.
    ASSERT_GE(d.annotations.size(), 10u);
    const double resolution = 1 / d.sigrok_rate; // one of sigrok's samples
    // Annotations alternate duty then period, and a trailing unpaired annotation is ignored.
    for (size_t i = 0; i + 1 < d.annotations.size(); i += 2) {
        const double measured_duty = std::stod(d.annotations[i]);
        const double measured_period = seconds_of(d.annotations[i + 1]);
        // Each of two edges can be off by one sigrok sample. As a percentage of a period this is
        // 100 * 2 * resolution * f. At 30 kHz with resolution 125 ns, that is 0.75 %.
        EXPECT_NEAR(measured_duty, duty, 100 * 2 * resolution * reported_hz) << d.annotations[i];
        // A period error of 2 * resolution moves the frequency by about f² * 2 * resolution. At 30
        // kHz with resolution 125 ns, that is 900e6 * 250e-9 = 225 Hz.
        EXPECT_NEAR(1 / measured_period, reported_hz, reported_hz * reported_hz * 2 * resolution)
            << d.annotations[i + 1];
    }
    // The reported error is the distance from the requested frequency.
    EXPECT_NEAR((reported_hz - requested_hz) / requested_hz * 100, error, 0.001);
    // The bound is 100 * 0.05 / 0.95 ≈ 5.263 %.
    EXPECT_LE(std::fabs(error), 100 * 0.05 / (1 - 0.05));
}

INSTANTIATE_TEST_SUITE_P(Clocks, ClockMeasure,
                         testing::Values(ClockCase{"1000000", "clock:pin=D1,hz=30000,duty=25"},
                                         ClockCase{"4500000", "clock:pin=D1,hz=1000,phase=90"},
                                         ClockCase{"900", "clock:pin=D1,hz=100,duty=33"},
                                         ClockCase{"1100000", "clock:pin=D1,hz=77777,duty=70"}));

// ---- through the virtual chip ----

struct ChipCase {
    std::string generator;
    std::string decoder;
    std::string annotations;
    std::vector<std::string> expected;
};

void PrintTo(const ChipCase& c, std::ostream* os) {
    *os << c.generator;
}

class ThroughTheChip : public testing::TestWithParam<ChipCase> {};

TEST_P(ThroughTheChip, PlayPutsTheSameBytesOnThePins) {
    const ChipCase& c = GetParam();
    CliFolder folder;
    // The waveform is written as text, played at the same rate, and the virtual chip's recording
    // is then decoded like one of gen's own dumps.
    generate(folder, "w.txt", "1000000", {c.generator});
    CliRun play = folder.run({"play", "w.txt", "--freq", "1000000"});
    ASSERT_EQ(play.code, 0) << play.err;
    Decoded d = decode(folder.recording(), 1000000, c.decoder, c.annotations, folder);
    // "Hi!" arrives as 48 69 21 and "ok" as 6F 6B. The I2C address-write selection yields both
    // "Write" and the address annotation.
    EXPECT_EQ(d.annotations, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ThroughTheChip,
                         testing::Values(ChipCase{"uart:pin=D1,baud=38400,data=Hi!",
                                                  "uart:rx=D1:baudrate=38400",
                                                  "uart=rx-data",
                                                  {"48", "69", "21"}},
                                         ChipCase{"spi:sclk=D0,mosi=D1,cs=D2,hz=100000,mode=1,hex=C0FFEE",
                                                  "spi:clk=D0:mosi=D1:cs=D2:cpha=1",
                                                  "spi=mosi-data",
                                                  {"C0", "FF", "EE"}},
                                         ChipCase{"i2c:scl=D4,sda=D5,addr=0x50,data=ok",
                                                  "i2c:scl=D4:sda=D5",
                                                  "i2c=address-write:data-write",
                                                  {"Write", "Address write: 50", "Data write: 6F",
                                                   "Data write: 6B"}}));

} // namespace
