// What the console program needs from the system: UTF-8 output, Ctrl+C, the
// current directory, whole files by UTF-8 names, and waiting.
#pragma once
#include "core/sample_stream.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Output in UTF-8 (a Windows console gets it as UTF-16, whatever its code page).
void console_setup();
void print_out(std::string_view text); // a line: the line end is added
void print_err(std::string_view text);

// Ctrl+C (and Ctrl+Break) set a flag instead of ending the process.
void catch_interrupt();
bool interrupted();

std::optional<std::string> current_directory();
// The configuration file's path in the current directory with the native
// separator; the core forms it in its Windows form.
std::optional<std::string> native_config_path(std::string_view directory);

enum class FileRead { ok, open_failed, read_failed };
FileRead read_whole_file(const std::string& path, std::string& bytes);
// Writes a temporary file beside the target, then replaces the target in one
// step; the target keeps its contents on any failure.
enum class FileWrite { ok, open_failed, write_failed };
FileWrite write_file_safely(const std::string& path, const std::string& bytes);

// Sleeps until the time or until Ctrl+C; false when interrupted.
bool sleep_until(std::chrono::steady_clock::time_point when);

// A file read a piece at a time; an empty function when it cannot be opened.
ByteReader open_file_reader(const std::string& path);
std::optional<uint64_t> file_size(const std::string& path);

// A line on stderr that rewrites itself, shown only on a terminal.
bool progress_shown();
void print_progress(std::string_view text);
void end_progress();
