// The virtual chips' settings file: where it is found and what it holds.
#pragma once
#include "vchip/chip.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vchip {

struct ChipSettings {
    std::string serial, description; // already cut to their fields' sizes
    bool ft245 = false;
};

// The at-th call (with onward, also every later one) fails with status.
struct FaultRule {
    uint64_t at = 0; // 0: no rule
    bool onward = false;
    int64_t status = 0;
};

struct Settings {
    std::filesystem::path log, vcd; // empty: none
    Timing timing;
    uint64_t unplug_after = 0;
    std::vector<ChipSettings> chips;           // at least one
    std::map<std::string, std::string> faults; // [faults] rules by their key in lower case
};

inline constexpr size_t serial_size = 16;
inline constexpr size_t description_size = 64;

// The settings file named by VELKARO_VCHIP_SETTINGS; empty when none is.
std::filesystem::path settings_path_from_env();
// Reads the file named by VELKARO_VCHIP_SETTINGS, else vchip.ini beside the
// library. Each front end takes log and VCD from its own section (relative to
// the file's folder), so both can run in one process; the rest is shared.
Settings load_settings(const char* files_section, const char* default_log, const char* default_vcd);

// "N S" or "N+ S" with S a whole number in [low, high]; false when it cannot be read.
bool parse_fault_rule(const std::string& value, int64_t low, int64_t high, FaultRule& rule);

std::FILE* open_file(const std::filesystem::path& p, const char* mode);
std::filesystem::path utf8_path(const std::string& s);

} // namespace vchip
