// The editor picture, drawn into a memory picture and read back pixel by pixel.
#include "support.h"
#include "ui/waveform.h"
#include <array>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace {

int x(int column_line) {
    return 60 + 25 * column_line;
}
int y(int row_line) {
    return 10 + 40 * row_line;
}
// A high trace runs 12 pixels below its strip's top line, so channel 0's high trace is at y 22.
int high(int channel) {
    return y(channel) + 12;
}
int low(int channel) {
    return y(channel + 1);
}

// Copies the listed bytes to the front and leaves the rest zero, so unlisted samples have every
// channel low. In these tests bit k of a byte is channel k, so 0x01 is channel 0 high.
struct Samples : std::array<uint8_t, max_liczba_danych> {
    Samples(std::initializer_list<uint8_t> first = {}) : std::array<uint8_t, max_liczba_danych>{} {
        std::copy(first.begin(), first.end(), begin());
    }
};

// Draws into a fresh picture of the editor's size. first is the sample shown in column 0, and
// count is the number of valid samples.
std::unique_ptr<Picture> render(int first, const Samples& samples, int count, EditorState cursor = {}) {
    auto p = std::make_unique<Picture>(wykresWindowSizeX, wykresWindowSizeY);
    draw_editor_picture(p->dc(), first, samples.data(), count, cursor);
    // Without the flush, GDI may still hold drawing calls that have not yet reached the bits that
    // at() reads.
    GdiFlush();
    return p;
}

// The cursor away from the columns a test looks at.
constexpr EditorState far_cursor{0, 20, 5};

TEST(EditorPicture, GridIsBlackAndOnePixelWide) {
    auto p = render(0, {}, 0); // no traces, no cursor, the marker on column line 0
    for (int j = 1; j <= 32; ++j)
        for (int r = 0; r < 8; ++r) {
            SCOPED_TRACE(testing::Message() << "column line " << j << ", strip " << r);
            EXPECT_EQ(p->at(x(j), y(r) + 20), black);
            EXPECT_EQ(p->at(x(j) - 1, y(r) + 20), white);
            EXPECT_EQ(p->at(x(j) + 1, y(r) + 20), white);
        }
    for (int r = 0; r <= 8; ++r)
        for (int j = 0; j < 32; ++j) {
            SCOPED_TRACE(testing::Message() << "row line " << r << ", column " << j);
            // Horizontal lines are sampled at x(j) + 12, halfway between two vertical lines.
            EXPECT_EQ(p->at(x(j) + 12, y(r)), black);
            EXPECT_EQ(p->at(x(j) + 12, y(r) - 1), white);
            EXPECT_EQ(p->at(x(j) + 12, y(r) + 1), white);
        }
    // The two points sit 2 pixels above the top line and 2 pixels right of the last column line.
    EXPECT_EQ(p->at(x(0) + 12, y(0) - 2), white); // nothing above or beside the grid
    EXPECT_EQ(p->at(x(32) + 2, y(4) + 20), white);
}

TEST(EditorPicture, TracesAndEdgesOfOneZeroOne) {
    auto p = render(0, {0x01, 0x00, 0x01}, 3, far_cursor);
    // Channel 0: high, low, high, with a falling then a rising edge.
    EXPECT_EQ(p->at(x(0) + 12, high(0)), red);
    EXPECT_EQ(p->at(x(0) + 12, low(0)), black);
    EXPECT_EQ(p->at(x(1) + 12, high(0)), white);
    EXPECT_EQ(p->at(x(1) + 12, low(0)), red);
    EXPECT_EQ(p->at(x(2) + 12, high(0)), red);
    EXPECT_EQ(p->at(x(2) + 12, low(0)), black);
    EXPECT_EQ(p->at(x(1), y(0) + 30), red);
    EXPECT_EQ(p->at(x(2), y(0) + 30), red);
    EXPECT_EQ(p->at(x(0), y(0) + 30), black);
    // Three pixels wide.
    for (int d : {-1, 1}) {
        EXPECT_EQ(p->at(x(0) + 12, high(0) + d), red);
        EXPECT_EQ(p->at(x(1) + d, y(0) + 30), red);
    }
    // 2 pixels off the trace is already background, so traces are exactly 3 pixels wide.
    EXPECT_EQ(p->at(x(0) + 12, high(0) + 2), white);
    // Channels 1..7: low in all three columns, no edges.
    for (int k = 1; k < 8; ++k)
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << "channel " << k << ", column " << j);
            EXPECT_EQ(p->at(x(j) + 12, low(k)), red);
            EXPECT_EQ(p->at(x(j) + 12, high(k)), white);
            // For j of 0 and 1 this is a plain grid line; for j = 2 it is x(3), where the blue end
            // marker stands after the third and last sample.
            EXPECT_EQ(p->at(x(j + 1), y(k) + 30), j < 2 ? black : blue);
        }
    // Nothing after the last sample.
    EXPECT_EQ(p->at(x(3) + 12, low(0)), black);
    // Past the last sample, the low position shows the grid line rather than a trace.
    EXPECT_EQ(p->at(x(3) + 12, low(3)), black);
}

