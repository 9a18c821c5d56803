// One line of a sample file read as "%i" reads it, shared by the whole-file
// reader and the streaming one.
#pragma once
#include <cstdint>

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
