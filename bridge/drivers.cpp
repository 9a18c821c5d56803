#include "bridge/drivers.h"
#include "device/ftd2xx_module.h"

namespace bridge {

std::optional<std::string> choose_driver(const std::optional<std::string>& name, std::string& error) {
    if (name && *name != "d2xx") {
        error = "unknown driver: " + *name + " (known: " + driver_names + ")";
        return std::nullopt;
    }
    if (LoadFTD2XXDLL()) return "d2xx";
    error = "cannot load the D2XX library (libftd2xx.so) or one of its entry points";
    return std::nullopt;
}

} // namespace bridge
