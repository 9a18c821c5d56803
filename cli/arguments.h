// The command line of velkaro-cli.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Command { list, info, play, step, set, get, convert, calibrate, help };

struct Arguments {
    Command command = Command::help;
    std::vector<std::string> files; // FILE, or IN and OUT
    // Frequency and period as typed: the panel's checks and messages apply.
    std::optional<std::string> freq;
    std::optional<std::string> period;
    int device = 0;
    int repeat = 1;
    bool loop = false;
    bool strict = false;         // play: a gap in the output is an error
    std::optional<uint8_t> idle; // play: the pins before and after the waveform
    uint8_t byte = 0;
    std::optional<double> factor;
};

// nullopt for a command line that does not fit the usage.
std::optional<Arguments> parse_arguments(const std::vector<std::string>& args);

// A number typed into a panel field, as GetDlgItemInt reads it unsigned:
// decimal digits only, 0 for anything else.
uint32_t field_number(const std::string& text);
