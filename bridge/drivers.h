// The library the helper serves its calls through, chosen as velkaro-cli's
// --driver chooses it.
#pragma once
#include <optional>
#include <string>

namespace bridge {

// Binds the named driver (without a name: D2XX when its library is found, else
// libftdi1) into the device layer's table `d2xx`; the name of the driver
// bound, or nothing with the reason in `error`.
std::optional<std::string> choose_driver(const std::optional<std::string>& name, std::string& error);

} // namespace bridge
