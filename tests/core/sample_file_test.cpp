/*
 * Tests the text sample file format and loading it into the generator. read_samples takes one byte
 * per line, reading each number with the base rules of %i (0x for hex, a leading 0 for octal) and
 * keeping it modulo 256. A line without a number repeats the previous sample, and more than 2000
 * samples or a failing stream gives a status with no samples at all. write_samples produces text
 * that reads back to the same bytes, and apply_loaded_samples copies loaded bytes into
 * GeneratorState and decides whether the editor's view is kept.
 */
#include "core/sample_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<uint8_t>;

SampleReadResult read_text(const std::string& text) {
    std::istringstream in(text);
    return read_samples(in);
}

struct LineCase {
    const char* line;
    int sample;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << testing::PrintToString(std::string(c.line));
}

class SingleLine : public testing::TestWithParam<LineCase> {};

TEST_P(SingleLine, ReadsAsPercentI) {
    SampleReadResult r = read_text(GetParam().line);
    ASSERT_EQ(r.status, ReadStatus::ok);
    EXPECT_EQ(r.samples, Samples{static_cast<uint8_t>(GetParam().sample)});
}

// 08 gives 0 because the leading 0 selects octal and 8 is not an octal digit; 300 wraps to 300 -
// 256 = 44, and -1 to 255.
INSTANTIATE_TEST_SUITE_P(
    Table, SingleLine,
    testing::Values(LineCase{"5", 5}, LineCase{" 7", 7}, LineCase{"+9", 9}, LineCase{"12abc", 12},
                    LineCase{"0x1F", 31}, LineCase{"0XfF", 255}, LineCase{"010", 8}, LineCase{"08", 0},
                    LineCase{"-1", 255}, LineCase{"256", 0}, LineCase{"300", 44}, LineCase{"\t\r\v\f 7", 7},
                    LineCase{"0377", 255}, LineCase{"0400", 0}, LineCase{"-0x1", 255}, LineCase{"-0", 0},
                    // Any length: the true value modulo 256, the sign applied.
                    LineCase{"4294967296", 0}, LineCase{"4294967297", 1}, LineCase{"-257", 255},
                    LineCase{"-4294967297", 255}, LineCase{"18446744073709551617", 1},
                    LineCase{"0x10000000000000000000000000000000FF", 255}, LineCase{"0x", 0},
                    LineCase{"0xg", 0}, LineCase{"0x 5", 0}, LineCase{"7 8", 7}, LineCase{"9\r", 9},
                    // No number on a first line: 0.
                    LineCase{"abc", 0}, LineCase{"-", 0}, LineCase{"- 5", 0}, LineCase{"+-5", 0},
                    LineCase{" ", 0}));

TEST(ReadSamples, HugeDecimalNumber) {
    // 10^400 + 3 is 3 modulo 256.
    EXPECT_EQ(read_text("1" + std::string(399, '0') + "3").samples, Samples{3});
    EXPECT_EQ(read_text("-1" + std::string(399, '0') + "3").samples, Samples{253});
}

// A line without a number repeats the sample before it, so 5, abc, an empty line and 7 give 5, 5,
// 5, 7; a lone line end is one empty line giving one 0, and a blank after the last line end counts
// as a line.
TEST(ReadSamples, Files) {
    struct {
        const char* text;
        Samples samples;
    } cases[] = {
        {"5\nabc\n\n7", {5, 5, 5, 7}},
        {"1\n2\n3", {1, 2, 3}},
        {"1\r\n2\r\n3", {1, 2, 3}},
        // A final line end gives no extra sample.
        {"1\n2\n3\n", {1, 2, 3}},
        {"1\r\n2\r\n3\r\n", {1, 2, 3}},
        {"", {}},
        {"\n", {0}},
        {"\r\n", {0}},
        {"1\n\n", {1, 1}},
        {"x\n5\n", {0, 5}},
        {"1\n2\n ", {1, 2, 2}},
        {"3\r", {3}},
    };
    for (auto& c : cases) {
        SampleReadResult r = read_text(c.text);
        EXPECT_EQ(r.status, ReadStatus::ok) << c.text;
        EXPECT_EQ(r.samples, c.samples) << c.text;
    }
}

// Builds count lines holding 0, 1, 2 and so on modulo 256, joined by CR LF with no final line end,
// then appends the given tail.
std::string lines(int count, const char* end_of_file) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "\r\n" : "") + std::to_string(i % 256);
    return text + end_of_file;
}

// Empty lines count toward the limit: 1999 lines plus an empty line is exactly 2000, while 2000
// lines plus an empty or blank line is 2001 and is refused with no samples kept.
TEST(ReadSamples, AtMost2000Samples) {
    struct {
        int lines;
        const char* tail;
        ReadStatus status;
        size_t samples;
    } cases[] = {
        {2000, "", ReadStatus::ok, 2000},
        {2000, "\r\n", ReadStatus::ok, 2000},
        {1999, "\n\n", ReadStatus::ok, 2000},
        {2001, "", ReadStatus::too_many_samples, 0},
        {2000, "\n\n", ReadStatus::too_many_samples, 0},
        {2000, "\n ", ReadStatus::too_many_samples, 0},
    };
    for (auto& c : cases) {
        SampleReadResult r = read_text(lines(c.lines, c.tail));
        EXPECT_EQ(r.status, c.status) << c.lines << " lines";
        EXPECT_EQ(r.samples.size(), c.samples) << c.lines << " lines";
    }
}

