/*
 * Finds the settings file, reads it and turns its INI content into Settings. The file comes from
 * the settings environment variable, or else is vchip.ini in the folder of the loaded library
 * module. Relative log and VCD paths resolve against the file's folder, or the library's folder
 * when the file cannot be read. Timing comes from [vchip], log and vcd from the caller's own
 * section, chips from numbered [deviceN] sections, and [faults] keys become rule texts. A value
 * that cannot be read keeps its default.
 */
#include "vchip/settings.h"
#include "vchip/model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fs = std::filesystem;

namespace vchip {

namespace {

fs::path library_dir() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    // Finds the module containing this function from its address; on failure, it falls back to the
    // current folder.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&library_dir), &self))
        return fs::current_path();
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(self, buf.data(), static_cast<DWORD>(buf.size()));
    // An n of 0 means failure, and an n equal to the buffer size means a cut-off path.
    if (n == 0 || n >= buf.size()) return fs::current_path();
    buf.resize(n);
    return fs::path(buf).parent_path();
#else
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&library_dir), &info) || !info.dli_fname) return fs::current_path();
    std::error_code ec;
    fs::path p = fs::absolute(info.dli_fname, ec);
    return ec ? fs::current_path() : p.parent_path();
#endif
}

bool read_file(const fs::path& p, std::string& out) {
    std::FILE* f = open_file(p, "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return true;
}

bool parse_count(const std::string& s, uint64_t& v) {
    // At most 18 digits always fits in uint64_t, because 10^18 is less than 2^64. A sign, space or
    // empty text is rejected.
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 18) return false;
    v = std::strtoull(s.c_str(), nullptr, 10);
    return true;
}

} // namespace

fs::path settings_path_from_env() {
#if defined(_WIN32)
    DWORD n = GetEnvironmentVariableW(L"VELKARO_VCHIP_SETTINGS", nullptr, 0);
    // The first call returns the size including NUL, so 1 or less means the variable is unset or
    // empty. The second call returns the length without the NUL.
    if (n <= 1) return {};
    std::wstring v(n, L'\0');
    n = GetEnvironmentVariableW(L"VELKARO_VCHIP_SETTINGS", v.data(), n);
    v.resize(n);
    return fs::path(v);
#else
    const char* v = std::getenv("VELKARO_VCHIP_SETTINGS");
    return v && *v ? fs::path(v) : fs::path();
#endif
}

std::FILE* open_file(const fs::path& p, const char* mode) {
#if defined(_WIN32)
    // Uses a wide path so that non-ASCII paths open. The mode is widened byte by byte.
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(p.c_str(), wmode.c_str());
#else
    return std::fopen(p.c_str(), mode);
#endif
}

fs::path utf8_path(const std::string& s) {
    // Treats the bytes as UTF-8 rather than the platform's narrow encoding.
    return fs::path(std::u8string(s.begin(), s.end()));
}

// Example: "3+ 4" gives at 3, onward, status 4; "2 -1" is rejected when low is 0. rule is written
// only on success.
bool parse_fault_rule(const std::string& value, int64_t low, int64_t high, FaultRule& rule) {
    size_t sp = value.find_first_of(" \t");
    if (sp == std::string::npos) return false;
    std::string nth = value.substr(0, sp), status = value.substr(value.find_first_not_of(" \t", sp));
    FaultRule f;
    if (!nth.empty() && nth.back() == '+') {
        f.onward = true;
        nth.pop_back();
    }
    const bool negative = !status.empty() && status[0] == '-';
    uint64_t at, st;
    // An at of 0 is rejected because 0 means no rule.
    if (!parse_count(nth, at) || at == 0 || !parse_count(status.substr(negative ? 1 : 0), st)) return false;
    const int64_t signed_status = negative ? -static_cast<int64_t>(st) : static_cast<int64_t>(st);
    if (signed_status < low || signed_status > high) return false;
    f.at = at;
    f.status = signed_status;
    rule = f;
    return true;
}

Settings load_settings(const char* files_section, const char* default_log, const char* default_vcd) {
    Settings s;
    fs::path file = settings_path_from_env();
    if (file.empty()) file = library_dir() / "vchip.ini";
    std::error_code ec;
    file = fs::absolute(file, ec);
    std::string text;
    bool have_file = read_file(file, text);
    fs::path base = have_file ? file.parent_path() : library_dir();
    Ini ini = have_file ? parse_ini(text) : Ini{};

    // operator[] creates missing sections, so the finds below need no extra checks.
    auto& main = ini["vchip"];
    auto& own = ini[files_section];
    auto path_setting = [&](const char* key, const char* fallback) {
        auto it = own.find(key);
        // An empty value, from the file or the default, means no file: an empty path.
        std::string v = it == own.end() ? fallback : it->second;
        return v.empty() ? fs::path() : base / utf8_path(v);
    };
    s.log = path_setting("log", default_log);
    s.vcd = path_setting("vcd", default_vcd);
    if (auto it = main.find("factor"); it != main.end()) {
        char* end = nullptr;
        double f = std::strtod(it->second.c_str(), &end);
        // The whole text must parse as a finite positive number; otherwise the default of 4.5
        // stays.
        if (end && *end == '\0' && std::isfinite(f) && f > 0) s.timing.factor = f;
    }
    uint64_t v;
    // A tx_buffer of 0 is accepted; it makes writes wait for the whole queue.
    if (auto it = main.find("tx_buffer"); it != main.end() && parse_count(it->second, v) && v <= 0xFFFFFFFFu)
        s.timing.tx_buffer = static_cast<uint32_t>(v);
    if (auto it = main.find("usb_limit"); it != main.end()) {
        std::string b = lower(it->second);
        // Any other value, such as "2", gives false.
        s.timing.usb_limit = b == "1" || b == "true" || b == "yes" || b == "on";
    }

    for (size_t i = 0;; ++i) {
        auto sec = ini.find("device" + std::to_string(i));
        if (sec == ini.end()) {
            // [device0] is created empty when absent, so there is always at least one chip.
            // Numbering stops at the first gap: [device0] and [device2] give one chip.
            if (i == 0)
                sec = ini.emplace("device0", std::map<std::string, std::string>{}).first;
            else
                break;
        }
        ChipSettings c;
        auto& kv = sec->second;
        c.ft245 = kv.count("type") && lower(kv["type"]) == "ft245r";
        char serial[16];
        // Example: device0 gets "VK000001".
        std::snprintf(serial, sizeof serial, "VK%06u", static_cast<unsigned>((i + 1) % 1000000));
        c.serial = kv.count("serial") ? kv["serial"] : serial;
        c.description =
            kv.count("description") ? kv["description"] : (c.ft245 ? "FT245R USB FIFO" : "FT232R USB UART");
        // Cutting to the field sizes matches what put_field copies; a 16-byte serial is stored
        // with no NUL.
        c.serial.resize(std::min(c.serial.size(), serial_size));
        c.description.resize(std::min(c.description.size(), description_size));
        s.chips.push_back(std::move(c));
    }

    for (const auto& [key, value] : ini["faults"]) {
        if (key == "unplug_after_writes")
            parse_count(value, s.unplug_after);
        else
            s.faults[key] = value;
    }
    return s;
}

} // namespace vchip
