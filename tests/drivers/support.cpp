/*
 * Sets up one driver over the virtual chips for a single test. The constructor writes the settings
 * into a fresh folder, points the chip at the file through an environment variable and binds the
 * driver. The destructor releases the driver and deletes the folder. log and pins read the
 * instrument's files from that folder.
 */
#include "support.h"
#include "device/ftd2xx_module.h"
#include "tests/support/scratch.h"

#include <fstream>

namespace fs = std::filesystem;

DriverSession::DriverSession(Driver driver, const std::string& settings) : driver_(driver) {
    folder_ = fresh_folder("velkaro-drivers");
    std::ofstream(folder_ / "vchip.ini", std::ios::binary)
        << folder_settings(settings, test_serial, "Velkaro driver test");
    set_environment("VELKARO_VCHIP_SETTINGS", (folder_ / "vchip.ini").string());
    // `bound` is true only if bind_driver ended up with the driver that was asked for.
    bound = bind_driver(driver) == driver;
    // The virtual chip's library may outlive its unloading: start it afresh.
    if (bound && driver == Driver::d2xx) reload_virtual_chip(d2xx.ftModule);
}

DriverSession::~DriverSession() {
    release_driver();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string DriverSession::log() const {
    return read_text(folder_ / (driver_ == Driver::d2xx ? "vchip.log" : "vusb.log"));
}

std::vector<PinChange> DriverSession::pins(const std::string& serial) const {
    return read_pins(folder_ / ("pins-" + serial + ".vcd"));
}
