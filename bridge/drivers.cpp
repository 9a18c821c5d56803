/*
 * Resolves the optional driver name to a known driver and asks the device layer to bind it. It
 * returns the bound driver's name, or nothing with a message in error. An unknown name fails
 * before any library is tried.
 */
#include "bridge/drivers.h"
#include "device/driver.h"

namespace bridge {

std::optional<std::string> choose_driver(const std::optional<std::string>& name, std::string& error) {
    std::optional<Driver> wanted;
    if (name) {
        wanted = driver_named(*name);
        if (!wanted) {
            error = "unknown driver: " + *name + " (known: " + driver_names + ")";
            return std::nullopt;
        }
    }
    // Without a name, wanted stays empty and bind_driver makes the choice itself.
    if (auto bound = bind_driver(wanted)) return driver_name(*bound);
    error = name ? "cannot load the " + *name + " library"
                 : "neither libftd2xx.so nor libftdi1.so.2 can be loaded";
    return std::nullopt;
}

} // namespace bridge
