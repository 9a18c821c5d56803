/*
 * Table-driven tests of the waveform editor's key handling and sample-count changes. Each case
 * fills a GeneratorState with a sample count and sample bytes, and an EditorState with three ints:
 * first visible sample, cursor offset within the view and cursor bit. It then calls
 * apply_editor_key or change_sample_count and checks both structures afterwards. The expected
 * values fix a view 32 samples wide, whose cursor sample is view start plus offset, e.g. 5 + 7 =
 * 12.
 */
#include "core/editing.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* name;
    // v is the first visible sample, p the cursor's offset from it and b the cursor bit, all
    // before the key; the _after fields hold the expected values.
    int count, v, p, b;
    unsigned key;
    int v_after, p_after, b_after;
};

// Lets gtest show a failing case by its name field instead of dumping the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class EditorKey : public testing::TestWithParam<KeyCase> {};

TEST_P(EditorKey, MovesViewAndCursor) {
    const KeyCase& c = GetParam();
    GeneratorState s;
    s.liczba_danych = c.count;
    EditorState e{c.v, c.p, c.b};
    EXPECT_TRUE(apply_editor_key(s, e, c.key));
    EXPECT_EQ(e.waveform_poczatkowaProbka, c.v_after);
    EXPECT_EQ(e.waveformEdytowanaProbka, c.p_after);
    EXPECT_EQ(e.waveformEdytowanyBit, c.b_after);
}

