#include "bridge/drivers.h"
#include "device/ftd2xx_module.h"

namespace bridge {

bool bind_driver(const std::string& name, std::string& error) {
    if (name == "d2xx") {
        if (LoadFTD2XXDLL()) return true;
        error = "cannot load the D2XX library (libftd2xx.so) or one of its entry points";
        return false;
    }
    error = "unknown driver: " + name + " (known: " + driver_names + ")";
    return false;
}

} // namespace bridge
