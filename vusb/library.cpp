#include "vusb/library.h"

#include <cstdlib>

namespace vusb {

Library& lib() {
    static Library l;
    return l;
}

std::string settings_name() {
    const char* name = std::getenv("VELKARO_VCHIP_SETTINGS");
    return name ? name : "";
}

void load(Library& l) {
    l.loaded = true;
    l.settings_name = settings_name();
    l.close_files();
    l.s = vchip::load_settings("vusb", "vusb.log", "vusb.vcd");
    l.timing = {l.s.factor, l.s.tx_buffer, l.s.usb_limit};
    l.faults.clear();
    l.calls.clear();
    l.chips.clear();
    l.pending.clear();
    for (const vchip::ChipSettings& settings : l.s.chips) {
        Chip c;
        c.serial = settings.serial;
        c.description = settings.description;
        c.ft245 = settings.ft245;
        l.chips.push_back(std::move(c));
    }
    for (const auto& [key, value] : l.s.faults) {
        vchip::FaultRule rule;
        if (vchip::parse_fault_rule(value, LIBUSB_ERROR_OTHER, -1, rule)) l.faults[key] = rule;
    }
    l.log.open(l.s.log);
}

int64_t accept_bulk_out(Library& l, Chip& c, int64_t now, const unsigned char* data, int length) {
    int64_t until = 0;
    if (c.mode == vchip::mode_async_bitbang)
        until = vchip::schedule_write(l.timing, c, now, data, static_cast<uint32_t>(length));
    if (++c.writes == l.s.unplug_after) c.gone = true;
    return until;
}

} // namespace vusb