// An endless source of lines: a refused file is not read to its end.
class EndlessLines : public std::streambuf {
  protected:
    // Each refill hands out the same two bytes again, so the stream never ends; the test only
    // finishes if the reader stops once it has seen too many samples.
    int_type underflow() override {
        setg(line_, line_, line_ + 2);
        return traits_type::to_int_type(line_[0]);
    }

  private:
    char line_[2] = {'1', '\n'};
};

TEST(ReadSamples, StopsReadingARefusedFile) {
    EndlessLines source;
    std::istream in(&source);
    SampleReadResult r = read_samples(in);
    EXPECT_EQ(r.status, ReadStatus::too_many_samples);
    EXPECT_TRUE(r.samples.empty());
}

// Gives some lines, then fails like a device error.
class FailingSource : public std::streambuf {
  protected:
    // The first refill serves two whole lines and the second throws, so the source fails after
    // samples were already read; those must still be discarded.
    int_type underflow() override {
        if (served_) throw std::runtime_error("device error");
        served_ = true;
        setg(text_, text_, text_ + 4);
        return traits_type::to_int_type(text_[0]);
    }

  private:
    bool served_ = false;
    char text_[4] = {'1', '\n', '2', '\n'};
};

TEST(ReadSamples, ReadErrorGivesNoSamples) {
    FailingSource source;
    std::istream in(&source);
    SampleReadResult r = read_samples(in);
    EXPECT_EQ(r.status, ReadStatus::read_error);
    EXPECT_TRUE(r.samples.empty());

    // A stream already failed before reading counts as a read error, not as an empty file.
    std::istringstream failed;
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(read_samples(failed).status, ReadStatus::read_error);
}

TEST(WriteSamples, DecimalSeparatedByCrLf) {
    const uint8_t samples[] = {1, 128, 255};
    EXPECT_EQ(write_samples(samples, 3), "1\r\n128\r\n255");
    const uint8_t zero[] = {0};
    EXPECT_EQ(write_samples(zero, 1), "0");
    EXPECT_EQ(write_samples(samples, 0), "");
}

// Adding i / 256 shifts each block of 256 values, so blocks differ; every count from 0 to 2000
// must load back exactly, including 0, which writes an empty text.
TEST(WriteSamples, EveryCountLoadsBack) {
    Samples all(2000);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i * 37 + i / 256);
    for (int count = 0; count <= 2000; ++count) {
        SampleReadResult r = read_text(write_samples(all.data(), count));
        ASSERT_EQ(r.status, ReadStatus::ok) << count;
        ASSERT_EQ(r.samples, Samples(all.begin(), all.begin() + count)) << count;
    }
}

// A shorter file overwrites only the first bytes: bytes 3 to 99 keep the first file's values and
// byte 100, never written, is still 0.
TEST(ApplyLoadedSamples, KeepsBytesBeyondNewCount) {
    GeneratorState s;
    EditorState e;
    Samples first(100);
    for (int i = 0; i < 100; ++i)
        first[i] = static_cast<uint8_t>(i + 1);
    apply_loaded_samples(s, e, first);
    s.pozycja_w_tablicy = 42;
    apply_loaded_samples(s, e, Samples{7, 8, 9});
    EXPECT_EQ(s.liczba_danych, 3);
    EXPECT_EQ(s.pozycja_w_tablicy, 0);
    EXPECT_EQ(s.PlikZaladowany, 1);
    EXPECT_EQ(s.tablica_z_danymi[0], 7);
    EXPECT_EQ(s.tablica_z_danymi[2], 9);
    for (int i = 3; i < 100; ++i)
        ASSERT_EQ(s.tablica_z_danymi[i], i + 1) << i;
    EXPECT_EQ(s.tablica_z_danymi[100], 0);
}

// The edited sample is at the view start plus the cursor offset, and view, cursor and bit reset to
// 0 only when that index is not below the new count: 5 + 4 = 9 < 10 keeps them, 5 + 5 = 10 resets,
// and with 0 samples index 0 already resets.
TEST(ApplyLoadedSamples, ResetsViewOnlyWhenCursorFallsBeyondData) {
    struct {
        int v, p, count;
        bool reset;
    } cases[] = {{5, 4, 10, false}, {5, 5, 10, true}, {40, 0, 10, true}, {0, 0, 0, true}, {0, 0, 1, false}};
    for (auto& c : cases) {
        GeneratorState s;
        EditorState e{c.v, c.p, 3};
        apply_loaded_samples(s, e, Samples(c.count, 1));
        if (c.reset) {
            EXPECT_EQ(e.waveform_poczatkowaProbka, 0);
            EXPECT_EQ(e.waveformEdytowanaProbka, 0);
            EXPECT_EQ(e.waveformEdytowanyBit, 0);
        } else {
            EXPECT_EQ(e.waveform_poczatkowaProbka, c.v);
            EXPECT_EQ(e.waveformEdytowanaProbka, c.p);
            EXPECT_EQ(e.waveformEdytowanyBit, 3);
        }
    }
}

TEST(ReadStatusMessage, Texts) {
    EXPECT_EQ(read_status_message(ReadStatus::ok), "");
    EXPECT_EQ(read_status_message(ReadStatus::too_many_samples), "Plik zawiera więcej niż 2000 próbek");
    EXPECT_EQ(read_status_message(ReadStatus::read_error), "Błąd odczytu pliku");
}

} // namespace
