/*
 * Formats samples as numbered text lines whose length depends only on the mode. A sample's line
 * therefore starts at its index times the mode.
 */
#include "listing.h"
#include "state.h"

#include <cstdio>

std::string listing_line(int line_number, uint8_t sample, int mode) {
    char number[16];
    std::snprintf(number, sizeof number, "%04i: ", line_number);
    std::string line = number;
    if (mode == display_hex) {
        static constexpr char digits[] = "0123456789ABCDEF";
        line += digits[sample >> 4];
        line += digits[sample & 0x0F];
    } else if (mode == display_binary) {
        for (int bit = 7; bit >= 0; --bit)
            line += (sample >> bit) & 1 ? '1' : '0';
    } else {
        char value[8];
        std::snprintf(value, sizeof value, "%03d", sample);
        line += value;
    }
    line += "\r\n";
    return line;
}

std::string listing_text(const uint8_t* data, int count, int mode) {
    std::string text;
    if (count > 0) text.reserve(static_cast<size_t>(count) * 16);
    for (int i = 0; i < count; ++i)
        text += listing_line(i + 1, data[i], mode);
    return text;
}

// Index 2 in hex mode selects characters 20 to 29 and scrolls down 2 lines.
ListingSelection listing_selection(int pozycja_w_tablicy, int mode) {
    const int start = pozycja_w_tablicy * mode;
    return {start, start + mode - 1, pozycja_w_tablicy};
}
