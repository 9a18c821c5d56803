/*
 * Holds the D2XX front end's single Library and the steps around opening chips. load rebuilds
 * everything from the settings: it closes the files, resets counters and handles, creates one chip
 * per configured device with location IDs counting up from locid_base, reads the fault rules, and
 * opens the log. Enumeration works on indices of chips that are not gone, and take_snapshot
 * freezes that list for the info-list calls. An open target is parsed once from the caller's
 * argument, then matched against present chips.
 */
#include "vchip/library.h"

#include <algorithm>
#include <cstring>

namespace vchip::entry {

// Built from the same macro lists in the same order as EntryPoint, so entry_names[ep] names ep.
// Each name starts with "FT_".
const char* const entry_names[ep_count] = {
#define VCHIP_NAME(name, params) "FT_" #name,
    D2XX_ENTRY_POINTS(VCHIP_NAME)
#undef VCHIP_NAME
#define VCHIP_W32_NAME(name) "FT_" #name,
        D2XX_W32_ENTRY_POINTS(VCHIP_W32_NAME)
#undef VCHIP_W32_NAME
};

// A function-local static, created on first use.
Library& lib() {
    static Library l;
    return l;
}

namespace {

// A key naming one of the entry points, with or without FT_.
void parse_fault(const std::string& key, const std::string& value, Library& l) {
    // Keys arrive in lower case from parse_ini. Example: "ft_write" and "write" both match
    // FT_Write. A key that matches no entry point, or an unreadable rule, leaves no rule.
    std::string name = key.rfind("ft_", 0) == 0 ? key.substr(3) : key;
    for (int ep = 0; ep < ep_count; ++ep)
        if (lower(entry_names[ep] + 3) == name) vchip::parse_fault_rule(value, 0, 0xFFFFFFFF, l.faults[ep]);
}

} // namespace

// The caller must hold l.m. Clearing the chips invalidates every handle given out before.
// next_handle restarts at 1, so handle 0 always means closed.
void load(Library& l) {
    l.close_files();
    l.s = vchip::load_settings("vchip", "vchip.log", "vchip.vcd");
    l.faults.fill({});
    l.chips.clear();
    l.snapshot.clear();
    l.have_snapshot = false;
    l.next_handle = 1;
    l.calls.fill(0);
    for (size_t i = 0; i < l.s.chips.size(); ++i) {
        Chip c;
        c.serial = l.s.chips[i].serial;
        c.description = l.s.chips[i].description;
        c.locid = locid_base + static_cast<uint32_t>(i);
        l.chips.push_back(std::move(c));
    }
    for (const auto& [key, value] : l.s.faults)
        parse_fault(key, value, l);
    l.log.open(l.s.log);
    l.loaded = true;
}

void put_field(void* dest, size_t size, const std::string& text) {
    char* d = static_cast<char*>(dest);
    std::memset(d, 0, size);
    // Example: with size 16, a 20-character text is cut to 16 bytes with no NUL, and a shorter
    // text is zero-padded.
    std::memcpy(d, text.data(), std::min(size, text.size()));
}

std::vector<size_t> present(const Library& l) {
    std::vector<size_t> r;
    for (size_t i = 0; i < l.chips.size(); ++i)
        if (!l.chips[i].gone) r.push_back(i);
    return r;
}

void take_snapshot(Library& l) {
    l.snapshot = present(l);
    l.have_snapshot = true;
}

FT_STATUS open_chip(Library& l, Chip& c, FT_HANDLE* out) {
    // A chip that is already open is refused; each open gets a new handle number.
    if (c.handle) return FT_DEVICE_NOT_OPENED;
    c.handle = l.next_handle++;
    c.overlapped = false;
    c.last_error = 0;
    c.requests.clear();
    vchip::power_on(c);
    // The VCD record starts only on the first open after a load.
    vchip::vcd_start(l.s.vcd, c);
    *out = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(c.handle));
    return FT_OK;
}

void close_chip(Chip& c) {
    c.handle = 0;
    c.requests.clear();
}

OpenTarget open_target(const void* arg, uint32_t flags) {
    OpenTarget t;
    // Any other flags give by 0 and named false, so callers can reject them.
    if (flags != FT_OPEN_BY_SERIAL_NUMBER && flags != FT_OPEN_BY_DESCRIPTION && flags != FT_OPEN_BY_LOCATION)
        return t;
    t.by = flags;
    if (flags == FT_OPEN_BY_LOCATION) {
        // For a location, the pointer value itself is the location.
        t.location = reinterpret_cast<uintptr_t>(arg);
        t.named = true;
    } else if (arg) {
        const char* s = static_cast<const char*>(arg);
        // Reads at most the field size, so the text need not end in NUL within the field.
        t.text.assign(s, strnlen(s, flags == FT_OPEN_BY_SERIAL_NUMBER ? serial_size : description_size));
        t.named = true;
    }
    return t;
}

bool log_target(Call& c, const OpenTarget& t) {
    if (!t.named) return false;
    if (t.by == FT_OPEN_BY_LOCATION)
        c.hex("location", t.location);
    else
        c.arg(t.by == FT_OPEN_BY_SERIAL_NUMBER ? "serial" : "description", t.text);
    return true;
}

Chip* find_chip(Library& l, const OpenTarget& t) {
    // Returns the first match among chips not gone.
    for (size_t i : present(l)) {
        Chip& ch = l.chips[i];
        if (t.by == FT_OPEN_BY_SERIAL_NUMBER ? ch.serial == t.text
            : t.by == FT_OPEN_BY_DESCRIPTION ? ch.description == t.text
                                             : ch.locid == t.location)
            return &ch;
    }
    return nullptr;
}

} // namespace vchip::entry
