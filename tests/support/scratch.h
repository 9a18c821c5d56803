// Scratch folders and files for the tests and benchmarks that run the
// virtual chip (or vusb) with settings of their own.
#pragma once
#include <filesystem>
#include <string>

// The folder of the running program.
std::filesystem::path program_folder();
// The whole file; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);
// For this process and the ones it starts.
void set_environment(const char* name, const std::string& value);
// A new, empty folder in the temporary folder, named prefix-<random>.
std::filesystem::path fresh_folder(const std::string& prefix);
// The virtual chip's test hook: settings, counters, log and VCD start
// afresh, whether or not unloading the library really dropped its state.
void reload_virtual_chip(void* module);
// Settings for a folder the program runs in: the virtual chip's and vusb's
// log and pin recording beside them, then `extra` (keys of [vchip] joined to
// that section, [deviceN] sections, [faults]), and one chip with `serial`
// when `extra` names none.
std::string folder_settings(const std::string& extra, const std::string& serial,
                            const std::string& description);
