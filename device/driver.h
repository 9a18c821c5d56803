// Which library drives the chip: FTDI's D2XX, or (on Linux) the open libftdi1.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

enum class Driver { d2xx, libftdi };

const char* driver_name(Driver d);                          // "d2xx", "libftdi"
inline constexpr const char* driver_names = "d2xx|libftdi"; // every name, as a choice lists them
std::optional<Driver> driver_named(std::string_view name);

// Binds the wanted driver into the D2XX table; without one, D2XX when its
// library is found, else libftdi1. The driver bound, or nullopt when none.
std::optional<Driver> bind_driver(std::optional<Driver> wanted);
// Releases whichever driver is bound.
void release_driver();

// The drivers whose libraries are found, D2XX first (nothing stays bound).
std::vector<Driver> available_drivers();
