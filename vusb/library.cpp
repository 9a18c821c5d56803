/*
 * Owns the one process-wide vusb state and rebuilds it from the settings file: old files closed,
 * every list cleared, chips recreated, fault rules parsed and the log reopened.
 */
#include "vusb/library.h"

namespace vusb {

Library& lib() {
    static Library l;
    return l;
}

void load(Library& l) {
    l.loaded = true;
    l.settings_name = vchip::settings_path_from_env();
    l.close_files();
    l.s = vchip::load_settings("vusb", "vusb.log", "vusb.vcd");
    l.faults.clear();
    l.calls.clear();
    l.chips.clear();
    l.pending.clear();
    for (const vchip::ChipSettings& settings : l.s.chips) {
        Chip c;
        c.serial = settings.serial;
        c.description = settings.description;
        l.chips.push_back(std::move(c));
    }
    for (const auto& [key, value] : l.s.faults) {
        vchip::FaultRule rule;
        // A fault value that does not parse is dropped without any error.
        if (vchip::parse_fault_rule(value, LIBUSB_ERROR_OTHER, -1, rule)) l.faults[key] = rule;
    }
    l.log.open(l.s.log);
}

} // namespace vusb
