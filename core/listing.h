// The text listing of the samples and the position of its highlighted line.
#pragma once
#include <cstdint>
#include <string>

// One line "%04i: <value>\r\n" in the mode (10 hex, 11 decimal, 16 binary).
std::string listing_line(int line_number, uint8_t sample, int mode);

// The whole listing of count samples.
std::string listing_text(const uint8_t* data, int count, int mode);

// odswiez_okno's numbers: select [start, end), scroll to the top, then down
// by scroll_lines lines.
struct ListingSelection {
    int start;
    int end;
    int scroll_lines;
};
ListingSelection listing_selection(int pozycja_w_tablicy, int mode);
