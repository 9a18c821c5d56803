// One pattern generator as typed on the command line: KIND:key=value,...
// Parsing checks the words and the ranges; timing is checked later, at the
// achieved frequency.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

enum class GeneratorKind { constant, clock, pulse, counter, random, bits, uart, spi, i2c };
enum class CounterCode { binary, gray, johnson };
enum class Parity { none, even, odd };

// Pins D(first)..D(first+count-1); the first is the group's least significant bit.
struct PinGroup {
    int first = 0;
    int count = 1;
    uint8_t mask() const { return static_cast<uint8_t>(((1u << count) - 1u) << first); }
};

struct GeneratorArgument {
    GeneratorKind kind = GeneratorKind::constant;
    std::string text; // the argument as typed, for messages

    PinGroup pins; // const, counter, random; the one pin of clock, pulse, bits, uart
    uint32_t value = 0;

    double hz = 0;    // clock, spi, i2c
    double duty = 50; // percent
    double phase = 0; // degrees: 90 delays the clock by a quarter period

    double width = 0, period = 0, delay = 0; // pulse, in seconds
    int level = 1;

    CounterCode code = CounterCode::binary;
    uint32_t every = 1; // samples per count or per bit
    uint32_t start = 0;

    uint32_t seed = 1;
    std::string bit_string;

    double baud = 0;
    std::vector<uint8_t> data;
    int data_bits = 8;
    Parity parity = Parity::none;
    int stop_bits = 1;
    std::optional<uint32_t> idle; // samples before the first frame
    bool invert = false;

    int sclk = 0, mosi = 0;
    std::optional<int> cs;
    int mode = 0;
    bool lsb_first = false;

    int scl = 0, sda = 0;
    uint32_t address = 0;
    bool read = false;
    bool ack_low = true;
};

// The generator, or the one-line message that names the argument and what is wrong.
std::variant<GeneratorArgument, std::string> parse_generator_argument(std::string_view text);

// The kind's name as typed.
const char* generator_kind_name(GeneratorKind kind);

// The pins the generator drives; the others keep what earlier generators put there.
uint8_t driven_pins(const GeneratorArgument& g);
