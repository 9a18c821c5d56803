// The library the helper serves its calls through, by the name velkaro-cli
// uses for it.
#pragma once
#include <string>

namespace bridge {

inline constexpr const char* driver_names = "d2xx";

// Binds the driver into the device layer's table `d2xx`; false with the reason otherwise.
bool bind_driver(const std::string& name, std::string& error);

} // namespace bridge
