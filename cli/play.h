// velkaro-cli play: a waveform of any length streamed to the chip.
#pragma once
#include "cli/arguments.h"
#include "core/state.h"

// After the frequency was accepted; the exit code.
int play_stream(const Arguments& a, GeneratorState& s);
