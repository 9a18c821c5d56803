// Sample files: one value per line, read as "%i" reads it, written as decimal
// numbers separated by CR LF with no line end after the last.
#pragma once
#include "state.h"
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

enum class ReadStatus { ok, too_many_samples, read_error };

struct SampleReadResult {
    ReadStatus status = ReadStatus::ok;
    std::vector<uint8_t> samples; // complete only when status is ok
};

// Reads a whole sample file. Never more than max_liczba_danych samples are kept;
// a longer file is refused whole.
SampleReadResult read_samples(std::istream& in);

// The file's bytes for samples[0..count-1]; empty for count 0.
std::string write_samples(const uint8_t* samples, int count);

// Commits a complete load: the samples, the count, position 0, data loaded.
// Bytes beyond the new count keep their values. The editor view is reset when
// its cursor would stand beyond the new data.
void apply_loaded_samples(GeneratorState& s, EditorState& e, const std::vector<uint8_t>& samples);

// The message for a refused or failed read; empty for ok.
std::string read_status_message(ReadStatus status);
