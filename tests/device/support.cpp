/*
 * Puts panel calls and D2XX calls into one shared event list, so a test can check their order
 * across both. The VchipSession constructor writes a settings file into a fresh folder, points the
 * virtual chip at it through an environment variable and loads the D2XX library. It then copies
 * the bound table into `forwarded` and replaces eight entry points with shims that forward to that
 * copy and append the call with its status. The destructor unloads the library, empties
 * `forwarded` and the events, and deletes the folder; log_text and bus read the chip's files from
 * that folder.
 */
#include "support.h"
#include "tests/support/scratch.h"

#include <cstdio>
#include <fstream>

std::vector<std::string> events;
D2xxTable forwarded;

void FakePanel::show_error(const std::string& text) {
    events.push_back("error: " + text);
    // The error is recorded before the callback runs, so the callback can already see it in
    // `events`.
    if (while_error_shown) while_error_shown();
}

void FakePanel::show_measured_duration(const std::string& text) {
    measured_text = text;
    events.push_back("duration");
}

// The 4-byte buffer holds a space, two hex digits and the terminator. Only the first byte has no
// leading space: {0x01, 0xa5} gives "01 a5", and n = 0 gives an empty string.
std::string hex_bytes(const uint8_t* data, uint32_t n) {
    std::string text;
    char byte[4];
    for (uint32_t i = 0; i < n; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", data[i]);
        text += byte;
    }
    return text;
}

namespace {

// Entries read as "<call> -> <status>" with the status in decimal, e.g. "Open 0 -> 0".
void note(std::string call, FT_STATUS status) {
    events.push_back(call + " -> " + std::to_string(status));
}

FT_STATUS FT_API shim_Open(int index, FT_HANDLE* handle) {
    FT_STATUS st = forwarded.ft_Open(index, handle);
    note("Open " + std::to_string(index), st);
    return st;
}
FT_STATUS FT_API shim_Close(FT_HANDLE handle) {
    FT_STATUS st = forwarded.ft_Close(handle);
    // Close records only its name, not its status, unlike the other shims.
    events.push_back("Close");
    return st;
}
FT_STATUS FT_API shim_SetBitMode(FT_HANDLE handle, uint8_t mask, uint8_t mode) {
    FT_STATUS st = forwarded.ft_SetBitMode(handle, mask, mode);
    // The mask is shown in hex and the mode in decimal: mask 0xFF, mode 1 gives "SetBitMode ff 1
    // -> 0".
    note("SetBitMode " + hex_bytes(&mask, 1) + " " + std::to_string(mode), st);
    return st;
}
FT_STATUS FT_API shim_SetBaudRate(FT_HANDLE handle, uint32_t baud) {
    FT_STATUS st = forwarded.ft_SetBaudRate(handle, baud);
    note("SetBaudRate " + std::to_string(baud), st);
    return st;
}
FT_STATUS FT_API shim_Write(FT_HANDLE handle, void* data, uint32_t n, uint32_t* written) {
    FT_STATUS st = forwarded.ft_Write(handle, data, n, written);
    // All n requested bytes are recorded, whatever `written` reports back.
    note("Write " + hex_bytes(static_cast<const uint8_t*>(data), n), st);
    return st;
}
FT_STATUS FT_API shim_Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* returned) {
    FT_STATUS st = forwarded.ft_Read(handle, data, n, returned);
    // Only the requested count is recorded, not the bytes that came back.
    note("Read " + std::to_string(n), st);
    return st;
}
FT_STATUS FT_API shim_CreateDeviceInfoList(uint32_t* count) {
    FT_STATUS st = forwarded.ft_CreateDeviceInfoList(count);
    note("CreateDeviceInfoList", st);
    return st;
}
FT_STATUS FT_API shim_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count) {
    FT_STATUS st = forwarded.ft_GetDeviceInfoList(nodes, count);
    note("GetDeviceInfoList", st);
    return st;
}

} // namespace

VchipSession::VchipSession(const std::string& settings) : folder(fresh_folder("velkaro-device")) {
    std::ofstream(folder / "vchip.ini", std::ios::binary)
        << folder_settings(settings, test_serial, "Velkaro test");
    set_environment("VELKARO_VCHIP_SETTINGS", (folder / "vchip.ini").string());

    // A result other than 1 leaves `loaded` false and installs no shims, so tests must check
    // `loaded` first.
    loaded = LoadFTD2XXDLL() == 1;
    if (!loaded) return;
    reload_virtual_chip(d2xx.ftModule);
    // The copy must come before the table is overwritten. Otherwise the shims would forward to
    // themselves.
    forwarded = d2xx;
    d2xx.ft_Open = shim_Open;
    d2xx.ft_Close = shim_Close;
    d2xx.ft_SetBitMode = shim_SetBitMode;
    d2xx.ft_SetBaudRate = shim_SetBaudRate;
    d2xx.ft_Write = shim_Write;
    d2xx.ft_Read = shim_Read;
    d2xx.ft_CreateDeviceInfoList = shim_CreateDeviceInfoList;
    d2xx.ft_GetDeviceInfoList = shim_GetDeviceInfoList;
    // Clearing last keeps the loading calls out of the list, so a test sees only its own calls.
    events.clear();
}

VchipSession::~VchipSession() {
    FreeFTD2XXDLL();
    // Emptying the table keeps no pointers into the library that was just unloaded.
    forwarded = D2xxTable{};
    events.clear();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder, ignored);
}

std::string VchipSession::log_text() const {
    return read_text(folder / "vchip.log");
}

std::vector<PinChange> VchipSession::bus(const std::string& serial) const {
    // Each chip records its pins to a file named after its serial number.
    return read_pins(folder / ("pins-" + serial + ".vcd"));
}
