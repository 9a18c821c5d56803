// The commands of velkaro-cli, on the program's state, rate model, file
// readers and device operations.
#pragma once
#include "cli/arguments.h"
#include "core/state.h"

enum ExitCode { exit_done = 0, exit_usage = 1, exit_file = 2, exit_device = 3 };

// Runs one parsed command; the exit code.
int run_command(const Arguments& a, GeneratorState& s, EditorState& e);