// Right at the view's edge scrolls by one: with 100 samples, v 0 p 31 becomes v 1 p 31. Next pages
// by 32 but keeps v + p on a sample, so with 40 samples p 8 becomes 7 (32 + 7 = 39, the last
// sample); with 64 samples and v 32 there is no further page. Prior subtracts 32 and stops at 0 (v
// 8 → 0, v 40 → 8). The bit wraps over 0..7. Enter advances p except on the last sample.
INSTANTIATE_TEST_SUITE_P(Table, EditorKey,
                         testing::Values(KeyCase{"s1_right", 1, 0, 0, 0, key_right, 0, 0, 0},
                                         KeyCase{"s1_left", 1, 0, 0, 0, key_left, 0, 0, 0},
                                         KeyCase{"s1_end", 1, 0, 0, 0, key_end, 0, 0, 0},
                                         KeyCase{"s1_next", 1, 0, 0, 0, key_next, 0, 0, 0},
                                         KeyCase{"s1_prior", 1, 0, 0, 0, key_prior, 0, 0, 0},
                                         KeyCase{"s32_right", 32, 0, 30, 0, key_right, 0, 31, 0},
                                         KeyCase{"s32_right_at_last", 32, 0, 31, 0, key_right, 0, 31, 0},
                                         KeyCase{"s32_end", 32, 0, 30, 0, key_end, 0, 31, 0},
                                         KeyCase{"s33_end", 33, 0, 0, 0, key_end, 1, 31, 0},
                                         KeyCase{"s33_home", 33, 1, 31, 0, key_home, 0, 0, 0},
                                         KeyCase{"s100_right_scrolls", 100, 0, 31, 0, key_right, 1, 31, 0},
                                         KeyCase{"s100_left_scrolls", 100, 1, 0, 0, key_left, 0, 0, 0},
                                         KeyCase{"s100_left", 100, 0, 5, 0, key_left, 0, 4, 0},
                                         KeyCase{"s40_next_to_last", 40, 0, 8, 0, key_next, 32, 7, 0},
                                         KeyCase{"s40_next", 40, 0, 5, 0, key_next, 32, 5, 0},
                                         KeyCase{"s64_next_none", 64, 32, 3, 0, key_next, 32, 3, 0},
                                         KeyCase{"s64_end", 64, 32, 3, 0, key_end, 32, 31, 0},
                                         KeyCase{"s100_prior", 100, 8, 3, 0, key_prior, 0, 3, 0},
                                         KeyCase{"s100_prior_at_0", 100, 0, 3, 0, key_prior, 0, 3, 0},
                                         KeyCase{"s100_prior_32", 100, 40, 3, 0, key_prior, 8, 3, 0},
                                         KeyCase{"down_wraps", 10, 0, 0, 7, key_down, 0, 0, 0},
                                         KeyCase{"down", 10, 0, 0, 2, key_down, 0, 0, 3},
                                         KeyCase{"up_wraps", 10, 0, 0, 0, key_up, 0, 0, 7},
                                         KeyCase{"unknown_key", 10, 0, 4, 2, 0x41, 0, 4, 2},
                                         KeyCase{"enter_moves", 10, 0, 4, 2, key_return, 0, 5, 2},
                                         KeyCase{"enter_on_last", 10, 0, 9, 2, key_return, 0, 9, 2}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             // Case names become test-name suffixes, so each must be unique and
                             // use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// With no samples every key, even 0x41, which the table accepts with samples present, returns
// false. It leaves the sample bytes and the editor fields 3, 4 and 5 untouched.
TEST(EditorKey, NoSamplesIgnoresEveryKey) {
    for (unsigned key : {key_right, key_left, key_up, key_down, key_home, key_end, key_next, key_prior, key_0,
                         key_1, key_n, key_return, 0x41u}) {
        GeneratorState s;
        s.tablica_z_danymi[0] = 0x55;
        EditorState e{3, 4, 5};
        EXPECT_FALSE(apply_editor_key(s, e, key)) << key;
        EXPECT_EQ(s.tablica_z_danymi[0], 0x55);
        EXPECT_EQ(e.waveform_poczatkowaProbka, 3);
        EXPECT_EQ(e.waveformEdytowanaProbka, 4);
        EXPECT_EQ(e.waveformEdytowanyBit, 5);
    }
}

TEST(EditorKey, ChannelCommandsChangeOnlyTheSamples) {
    struct {
        unsigned key;
        uint8_t first, second;
    } cases[] = {{key_1, 0x08, 0xFF}, {key_0, 0x00, 0xF7}, {key_n, 0x08, 0xF7}};
    // Keys 1, 0 and n set, clear and flip the cursor bit (bit 3, value 0x08) in every sample below
    // the count. From 0x00 and 0xFF they give 0x08/0xFF, 0x00/0xF7 and 0x08/0xF7.
    for (auto& c : cases) {
        GeneratorState s;
        s.liczba_danych = 2;
        s.tablica_z_danymi[0] = 0x00;
        s.tablica_z_danymi[1] = 0xFF;
        s.tablica_z_danymi[2] = 0x00; // beyond the count
        s.pozycja_w_tablicy = 1;
        EditorState e{0, 1, 3};
        EXPECT_TRUE(apply_editor_key(s, e, c.key));
        EXPECT_EQ(s.tablica_z_danymi[0], c.first) << c.key;
        EXPECT_EQ(s.tablica_z_danymi[1], c.second) << c.key;
        EXPECT_EQ(s.tablica_z_danymi[2], 0x00) << c.key;
        EXPECT_EQ(s.liczba_danych, 2);
        EXPECT_EQ(s.pozycja_w_tablicy, 1);
        EXPECT_EQ(e.waveformEdytowanaProbka, 1);
    }
}

TEST(EditorKey, EnterInvertsCursorBit) {
    GeneratorState s;
    s.liczba_danych = 1;
    s.tablica_z_danymi[0] = 0x01;
    EditorState e{0, 0, 0};
    // With one sample, Enter flips bit 0 of 0x01 to 0x00, and the cursor has nowhere to advance.
    apply_editor_key(s, e, key_return);
    EXPECT_EQ(s.tablica_z_danymi[0], 0x00);
    EXPECT_EQ(e.waveformEdytowanaProbka, 0);

    s.liczba_danych = 40;
    e = EditorState{5, 7, 6};
    // View 5 plus offset 7 is sample 12; setting bit 6 in a zero byte gives 0x40, and the offset
    // moves on to 8.
    apply_editor_key(s, e, key_return);
    EXPECT_EQ(s.tablica_z_danymi[12], 0x40);
    EXPECT_EQ(e.waveformEdytowanaProbka, 8);
}

struct CountCase {
    const char* text;
    bool accepted;
    int count; // the count afterwards
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class SampleCount : public testing::TestWithParam<CountCase> {};

TEST_P(SampleCount, AcceptsOrRefuses) {
    const CountCase& c = GetParam();
    GeneratorState s;
    s.liczba_danych = 50;
    s.pozycja_w_tablicy = 7;
    // Every byte is odd (i | 1), so none reads as zero unless it was cleared.
    for (int i = 0; i < max_liczba_danych; ++i)
        s.tablica_z_danymi[i] = static_cast<uint8_t>(i | 1);
    EditorState e{10, 5, 4};
    EXPECT_EQ(change_sample_count(s, e, c.text), c.accepted) << c.text;
    EXPECT_EQ(s.liczba_danych, c.count) << c.text;
    // The cursor sample and bit are reset even on refusal; the view start and pozycja_w_tablicy
    // are reset only when the count is taken.
    EXPECT_EQ(e.waveformEdytowanaProbka, 0);
    EXPECT_EQ(e.waveformEdytowanyBit, 0);
    EXPECT_EQ(e.waveform_poczatkowaProbka, c.accepted ? 0 : 10);
    EXPECT_EQ(s.pozycja_w_tablicy, c.accepted ? 0 : 7);
    // If accepted, bytes from the new count up must be zero; if refused, no byte may change.
    const int cleared_from = c.accepted ? c.count : max_liczba_danych;
    for (int i = 0; i < max_liczba_danych; ++i)
        ASSERT_EQ(s.tablica_z_danymi[i], i < cleared_from ? static_cast<uint8_t>(i | 1) : 0)
            << c.text << " " << i;
}

// Leading spaces, a sign and trailing non-digits are allowed: " 12x" is 12 and "+7" is 7. Empty or
// non-numeric text sets 0. 2000 is the largest count: "2001", "9999" and negatives are refused
// with the count kept at 50, yet "20001" is accepted as 2000.
INSTANTIATE_TEST_SUITE_P(Table, SampleCount,
                         testing::Values(CountCase{"2001", false, 50}, CountCase{"20001", true, 2000},
                                         CountCase{"2000", true, 2000}, CountCase{"0005", true, 5},
                                         CountCase{"", true, 0}, CountCase{"abc", true, 0},
                                         CountCase{" 12x", true, 12}, CountCase{"+7", true, 7},
                                         CountCase{"-0", true, 0}, CountCase{"-5", false, 50},
                                         CountCase{"-2001", false, 50}, CountCase{"9999", false, 50},
                                         CountCase{"10", true, 10}));

TEST(SampleCount, ShrinkThenGrowShowsZeros) {
    GeneratorState s;
    EditorState e;
    for (int i = 0; i < max_liczba_danych; ++i)
        s.tablica_z_danymi[i] = 0xAA;
    // Shrinking to 10 zeroes samples 10..49, so growing back to 50 shows zeros rather than the old
    // 0xAA, while sample 9 keeps its value.
    ASSERT_TRUE(change_sample_count(s, e, "50"));
    ASSERT_TRUE(change_sample_count(s, e, "10"));
    ASSERT_TRUE(change_sample_count(s, e, "50"));
    EXPECT_EQ(s.tablica_z_danymi[9], 0xAA);
    for (int i = 10; i < 50; ++i)
        EXPECT_EQ(s.tablica_z_danymi[i], 0) << i;
}

TEST(SampleCount, RefusedMessage) {
    EXPECT_EQ(sample_count_refused_message(), "Maksymalna liczba próbek wynosi 2000");
}

TEST(NegateAllSamples, TwiceRestores) {
    GeneratorState s;
    s.liczba_danych = 2;
    s.tablica_z_danymi[0] = 0x0F;
    s.tablica_z_danymi[1] = 0xA5;
    // Only the first count samples are inverted (index 2 stays 0x00), so a second call restores
    // them.
    negate_all_samples(s);
    EXPECT_EQ(s.tablica_z_danymi[0], 0xF0);
    EXPECT_EQ(s.tablica_z_danymi[1], 0x5A);
    EXPECT_EQ(s.tablica_z_danymi[2], 0x00);
    negate_all_samples(s);
    EXPECT_EQ(s.tablica_z_danymi[0], 0x0F);
    EXPECT_EQ(s.tablica_z_danymi[1], 0xA5);
}

TEST(ResetEditorView, AllZero) {
    EditorState e{40, 12, 6};
    reset_editor_view(e);
    EXPECT_EQ(e.waveform_poczatkowaProbka, 0);
    EXPECT_EQ(e.waveformEdytowanaProbka, 0);
    EXPECT_EQ(e.waveformEdytowanyBit, 0);
}

} // namespace
