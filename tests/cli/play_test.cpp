// velkaro-cli play streaming to the virtual chip: what reached the pins,
// sample by sample, and the gaps the player reports against those in the
// chip's recording.
#include "support.h"
#include "tests/stream/recording.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The counter as a dump with 1 us per sample, wires D0..D7.
std::string counter_dump(uint64_t count, uint64_t bad_at = UINT64_MAX) {
    std::string text = "$timescale 1us $end\n$scope module t $end\n";
    for (int k = 0; k < 8; ++k)
        text += "$var wire 1 " + std::string(1, static_cast<char>('a' + k)) + " D" + std::to_string(k) +
                " $end\n";
    text += "$upscope $end\n$enddefinitions $end\n"; // 12 lines so far
    // The loop runs count + 1 times, so a final timestamp closes the last sample. After sample 0,
    // only bits that differ from counter(i - 1) are written.
    for (uint64_t i = 0; i <= count; ++i) {
        text += "#" + std::to_string(i) + "\n";
        if (i == count) break;
        // The unparseable line goes right after that sample's timestamp.
        if (i == bad_at) text += "oops\n";
        for (int k = 0; k < 8; ++k)
            if (i == 0 || (((counter(i) ^ counter(i - 1)) >> k) & 1))
                text += std::to_string((counter(i) >> k) & 1) + static_cast<char>('a' + k) + "\n";
    }
    return text;
}

// Returns UINT64_MAX when the label is missing, so an absent line fails every equality check.
// stoull stops at the first non-digit.
uint64_t number_after(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    return at == std::string::npos ? UINT64_MAX : std::stoull(text.substr(at + label.size()));
}

struct StreamCase {
    uint64_t length;
    uint32_t frequency;
    uint64_t repeat;
    bool usb_limit;
    bool dump;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.length << " samples at " << c.frequency << " Hz x" << c.repeat << (c.usb_limit ? " usb" : "")
        << (c.dump ? " vcd" : "");
}

class Stream : public testing::TestWithParam<StreamCase> {};

TEST_P(Stream, EverySampleInOrderAndTheGapsTheRecordingShows) {
    const StreamCase& c = GetParam();
    // Cases marked usb set usb_limit=1 in the [vchip] section of the folder's configuration.
    CliFolder folder(c.usb_limit ? "[vchip]\nusb_limit=1\n" : "");
    const std::string file = c.dump ? "w.vcd" : "w.txt";
    folder.write(file, c.dump ? counter_dump(c.length) : counter_text(c.length));
    CliRun run = folder.run({"play", file, "--freq", std::to_string(c.frequency), "--repeat",
                             std::to_string(c.repeat), "--idle", "0"});
    ASSERT_EQ(run.code, 0) << run.err;
    const uint64_t total = c.length * c.repeat;
    EXPECT_EQ(number_after(run.out, "Odtworzono próbek: "), total) << run.out;
    // Sample i must equal counter(i % length), the file repeated. The last argument is the sample
    // period in ns, for example 1e9 / 250000 = 4000.
    const RecordingCheck r = check_recording(
        read_pins(folder.recording()), total, [&](uint64_t i) { return counter(i % c.length); },
        1e9 / c.frequency);
    ASSERT_TRUE(r.whole) << r.fault;
    EXPECT_EQ(r.after, 0); // --idle after the last sample
    // The gaps the player counted must equal those found in the recording.
    EXPECT_EQ(number_after(run.out, "Przerwy w wyjściu: "), r.gaps) << run.out;
    // The warning appears exactly when the rate exceeds 900000, so the 900000 case expects none.
    EXPECT_EQ(has(run.err, "above about 1 MS/s the chip can only be fed in bursts"), c.frequency > 900000);
}

INSTANTIATE_TEST_SUITE_P(
    LengthsRatesCopies, Stream,
    testing::Values(StreamCase{1, 100000, 1, false, false}, StreamCase{2, 250000, 3000, true, false},
                    StreamCase{2000, 500000, 50, true, false}, StreamCase{70000, 900000, 1, true, false},
                    StreamCase{3001, 1000000, 7, false, true}, StreamCase{1000, 2000000, 3, true, false},
                    StreamCase{40000, 4500000, 2, true, false}));

