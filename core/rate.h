// The sampling-rate model: calibration, frequency range, baud rate, achieved
// frequency and duration estimate, and the texts the main panel shows of them.
#pragma once
#include "state.h"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Value of a key in an INI text, read as GetPrivateProfileString reads it:
// section and key match without regard to case, the value is trimmed and
// at most 63 characters long. nullopt when the section or key is missing.
std::optional<std::string> ini_value(std::string_view ini_text, std::string_view section,
                                     std::string_view key);

// A decimal number read like atof in the C locale, whatever the process locale.
double parse_decimal_c_locale(std::string_view text);

// "<current directory>\Velkaro.ini" (UTF-8), or nullopt when the directory is
// longer than 259 characters (UTF-16 units, as Windows counts them).
std::optional<std::string> config_file_path(std::string_view current_directory);

struct Calibration {
    double factor = default_calibration_factor;
    // Set when the file gave a factor outside 0.005..2147.483647; the default
    // applies and the start-up shows this message.
    std::optional<std::string> error_message;
};

// The calibration factor from the configuration file's text; nullopt means the
// file is missing or unreadable.
Calibration calibration_from_config(const std::optional<std::string>& ini_text);

// Rate initialisation of the panel: factor, decimal listing, lowest frequency.
void init_rates(GeneratorState& s, double factor);

// First part of odswiez_panel: f_min, f_max and the range check. A rejected
// frequency is already undone in the state when this returns; the panel shows
// rejected_value in the frequency field and then the message.
struct FrequencyCheck {
    bool rejected = false;
    uint32_t rejected_value = 0;
    std::string message;
};
FrequencyCheck check_requested_frequency(GeneratorState& s);

// Second part of odswiez_panel: baud rate and achieved frequency, and the
// texts of the five fields it writes.
struct RateTexts {
    std::string range_label;  // 40021
    std::string frequency;    // 40017
    std::string sample_count; // 40016
    std::string achieved;     // 40015
    std::string estimate;     // 40018
};
RateTexts derive_rates(GeneratorState& s);

// The chip's divisor in eighths for a baud rate, halves rounded away from zero.
uint32_t divisor_eighths(uint32_t baud);

// "%.3f s", "%.3f ms" or "%.3f us" of a duration in microseconds.
std::string format_duration(double microseconds);

// Which of the panel's rule-governed controls are enabled.
struct PanelEnabling {
    bool na_poczatek, start, stop, generuj, krok, petla, negacja, ustaw_czestotliwosc, edytor, zapisz;
};
PanelEnabling panel_enabling(const GeneratorState& s);
