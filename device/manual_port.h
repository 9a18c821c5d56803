// The manual port dialog's device side: re-open and read the pins, write a byte.
#pragma once
#include "core/state.h"
#include <cstdint>
#include <optional>
#include <string>

struct PortReading {
    std::optional<std::string> error; // the dialog shows it and ends with 2
    uint8_t value = 0;                // bit k = level of Dk
};
PortReading open_and_read_port(GeneratorState& s);

// "Zatwierdź": writes the byte; the message on failure.
std::optional<std::string> write_port(GeneratorState& s, uint8_t value);
