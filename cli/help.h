// The help of velkaro-cli, made from the command table.
#pragma once
#include "cli/arguments.h"

#include <string>
#include <vector>

std::vector<std::string> program_help();
std::vector<std::string> command_help(const CommandRule& command);
// "play PLIK --freq HZ [--device N] ...": the command's usage without the
// program's name; with `common` false, without the options every command takes.
std::string command_usage(const CommandRule& command, bool common = true);
