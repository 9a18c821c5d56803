// The library the helper serves its calls through, chosen by the names
// velkaro-cli uses for it.
#pragma once
#include <optional>
#include <string>

namespace bridge {

inline constexpr const char* driver_names = "d2xx";

// Binds the named driver (without a name: the default) into the device layer's
// table `d2xx`; the name of the driver bound, or nothing with the reason in `error`.
std::optional<std::string> choose_driver(const std::optional<std::string>& name, std::string& error);

} // namespace bridge
