#include "support.h"
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

std::vector<std::string> events;
D2xxTable forwarded;

void FakePanel::show_error(const std::string& text) {
    events.push_back("error: " + text);
    if (while_error_shown) while_error_shown();
}

void FakePanel::show_measured_duration(const std::string& text) {
    measured_text = text;
    events.push_back("duration");
}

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
    events.push_back("Close");
    return st;
}
FT_STATUS FT_API shim_SetBitMode(FT_HANDLE handle, uint8_t mask, uint8_t mode) {
    FT_STATUS st = forwarded.ft_SetBitMode(handle, mask, mode);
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
    note("Write " + hex_bytes(static_cast<const uint8_t*>(data), n), st);
    return st;
}
FT_STATUS FT_API shim_Read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* returned) {
    FT_STATUS st = forwarded.ft_Read(handle, data, n, returned);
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

void set_environment(const char* name, const std::string& value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value.c_str());
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// The virtual chip's test hook: settings, counters, log and VCD start afresh,
// whether or not unloading the library really dropped its state.
void reload_virtual_chip(void* module) {
#if defined(_WIN32)
    auto hook = reinterpret_cast<void (*)()>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), "VChip_Reload")));
#else
    auto hook = reinterpret_cast<void (*)()>(dlsym(module, "VChip_Reload"));
#endif
    if (hook) hook();
}

std::filesystem::path fresh_folder() {
    std::random_device random;
    auto folder = std::filesystem::temp_directory_path() / ("velkaro-device-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

VchipSession::VchipSession(const std::string& settings) : folder(fresh_folder()) {
    settings_text =
        "[vchip]\nlog=" + (folder / "vchip.log").string() + "\nvcd=" + (folder / "pins").string() + "\n";
    if (settings.find("[vchip]") != std::string::npos) {
        // Extra keys of [vchip] go right after the two above.
        settings_text += settings.substr(settings.find("[vchip]") + 7);
    } else {
        settings_text += settings;
    }
    if (settings.find("[device") == std::string::npos)
        settings_text +=
            std::string("\n[device0]\nserial=") + test_serial + "\ndescription=Velkaro test\ntype=FT232R\n";
    std::ofstream(folder / "vchip.ini", std::ios::binary) << settings_text;
    set_environment("VELKARO_VCHIP_SETTINGS", (folder / "vchip.ini").string());

    loaded = LoadFTD2XXDLL() == 1;
    if (!loaded) return;
    reload_virtual_chip(d2xx.ftModule);
    forwarded = d2xx;
    d2xx.ft_Open = shim_Open;
    d2xx.ft_Close = shim_Close;
    d2xx.ft_SetBitMode = shim_SetBitMode;
    d2xx.ft_SetBaudRate = shim_SetBaudRate;
    d2xx.ft_Write = shim_Write;
    d2xx.ft_Read = shim_Read;
    d2xx.ft_CreateDeviceInfoList = shim_CreateDeviceInfoList;
    d2xx.ft_GetDeviceInfoList = shim_GetDeviceInfoList;
    events.clear();
}

VchipSession::~VchipSession() {
    FreeFTD2XXDLL();
    forwarded = D2xxTable{};
    events.clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string VchipSession::log_text() const {
    return read_text(folder / "vchip.log");
}

std::vector<BusChange> VchipSession::bus(const std::string& serial) const {
    // The pins' level after each time stamp that changed it, from the wires D0..D7.
    std::istringstream vcd(read_text(folder / ("pins-" + serial + ".vcd")));
    std::vector<BusChange> changes;
    std::map<std::string, int> pin_of;
    std::string token;
    uint64_t now = 0;
    uint8_t level = 0;
    bool changed = false;
    auto flush = [&] {
        if (changed) changes.push_back({now, level});
        changed = false;
    };
    while (vcd >> token) {
        if (token == "$var") {
            std::string kind, width, id, name;
            vcd >> kind >> width >> id >> name;
            if (width == "1" && name.size() == 2 && name[0] == 'D') pin_of[id] = name[1] - '0';
        } else if (token[0] == '#') {
            flush();
            now = std::stoull(token.substr(1));
        } else if ((token[0] == '0' || token[0] == '1') && pin_of.count(token.substr(1))) {
            const int k = pin_of[token.substr(1)];
            level = static_cast<uint8_t>((level & ~(1 << k)) | ((token[0] - '0') << k));
            changed = true;
        }
    }
    flush();
    return changes;
}
