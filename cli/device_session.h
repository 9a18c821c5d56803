// Binding the chosen driver and opening a chip for a command, with the
// messages a console user needs; shared by every device command.
#pragma once
#include "cli/arguments.h"
#include "core/state.h"
#include "device/driver.h"

#include <optional>
#include <string>

std::optional<Driver> wanted_driver(const Arguments& a);

// Binds the chosen driver's library (or the one found); false after the message.
bool bind_library(const Arguments& a);

// An open failure's message, and what the driver learnt about why.
void report_open_error(const std::string& message);

// Binds the library and opens the chosen chip at the step rate; 0, or the exit
// code after the message.
int open_chosen_device(const Arguments& a, GeneratorState& s);

// The same for a long stream, with overlapped writes when the driver has them.
int open_chosen_stream_device(const Arguments& a, GeneratorState& s, bool& overlapped);

// Closes the chip and releases the driver; returns code.
int finish(GeneratorState& s, int code);