// The view starts at sample 1, so sample 0 differs from column 0's sample but lies outside the
// view, and no edge is drawn for it.
TEST(EditorPicture, NoEdgeOnColumnLineZero) {
    for (uint8_t before : {0x01, 0x00}) {
        SCOPED_TRACE(testing::Message() << "sample before the view " << int(before));
        auto p = render(1, {before, uint8_t(before ^ 1)}, 2, far_cursor);
        EXPECT_EQ(p->at(x(0), y(0) + 16), black);
        EXPECT_EQ(p->at(x(0), y(0) + 30), black);
        // Column 0 shows sample 1, which is before ^ 1: with before = 1 it is 0, so channel 0 is
        // drawn low.
        EXPECT_EQ(p->at(x(0) + 12, before ? low(0) : high(0)), red);
    }
}

// count samples viewed from sample first; traced_columns is how many columns carry traces, and
// marker_line is the column line with the blue marker.
struct MarkerCase {
    int count, first;
    int traced_columns;
    int marker_line; // -1: none
};

class EndMarker : public testing::TestWithParam<MarkerCase> {};

TEST_P(EndMarker, StandsAfterTheLastSampleAndTracesStopThere) {
    auto [count, first, traced, marker] = GetParam();
    auto p = render(first, {}, count, far_cursor);
    for (int j = 0; j <= 32; ++j) {
        SCOPED_TRACE(testing::Message() << "column line " << j);
        // The marker is blue and 3 pixels wide on its line; every other column line is a 1-pixel
        // black grid line. Channel 3's low trace at low(3) is red only in traced columns.
        uint32_t expected = j == marker ? blue : black;
        EXPECT_EQ(p->at(x(j), y(4) + 20), expected);
        EXPECT_EQ(p->at(x(j) - 1, y(4) + 20), j == marker ? blue : white);
        EXPECT_EQ(p->at(x(j) + 1, y(4) + 20), j == marker ? blue : white);
        EXPECT_EQ(p->at(x(j), y(0) + 1), expected); // from the top line...
        EXPECT_EQ(p->at(x(j), y(8) - 3), expected); // ...to the bottom one
        if (j < 32) {
            EXPECT_EQ(p->at(x(j) + 12, low(3)), j < traced ? red : black);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CountAndFirst, EndMarker,
                         testing::Values(MarkerCase{0, 0, 0, 0}, MarkerCase{10, 0, 10, 10},
                                         MarkerCase{32, 0, 32, 32}, MarkerCase{40, 32, 8, 8},
                                         MarkerCase{100, 32, 32, -1}, MarkerCase{10, 10, 0, 0},
                                         MarkerCase{5, 10, 0, -1}));

struct CursorCase {
    int count, first;
    bool drawn;
};

class Cursor : public testing::TestWithParam<CursorCase> {};

TEST_P(Cursor, OutlinesTheCellOfItsChannelAndColumn) {
    auto [count, first, drawn] = GetParam();
    // All samples are 0xFF, so every channel is high, and none of the checked grid-line points is
    // covered by a trace.
    constexpr EditorState cursor{0, 6, 2}; // column 6, channel 2
    auto p = render(first, {0xFF, 0xFF, 0xFF}, count, cursor);
    // When the cursor is not drawn, these points are plain black grid lines.
    uint32_t expected = drawn ? green : black;
    EXPECT_EQ(p->at(x(6) + 12, y(2)), expected);
    EXPECT_EQ(p->at(x(6) + 12, y(3)), expected);
    EXPECT_EQ(p->at(x(6), y(2) + 30), expected);
    EXPECT_EQ(p->at(x(7), y(2) + 30), expected);
    for (int d : {-1, 1})
        EXPECT_EQ(p->at(x(6) + 12, y(2) + d), drawn ? green : white);
    // Counting green over the whole picture catches a cursor drawn anywhere else.
    int greens = 0;
    for (int py = 0; py < wykresWindowSizeY; ++py)
        for (int px = 0; px < wykresWindowSizeX; ++px)
            greens += p->at(px, py) == green;
    EXPECT_EQ(greens > 0, drawn);
}

// In these cases the cursor is drawn whenever count is nonzero, even when its column holds no
// sample, as with {3, 0}, or the view starts past the end, as with {5, 10}.
INSTANTIATE_TEST_SUITE_P(CountAndFirst, Cursor,
                         testing::Values(CursorCase{3, 0, true}, CursorCase{0, 0, false},
                                         CursorCase{5, 10, true}));

TEST(EditorPicture, LabelsInTheirPlaces) {
    auto p = render(0, {}, 0);
    for (int k = 0; k < 8; ++k) { // channel numbers, centred on x 45
        SCOPED_TRACE(testing::Message() << "channel " << k);
        RECT ink = ink_box(*p, 33, 20 + 40 * k, 59, 40 + 40 * k);
        ASSERT_LT(ink.left, ink.right);
        EXPECT_NEAR((ink.left + ink.right) / 2.0, 45, 2);
        EXPECT_GE(ink.top, 20 + 40 * k);
    }
    RECT kanal = ink_box(*p, 0, 60, 30, 290); // turned "Kanał": tall, right of x 10, centred on y 170
    ASSERT_LT(kanal.left, kanal.right);
    EXPECT_GE(kanal.left, 10);
    // Ink more than twice as tall as it is wide shows that the word is drawn turned.
    EXPECT_GT(kanal.bottom - kanal.top, 2 * (kanal.right - kanal.left));
    EXPECT_NEAR((kanal.top + kanal.bottom) / 2.0, 170, 3);
    RECT probka = ink_box(*p, 380, 355, 540, 390); // "Próbka", centred on x 460
    ASSERT_LT(probka.left, probka.right);
    EXPECT_NEAR((probka.left + probka.right) / 2.0, 460, 2);
    EXPECT_GE(probka.top, 360);
    int widths[32];
    for (int j = 0; j < 32; ++j) { // sample numbers 1..32, centred 12 pixels right of each column line
        SCOPED_TRACE(testing::Message() << "column " << j);
        // Each number is searched between its two column lines, in the band 335..355 below the
        // grid's bottom line at 330.
        RECT ink = ink_box(*p, x(j) + 1, 335, x(j + 1), 355);
        ASSERT_LT(ink.left, ink.right);
        EXPECT_NEAR((ink.left + ink.right) / 2.0, x(j) + 12, 2);
        EXPECT_GE(ink.top, 340);
        widths[j] = ink.right - ink.left;
    }
    // A two-digit label is wider than a one-digit one, which shows the numbers count up from 1.
    EXPECT_LT(widths[8], widths[9]); // "9", then "10"
    // Sample numbers follow the view: 33 where 1 was.
    auto later = render(32, {}, 0);
    RECT first = ink_box(*later, x(0) + 1, 335, x(1), 355);
    EXPECT_GT(first.right - first.left, widths[0]);
}

TEST(EditorPicture, NothingButTheGridAndLabelsWithoutSamples) {
    auto p = render(0, {}, 0);
    for (int py = 0; py < wykresWindowSizeY; ++py)
        for (int px = 0; px < wykresWindowSizeX; ++px) {
            uint32_t c = p->at(px, py);
            // ASSERT stops at the first red or green pixel, so a bad picture reports one point
            // instead of thousands.
            ASSERT_TRUE(c != red && c != green) << px << "," << py;
        }
    // An empty box, with right not past left, means there is no ink at all from y 390 down.
    RECT below = ink_box(*p, 0, 390, wykresWindowSizeX, wykresWindowSizeY); // white below the labels
    EXPECT_GE(below.left, below.right);
}

} // namespace
