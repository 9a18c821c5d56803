/*
 * Applies the graphical editor's keys and count field to the sample table. A view start (v) and a
 * cursor column (p) inside a window of wykresLiczbaProbek columns pick sample v+p, and a bit index
 * picks one bit of each byte. Key handlers either move the view and cursor, or set, clear or flip
 * that bit in one sample or across the first liczba_danych samples. A count change resizes the
 * table and zeroes what falls outside it.
 */
#include "editing.h"
#include "messages.h"

#include <algorithm>
#include <cstdio>

namespace {

// Clamped to 0..max_liczba_danych, so a stored count outside that range is not used as a loop
// bound or index limit as it stands.
int sample_count(const GeneratorState& s) {
    return std::clamp(s.liczba_danych, 0, max_liczba_danych);
}

void move_right(EditorState& e, int count) {
    // Stops at the last sample. At the window's last column it scrolls the view by one instead of
    // moving the cursor, so the cursor stays on screen.
    if (e.waveform_poczatkowaProbka + e.waveformEdytowanaProbka >= count - 1) return;
    if (e.waveformEdytowanaProbka == wykresLiczbaProbek - 1)
        ++e.waveform_poczatkowaProbka;
    else
        ++e.waveformEdytowanaProbka;
}

template <typename Op> void for_each_sample(GeneratorState& s, Op op) {
    const int count = sample_count(s);
    for (int i = 0; i < count; ++i)
        s.tablica_z_danymi[i] = static_cast<uint8_t>(op(s.tablica_z_danymi[i]));
}

} // namespace

bool apply_editor_key(GeneratorState& s, EditorState& e, unsigned virtual_key) {
    const int count = sample_count(s);
    // With no samples nothing moves, and false tells the caller not to redraw. Otherwise every key
    // returns true, even one no case handles.
    if (count <= 0) return false;
    int32_t& v = e.waveform_poczatkowaProbka;
    int32_t& p = e.waveformEdytowanaProbka;
    int32_t& b = e.waveformEdytowanyBit;
    // Only the low three bits of the index count, so the mask is one of a byte's eight bits.
    const uint8_t mask = static_cast<uint8_t>(1u << (b & 7));
    switch (virtual_key) {
    case key_right:
        move_right(e, count);
        break;
    case key_left:
        if (v + p > 0) {
            if (p == 0)
                --v;
            else
                --p;
        }
        break;
    case key_down:
        // The bit index wraps: down goes from 7 to 0, and up goes from 0 to 7.
        b = b >= 7 ? 0 : b + 1;
        break;
    case key_up:
        b = b <= 0 ? 7 : b - 1;
        break;
    case key_home:
        v = 0;
        p = 0;
        break;
    case key_end:
        // When the last sample already lies inside the window, the cursor jumps to it; otherwise
        // the view scrolls so that sample sits in the last column. Example: window 100, count 250,
        // v 0: 101 > 250 fails, so v becomes 150 and p 99, which is index 249.
        if (v + wykresLiczbaProbek + 1 > count) {
            p = count - v - 1;
        } else {
            v = count - wykresLiczbaProbek;
            p = wykresLiczbaProbek - 1;
        }
        break;
    case key_next:
        // Pages forward only when a whole page still starts before the end, then pulls the cursor
        // back onto the last sample. Example: window 100, count 250, v 100, p 80: v becomes 200
        // and p 49.
        if (v + wykresLiczbaProbek < count) v += wykresLiczbaProbek;
        if (v + p > count - 1) p = count - v - 1;
        break;
    case key_prior:
        if (v > 0) v = std::max(v - wykresLiczbaProbek, 0);
        break;
    case key_1:
        for_each_sample(s, [mask](uint8_t x) { return x | mask; });
        break;
    case key_0:
        for_each_sample(s, [mask](uint8_t x) { return x & ~mask; });
        break;
    case key_n:
        for_each_sample(s, [mask](uint8_t x) { return x ^ mask; });
        break;
    case key_return: {
        const int index = v + p;
        // Toggles the chosen bit in the sample under the cursor, then advances as the right arrow
        // does.
        if (index >= 0 && index < count) s.tablica_z_danymi[index] ^= mask;
        move_right(e, count);
        break;
    }
    default:
        break;
    }
    return true;
}

bool change_sample_count(GeneratorState& s, EditorState& e, std::string_view field_text) {
    // atoi of at most the first four characters.
    std::string_view text = field_text.substr(0, 4);
    // Skips space and \t..\r, takes one sign, then reads digits; any other character ends the
    // number. Text without digits gives 0, and '12345' gives 1234 because only four characters are
    // read.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    if (negative) value = -value;

    // The bit and cursor are reset even when the count is refused; the view start is reset only
    // when the count is accepted.
    e.waveformEdytowanyBit = 0;
    e.waveformEdytowanaProbka = 0;
    if (value > max_liczba_danych || value < 0) return false;
    s.liczba_danych = value;
    s.pozycja_w_tablicy = 0;
    // Samples past the new count are zeroed, so growing the count later exposes zeros, not old
    // data.
    std::fill(s.tablica_z_danymi + value, s.tablica_z_danymi + max_liczba_danych, uint8_t{0});
    e.waveform_poczatkowaProbka = 0;
    return true;
}

std::string sample_count_refused_message() {
    char text[96];
    std::snprintf(text, sizeof text, fmt_max_sample_count, max_liczba_danych);
    return text;
}

void negate_all_samples(GeneratorState& s) {
    for_each_sample(s, [](uint8_t x) { return ~x; });
}

void reset_editor_view(EditorState& e) {
    e.waveformEdytowanyBit = 0;
    e.waveformEdytowanaProbka = 0;
    e.waveform_poczatkowaProbka = 0;
}
