#include "sample_file.h"
#include "editing.h"
#include "messages.h"

#include <algorithm>
#include <cstring>

namespace {

// One line read as "%i" reads it, a character at a time, so that a line of
// any length needs no buffer. The value is kept modulo 256, which is exact for
// the bases 8, 10 and 16.
class LineNumber {
  public:
    void feed(char c) {
        switch (state_) {
        case State::blanks:
            if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') return;
            if (c == '+' || c == '-') {
                negative_ = c == '-';
                state_ = State::sign;
                return;
            }
            first_digit(c);
            return;
        case State::sign:
            first_digit(c);
            return;
        case State::zero:
            if (c == 'x' || c == 'X') {
                state_ = State::zero_x;
            } else if (c >= '0' && c <= '7') {
                base_ = 8;
                state_ = State::digits;
                add(c - '0');
            } else {
                state_ = State::done;
            }
            return;
        case State::zero_x:
            // "0x" without a hexadecimal digit is the number 0, as strtol reads it.
            if (hex_value(c) < 0) {
                state_ = State::done;
                return;
            }
            base_ = 16;
            state_ = State::digits;
            add(hex_value(c));
            return;
        case State::digits: {
            int d = hex_value(c);
            if (d < 0 || d >= base_) {
                state_ = State::done;
                return;
            }
            add(d);
            return;
        }
        case State::done:
            return;
        }
    }

    bool has_number() const { return has_number_; }
    uint8_t value() const { return negative_ ? static_cast<uint8_t>(0u - value_) : value_; }

  private:
    enum class State { blanks, sign, zero, zero_x, digits, done };

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void first_digit(char c) {
        if (c == '0') {
            has_number_ = true;
            state_ = State::zero;
        } else if (c >= '1' && c <= '9') {
            has_number_ = true;
            base_ = 10;
            state_ = State::digits;
            add(c - '0');
        } else {
            state_ = State::done;
        }
    }

    void add(int digit) { value_ = static_cast<uint8_t>(value_ * base_ + digit); }

    State state_ = State::blanks;
    bool negative_ = false;
    bool has_number_ = false;
    int base_ = 10;
    uint8_t value_ = 0;
};

int clamped_count(int32_t count) {
    return std::clamp(count, 0, max_liczba_danych);
}

} // namespace

SampleReadResult read_samples(std::istream& in) {
    SampleReadResult result;
    if (!in) { // a stream that failed before the first read
        result.status = ReadStatus::read_error;
        return result;
    }
    uint8_t current = 0; // a first line without a number gives 0
    LineNumber line;
    bool line_open = false; // characters of a line not yet ended by LF
    char buffer[4096];

    auto end_line = [&] {
        if (line.has_number()) current = line.value();
        result.samples.push_back(current);
        line = LineNumber{};
        line_open = false;
    };

    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            // Any character after the last allowed line starts one sample too many.
            if (!line_open && result.samples.size() == static_cast<size_t>(max_liczba_danych)) {
                result.status = ReadStatus::too_many_samples;
                result.samples.clear();
                return result;
            }
            line_open = true;
            if (buffer[i] == '\n')
                end_line();
            else
                line.feed(buffer[i]);
        }
    }
    if (in.bad()) {
        result.status = ReadStatus::read_error;
        result.samples.clear();
        return result;
    }
    // A last line without a line end still counts; a final line end adds nothing.
    if (line_open) end_line();
    return result;
}

std::string write_samples(const uint8_t* samples, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += "\r\n";
        text += std::to_string(samples[i]);
    }
    return text;
}

void apply_loaded_samples(GeneratorState& s, EditorState& e, const std::vector<uint8_t>& samples) {
    const int n = clamped_count(static_cast<int32_t>(std::min<size_t>(samples.size(), max_liczba_danych)));
    if (n > 0) std::memcpy(s.tablica_z_danymi, samples.data(), static_cast<size_t>(n));
    s.liczba_danych = n;
    s.pozycja_w_tablicy = 0;
    s.PlikZaladowany = 1;
    if (e.waveform_poczatkowaProbka + e.waveformEdytowanaProbka >= n) reset_editor_view(e);
}

std::string read_status_message(ReadStatus status) {
    switch (status) {
    case ReadStatus::too_many_samples:
        return msg_file_too_long;
    case ReadStatus::read_error:
        return msg_file_read_error;
    case ReadStatus::ok:
        break;
    }
    return {};
}