TEST(PlayStream, AboveTheUsbLimitStrictMakesAGapAnError) {
    CliFolder folder("[vchip]\nusb_limit=1\n");
    folder.write("w.txt", counter_text(100000));
    CliRun run = folder.run({"play", "w.txt", "--freq", "2000000", "--strict", "--idle", "0x5A"});
    // Under --strict a gap ends playback with exit code 3, and the idle level 0x5A is left on the
    // pins.
    EXPECT_EQ(run.code, 3);
    EXPECT_TRUE(has(run.err, "Przerwa w wyjściu: układ nie nadążył z próbkami (--strict)\n")) << run.err;
    EXPECT_GE(number_after(run.out, "Przerwy w wyjściu: "), 1u) << run.out;
    EXPECT_LT(number_after(run.out, "Odtworzono próbek: "), 100000u) << run.out; // stopped early
    EXPECT_EQ(folder.pins().back(), 0x5A);
}

TEST(PlayStream, AFileThatTurnsUnreadableStopsAtOnceWithItsLine) {
    CliFolder folder;
    // The bad line comes after 150000 samples: 12 header lines, then per sample a stamp and its changes.
    const std::string dump = counter_dump(300000, 150000);
    // Counting the newlines before "oops" and adding 1 gives its 1-based line number.
    const size_t bad_line =
        static_cast<size_t>(std::count(dump.begin(), dump.begin() + dump.find("oops"), '\n')) + 1;
    folder.write("w.vcd", dump);
    CliRun run = folder.run({"play", "w.vcd", "--freq", "1000000", "--idle", "0xC3"});
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(has(run.err, "Błąd odczytu pliku (wiersz " + std::to_string(bad_line) + ")\n")) << run.err;
    const uint64_t played = number_after(run.out, "Odtworzono próbek: ");
    // At most 150000 samples can play, because the bad line follows sample 150000's timestamp.
    // More than zero shows that streaming had begun.
    EXPECT_LE(played, 150000u) << run.out;
    EXPECT_GT(played, 0u) << run.out;
    const RecordingCheck r = check_recording(read_pins(folder.recording()), played, counter, 1000.0);
    ASSERT_TRUE(r.whole) << r.fault;
    EXPECT_EQ(r.after, 0xC3);
    EXPECT_EQ(folder.pins().back(), 0xC3);
}

#if !defined(_WIN32)
size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes at at + 1, so overlapping occurrences are counted too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(PlayStream, CtrlCPlaysOutWhatTheChipHasThenTheIdleLevel) {
    CliFolder folder;
    folder.write("w.txt", counter_text(1000));
    CliRun run =
        folder.run_and_interrupt_when({"play", "w.txt", "--freq", "100000", "--loop", "--idle", "0x81"}, [&] {
            // The interrupt waits until the log shows at least three 1000-sample writes to handle
            // 1.
            return count_of(folder.log(), "FT_W32_WriteFile(handle=1, n=1000,") >= 3;
        });
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> out = lines(run.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "Przerwano: wyjścia w stanie spoczynku 0x81");
    const uint64_t played = number_after(run.out, "Odtworzono próbek: ");
    EXPECT_GE(played, 2000u) << run.out;
    // Whatever the chip accepted reached the pins whole, then the idle level.
    const RecordingCheck r = check_recording(
        read_pins(folder.recording()), played, [](uint64_t i) { return counter(i % 1000); }, 1e4);
    ASSERT_TRUE(r.whole) << r.fault;
    EXPECT_EQ(r.after, 0x81);
    EXPECT_TRUE(has(folder.log(), "FT_W32_CloseHandle(handle=1) = 1"));
}

#if !defined(VELKARO_SANITIZE)
TEST(PlayStream, MemoryStaysTheSameForAStream16TimesLonger) {
    // Neither the call log nor the recording: the chip's files are not the player's memory.
    CliFolder folder("[vchip]\nlog=\nvcd=\n");
    long peak[2] = {};
    // The lengths are 1 M and 16 M samples, at two bytes per sample ("1\n" or "2\n"), which is
    // what reserve sizes for.
    const uint64_t lengths[2] = {1u << 20, 1u << 24};
    for (int k = 0; k < 2; ++k) {
        {
            // Gone before the player starts: a forked child's peak counts its parent's pages.
            std::string text;
            text.reserve(lengths[k] * 2);
            for (uint64_t i = 0; i < lengths[k]; ++i)
                text += i & 1 ? "2\n" : "1\n";
            folder.write("w.txt", text);
        }
        CliRun run = folder.run({"play", "w.txt", "--freq", "4500000"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(number_after(run.out, "Odtworzono próbek: "), lengths[k]);
        peak[k] = run.peak_kb;
    }
    // A copy of the samples alone would be 16 MB.
    EXPECT_LT(peak[1], peak[0] + 2048) << peak[0] << " KB for 1 M, " << peak[1] << " KB for 16 M";
    // 16 * 1024 KB is the 16 MB a copy of the samples would take.
    EXPECT_LT(peak[1], 16 * 1024);
}
#endif
#endif

} // namespace
