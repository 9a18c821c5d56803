/*
 * Checks the sample listing: each line is the 1-based line number in four digits, a colon and a
 * space, the sample as two hex digits, three zero-padded decimal digits or eight binary digits,
 * and CR LF; lines are joined in sample order, and a position's selection covers exactly its own
 * line.
 */
#include "core/listing.h"
#include "core/state.h"

#include <gtest/gtest.h>

namespace {

TEST(ListingLine, Formats) {
    struct {
        int line;
        uint8_t sample;
        int mode;
        const char* text;
    } cases[] = {
        {1, 10, display_hex, "0001: 0A\r\n"},
        {1, 10, display_decimal, "0001: 010\r\n"},
        {1, 10, display_binary, "0001: 00001010\r\n"},
        {1, 0, display_hex, "0001: 00\r\n"},
        {1, 0, display_decimal, "0001: 000\r\n"},
        {1, 0, display_binary, "0001: 00000000\r\n"},
        {2000, 255, display_hex, "2000: FF\r\n"},
        {2000, 255, display_decimal, "2000: 255\r\n"},
        {2000, 255, display_binary, "2000: 11111111\r\n"},
        {7, 171, display_hex, "0007: AB\r\n"},
        {7, 171, display_binary, "0007: 10101011\r\n"},
    };
    for (auto& c : cases) {
        std::string line = listing_line(c.line, c.sample, c.mode);
        EXPECT_EQ(line, c.text);
        // Each display mode constant equals the length of one line in that mode: 10 for hex, 11
        // for decimal and 16 for binary, as the rows for sample 10 show.
        EXPECT_EQ(line.size(), static_cast<size_t>(c.mode)) << c.text;
    }
}

TEST(ListingText, LinesInOrder) {
    const uint8_t data[] = {10, 255, 0};
    EXPECT_EQ(listing_text(data, 3, display_hex), "0001: 0A\r\n0002: FF\r\n0003: 00\r\n");
    EXPECT_EQ(listing_text(data, 0, display_decimal), "");
}

// The selection covers the line's visible text and its CR, and lands on the
// right line of the text in every mode.
TEST(ListingSelection, LineOfPosition) {
    uint8_t data[10] = {};
    for (int i = 0; i < 10; ++i)
        data[i] = static_cast<uint8_t>(i * 25);
    struct {
        int position, mode, start, end;
    } cases[] = {{5, display_decimal, 55, 65},
                 {5, display_binary, 80, 95},
                 {5, display_hex, 50, 59},
                 {0, display_decimal, 0, 10}};
    for (auto& c : cases) {
        ListingSelection sel = listing_selection(c.position, c.mode);
        EXPECT_EQ(sel.start, c.start);
        EXPECT_EQ(sel.end, c.end);
        EXPECT_EQ(sel.scroll_lines, c.position);
        std::string text = listing_text(data, 10, c.mode);
        std::string line = listing_line(c.position + 1, data[c.position], c.mode);
        // Only the final LF is dropped, so the selected range keeps the CR; for position 5 in
        // decimal, start is 5 x 11 = 55 and end is 55 + 10 = 65.
        EXPECT_EQ(text.substr(sel.start, sel.end - sel.start), line.substr(0, line.size() - 1));
    }
}

} // namespace
