/*
 * Maps driver names to the Driver enum and binds one into the shared D2XX table: D2XX by loading
 * its library, and libftdi1 (not on Windows) by filling the table from it. bind_driver releases
 * whatever is bound before it tries the wanted driver, or D2XX and then libftdi1.
 * available_drivers binds each in turn and ends with none bound.
 */
#include "device/driver.h"
#include "device/ftd2xx_module.h"
#if !defined(_WIN32)
#include "device/libftdi_table.h"
#endif

namespace {

bool bind(Driver d) {
    if (d == Driver::d2xx) return LoadFTD2XXDLL() == 1;
#if defined(_WIN32)
    return false;
#else
    return LoadLibftdiTable() == 1;
#endif
}

} // namespace

const char* driver_name(Driver d) {
    return d == Driver::d2xx ? "d2xx" : "libftdi";
}

std::optional<Driver> driver_named(std::string_view name) {
    if (name == "d2xx") return Driver::d2xx;
    if (name == "libftdi") return Driver::libftdi;
    return std::nullopt;
}

std::optional<Driver> bind_driver(std::optional<Driver> wanted) {
    release_driver();
    if (wanted) return bind(*wanted) ? wanted : std::nullopt;
    for (Driver d : {Driver::d2xx, Driver::libftdi})
        if (bind(d)) return d;
    return std::nullopt;
}

void release_driver() {
    FreeFTD2XXDLL();
}

std::vector<Driver> available_drivers() {
    std::vector<Driver> found;
    for (Driver d : {Driver::d2xx, Driver::libftdi})
        if (bind_driver(d)) found.push_back(d);
    release_driver();
    return found;
}
