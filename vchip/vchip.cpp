// The virtual FT232R: D2XX's entry points over simulated chips. Behaviour,
// settings, log and VCD formats are described in README.md beside this file.
#include "vchip/vchip.h"
#include "vchip/model.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fs = std::filesystem;
using vchip::lower;
using Clock = std::chrono::steady_clock;

namespace {

// Time 0 of the log and the VCD files: when the library was loaded.
const Clock::time_point load_time = Clock::now();

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - load_time).count();
}

enum EntryPoint : int {
#define VCHIP_ENUM(name, params) ep_##name,
    D2XX_ENTRY_POINTS(VCHIP_ENUM)
#undef VCHIP_ENUM
        ep_count
};

const char* const entry_names[ep_count] = {
#define VCHIP_NAME(name, params) "FT_" #name,
    D2XX_ENTRY_POINTS(VCHIP_NAME)
#undef VCHIP_NAME
};

constexpr size_t serial_size = 16;
constexpr size_t description_size = 64;
constexpr uint32_t chip_id = 0x04036001;
constexpr uint32_t locid_base = 0x1000;
constexpr double usb_byte_ns = 1000.0; // USB full speed feeds about 1 MB/s

struct Fault {
    uint64_t at = 0; // 0: no rule
    bool onward = false;
    FT_STATUS status = FT_OK;
};

struct Event {
    int64_t t;
    uint8_t level;
    bool byte; // a written byte (else a mask change)
};

struct Chip {
    std::string serial, description;
    bool ft245 = false;
    uint32_t locid = 0;

    uint32_t handle = 0; // 0: closed
    bool gone = false;
    uint64_t writes = 0;
    uint8_t mode = FT_BITMODE_RESET, mask = 0, latency = 16;
    double baud = 9600.0;
    uint8_t driven = 0;        // last byte written in bit-bang mode
    uint8_t level = 0;         // pins after every event up to now
    std::deque<Event> pending; // scheduled, not yet on the pins
    double queue_end = 0.0;    // ns: when the last scheduled byte's period ends
    double usb_next = 0.0;     // ns: earliest arrival of the next byte (usb_limit)
    std::FILE* vcd = nullptr;
    std::string vcd_text; // changes not yet written: one write per call, stdio calls are slow under Wine
    uint8_t vcd_level = 0;
    int64_t vcd_time = 0;
};

struct Settings {
    fs::path log, vcd; // empty: none
    double factor = 4.5;
    uint32_t tx_buffer = 128;
    bool usb_limit = false;
    uint64_t unplug_after = 0;
    std::array<Fault, ep_count> faults{};
};

void vcd_flush(Chip& c);

struct Library {
    std::mutex m;
    bool loaded = false;
    Settings s;
    std::vector<Chip> chips;
    std::vector<size_t> snapshot;
    bool have_snapshot = false;
    uint32_t next_handle = 1;
    std::array<uint64_t, ep_count> calls{};
    std::FILE* log = nullptr;

    void close_files() {
        if (log) std::fclose(log);
        log = nullptr;
        for (Chip& c : chips) {
            vcd_flush(c);
            if (c.vcd) std::fclose(c.vcd);
            c.vcd = nullptr;
        }
    }
    ~Library() { close_files(); }
};

Library& lib() {
    static Library l;
    return l;
}

// ---- files and settings ----

std::FILE* open_file(const fs::path& p, const char* mode) {
#if defined(_WIN32)
    std::wstring wmode(mode, mode + std::strlen(mode));
    return _wfopen(p.c_str(), wmode.c_str());
#else
    return std::fopen(p.c_str(), mode);
#endif
}

fs::path utf8_path(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}

fs::path library_dir() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&library_dir), &self))
        return fs::current_path();
    std::wstring buf(32768, L'\0');
    DWORD n = GetModuleFileNameW(self, buf.data(), static_cast<DWORD>(buf.size()));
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

fs::path settings_path_from_env() {
#if defined(_WIN32)
    DWORD n = GetEnvironmentVariableW(L"VELKARO_VCHIP_SETTINGS", nullptr, 0);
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
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 18) return false;
    v = std::strtoull(s.c_str(), nullptr, 10);
    return true;
}

void parse_fault(const std::string& key, const std::string& value, Settings& s) {
    std::string name = key.rfind("ft_", 0) == 0 ? key.substr(3) : key;
    for (int ep = 0; ep < ep_count; ++ep) {
        if (lower(entry_names[ep] + 3) != name) continue;
        size_t sp = value.find_first_of(" \t");
        if (sp == std::string::npos) return;
        std::string nth = value.substr(0, sp), status = value.substr(value.find_first_not_of(" \t", sp));
        Fault f;
        if (!nth.empty() && nth.back() == '+') {
            f.onward = true;
            nth.pop_back();
        }
        uint64_t at, st;
        if (!parse_count(nth, at) || at == 0 || !parse_count(status, st) || st > 0xFFFFFFFFu) return;
        f.at = at;
        f.status = static_cast<FT_STATUS>(st);
        s.faults[ep] = f;
        return;
    }
}

void load(Library& l) {
    l.close_files();
    l.s = Settings{};
    l.chips.clear();
    l.snapshot.clear();
    l.have_snapshot = false;
    l.next_handle = 1;
    l.calls.fill(0);

    fs::path file = settings_path_from_env();
    if (file.empty()) file = library_dir() / "vchip.ini";
    std::error_code ec;
    file = fs::absolute(file, ec);
    std::string text;
    bool have_file = read_file(file, text);
    fs::path base = have_file ? file.parent_path() : library_dir();
    vchip::Ini ini = have_file ? vchip::parse_ini(text) : vchip::Ini{};

    auto& main = ini["vchip"];
    auto path_setting = [&](const char* key, const char* fallback) {
        auto it = main.find(key);
        std::string v = it == main.end() ? fallback : it->second;
        return v.empty() ? fs::path() : base / utf8_path(v);
    };
    l.s.log = path_setting("log", "vchip.log");
    l.s.vcd = path_setting("vcd", "vchip.vcd");
    if (auto it = main.find("factor"); it != main.end()) {
        char* end = nullptr;
        double f = std::strtod(it->second.c_str(), &end);
        if (end && *end == '\0' && std::isfinite(f) && f > 0) l.s.factor = f;
    }
    uint64_t v;
    if (auto it = main.find("tx_buffer"); it != main.end() && parse_count(it->second, v) && v <= 0xFFFFFFFFu)
        l.s.tx_buffer = static_cast<uint32_t>(v);
    if (auto it = main.find("usb_limit"); it != main.end()) {
        std::string b = lower(it->second);
        l.s.usb_limit = b == "1" || b == "true" || b == "yes" || b == "on";
    }

    for (size_t i = 0;; ++i) {
        auto sec = ini.find("device" + std::to_string(i));
        if (sec == ini.end()) {
            if (i == 0)
                sec = ini.emplace("device0", std::map<std::string, std::string>{}).first;
            else
                break;
        }
        Chip c;
        auto& kv = sec->second;
        c.ft245 = kv.count("type") && lower(kv["type"]) == "ft245r";
        char serial[16];
        std::snprintf(serial, sizeof serial, "VK%06u", static_cast<unsigned>((i + 1) % 1000000));
        c.serial = kv.count("serial") ? kv["serial"] : serial;
        c.description =
            kv.count("description") ? kv["description"] : (c.ft245 ? "FT245R USB FIFO" : "FT232R USB UART");
        c.serial.resize(std::min(c.serial.size(), serial_size));
        c.description.resize(std::min(c.description.size(), description_size));
        c.locid = locid_base + static_cast<uint32_t>(i);
        l.chips.push_back(std::move(c));
    }

    for (const auto& [key, value] : ini["faults"]) {
        if (key == "unplug_after_writes")
            parse_count(value, l.s.unplug_after);
        else
            parse_fault(key, value, l.s);
    }

    if (!l.s.log.empty()) l.log = open_file(l.s.log, "wb");
    l.loaded = true;
}

// Copies a text into a fixed field; a text that fills the field has no NUL.
void put_field(void* dest, size_t size, const std::string& text) {
    char* d = static_cast<char*>(dest);
    std::memset(d, 0, size);
    std::memcpy(d, text.data(), std::min(size, text.size()));
}

// ---- pins, queue, VCD ----

void vcd_start(const Library& l, Chip& c) {
    if (c.vcd || l.s.vcd.empty()) return;
    fs::path p = l.s.vcd;
    if (lower(p.extension().string()) == ".vcd") p.replace_extension();
    p += utf8_path("-" + c.serial + ".vcd");
    c.vcd = open_file(p, "wb");
    if (!c.vcd) return;
    std::fputs("$version Velkaro vchip $end\n$timescale 1ns $end\n$scope module vchip $end\n", c.vcd);
    for (int k = 0; k < 8; ++k)
        std::fprintf(c.vcd, "$var wire 1 %c D%d $end\n", '!' + k, k);
    std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", c.vcd);
    for (int k = 0; k < 8; ++k)
        std::fprintf(c.vcd, "%d%c\n", (c.level >> k) & 1, '!' + k);
    std::fputs("$end\n", c.vcd);
    c.vcd_level = c.level;
    c.vcd_time = 0;
}

void vcd_change(Chip& c, int64_t t, uint8_t level) {
    if (!c.vcd || level == c.vcd_level) return;
    c.vcd_time = std::max(c.vcd_time, t);
    std::string& out = c.vcd_text;
    out += '#';
    out += std::to_string(c.vcd_time);
    out += '\n';
    for (int k = 0; k < 8; ++k)
        if (((level ^ c.vcd_level) >> k) & 1) {
            out += static_cast<char>('0' + ((level >> k) & 1));
            out += static_cast<char>('!' + k);
            out += '\n';
        }
    c.vcd_level = level;
}

void vcd_flush(Chip& c) {
    if (!c.vcd) return;
    std::fwrite(c.vcd_text.data(), 1, c.vcd_text.size(), c.vcd);
    c.vcd_text.clear();
    std::fflush(c.vcd);
}

// Moves every event up to now onto the pins.
void advance(Chip& c, int64_t now) {
    while (!c.pending.empty() && c.pending.front().t <= now) {
        c.level = c.pending.front().level;
        c.pending.pop_front();
    }
}

uint8_t pin_level(const Chip& c, uint8_t byte) {
    return static_cast<uint8_t>((byte & c.mask) | (~c.mask & 0xFF));
}

uint8_t scheduled_level(const Chip& c) {
    return c.pending.empty() ? c.level : c.pending.back().level;
}

// A level that takes effect once the queue has played out.
void schedule_level(Chip& c, int64_t now, uint8_t level) {
    if (level == scheduled_level(c)) return;
    int64_t t = std::max(now, static_cast<int64_t>(std::ceil(c.queue_end)));
    c.pending.push_back({t, level, false});
    vcd_change(c, t, level);
    advance(c, now);
}

uint32_t bytes_pending(const Chip& c) {
    return static_cast<uint32_t>(
        std::count_if(c.pending.begin(), c.pending.end(), [](const Event& e) { return e.byte; }));
}

// Schedules the bytes and returns when the write may return (ns).
int64_t schedule_write(const Library& l, Chip& c, int64_t now, const uint8_t* data, uint32_t n) {
    double period = 1e9 / (c.baud * l.s.factor);
    double base = std::max(static_cast<double>(now), c.queue_end);
    double arrival = std::max(static_cast<double>(now), c.usb_next);
    double last_arrival = now;
    uint64_t idx = 0;
    for (uint32_t i = 0; i < n; ++i) {
        double t = base + static_cast<double>(idx) * period;
        if (l.s.usb_limit) {
            if (arrival > t) {
                base = t = arrival;
                idx = 0;
            }
            last_arrival = arrival;
            arrival += usb_byte_ns;
        }
        ++idx;
        int64_t ti = std::llround(t);
        uint8_t level = pin_level(c, data[i]);
        c.pending.push_back({ti, level, true});
        vcd_change(c, ti, level);
    }
    if (n > 0) {
        c.queue_end = base + static_cast<double>(idx) * period;
        c.driven = data[n - 1];
        if (l.s.usb_limit) c.usb_next = arrival;
    }
    vcd_flush(c);

    double ret = now;
    if (l.s.tx_buffer == 0) {
        ret = std::max(ret, c.queue_end);
    } else {
        uint32_t seen = 0;
        for (auto it = c.pending.rbegin(); it != c.pending.rend(); ++it)
            if (it->byte && ++seen == l.s.tx_buffer) {
                if (std::next(it) != c.pending.rend()) ret = std::max(ret, static_cast<double>(it->t));
                break;
            }
    }
    ret = std::max(ret, last_arrival);
    advance(c, now);
    return static_cast<int64_t>(std::ceil(ret));
}

void wait_until(int64_t t) {
#if defined(_WIN32)
    constexpr auto margin = std::chrono::milliseconds(20);
#else
    constexpr auto margin = std::chrono::milliseconds(2);
#endif
    Clock::time_point deadline = load_time + std::chrono::nanoseconds(t);
    if (deadline - Clock::now() > margin) std::this_thread::sleep_until(deadline - margin);
    while (Clock::now() < deadline)
        std::this_thread::yield();
}

// ---- one call: lock, count, fault, log ----

class Call {
  public:
    explicit Call(EntryPoint ep) : l_(lib()), lock_(l_.m), ep_(ep) {
        if (!l_.loaded) load(l_);
        t_ = now_ns();
        uint64_t n = ++l_.calls[ep];
        const Fault& f = l_.s.faults[ep];
        if (f.at && (n == f.at || (f.onward && n > f.at))) fault_ = f.status;
    }

    Library& library() { return l_; }
    int64_t time() const { return t_; }
    bool faulted() const { return fault_.has_value(); }

    Call& arg(const char* name, const std::string& value) {
        if (!args_.empty()) args_ += ", ";
        args_ += name;
        args_ += '=';
        args_ += value;
        return *this;
    }
    Call& arg(const char* name, uint64_t value) { return arg(name, std::to_string(value)); }
    Call& hex(const char* name, uint64_t value) {
        char b[32];
        std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(value));
        return arg(name, b);
    }
    Call& handle(FT_HANDLE h) {
        auto v = reinterpret_cast<uintptr_t>(h);
        if (v <= 0xFFFF) return arg("handle", v);
        char b[32];
        std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
        return arg("handle", b);
    }

    // The chip behind a handle: FT_INVALID_HANDLE for one not open, FT_IO_ERROR once the chip is gone.
    FT_STATUS chip(FT_HANDLE h, Chip*& out) {
        auto v = reinterpret_cast<uintptr_t>(h);
        for (Chip& c : l_.chips)
            if (c.handle != 0 && c.handle == v) {
                out = &c;
                return c.gone ? FT_IO_ERROR : FT_OK;
            }
        return FT_INVALID_HANDLE;
    }

    FT_STATUS finish(FT_STATUS st) {
        if (l_.log) {
            std::fprintf(l_.log, "%lld %s(%s) = %lu\n", static_cast<long long>(t_), entry_names[ep_],
                         args_.c_str(), static_cast<unsigned long>(st));
            std::fflush(l_.log);
        }
        return st;
    }
    // A faulted call does nothing but fail.
    FT_STATUS fault() { return finish(*fault_); }
    void unlock() { lock_.unlock(); }

  private:
    Library& l_;
    std::unique_lock<std::mutex> lock_;
    EntryPoint ep_;
    int64_t t_ = 0;
    std::optional<FT_STATUS> fault_;
    std::string args_;
};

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
    if (c.handle) return FT_DEVICE_NOT_OPENED;
    c.handle = l.next_handle++;
    c.mode = FT_BITMODE_RESET;
    c.mask = 0;
    c.baud = 9600.0;
    c.latency = 16;
    vcd_start(l, c);
    vcd_flush(c);
    *out = reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(c.handle));
    return FT_OK;
}

} // namespace

// ---- the entry points ----

extern "C" {

FT_STATUS FT_API FT_CreateDeviceInfoList(uint32_t* lpdwNumDevs) {
    Call c(ep_CreateDeviceInfoList);
    if (c.faulted()) return c.fault();
    if (!lpdwNumDevs) return c.finish(FT_INVALID_PARAMETER);
    take_snapshot(c.library());
    *lpdwNumDevs = static_cast<uint32_t>(c.library().snapshot.size());
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest, uint32_t* lpdwNumDevs) {
    Call c(ep_GetDeviceInfoList);
    if (c.faulted()) return c.fault();
    if (!pDest || !lpdwNumDevs) return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    if (!l.have_snapshot) take_snapshot(l);
    for (size_t i = 0; i < l.snapshot.size(); ++i) {
        const Chip& ch = l.chips[l.snapshot[i]];
        FT_DEVICE_LIST_INFO_NODE& node = pDest[i];
        bool open = ch.handle && !ch.gone;
        node.Flags = open ? uint32_t{FT_FLAGS_OPENED} : 0u;
        node.Type = FT_DEVICE_232R;
        node.ID = chip_id;
        node.LocId = ch.locid;
        put_field(node.SerialNumber, serial_size, ch.serial);
        put_field(node.Description, description_size, ch.description);
        node.ftHandle = open ? reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(ch.handle)) : nullptr;
    }
    *lpdwNumDevs = static_cast<uint32_t>(l.snapshot.size());
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetDeviceInfoDetail(uint32_t dwIndex, uint32_t* lpdwFlags, uint32_t* lpdwType,
                                        uint32_t* lpdwID, uint32_t* lpdwLocId, void* lpSerialNumber,
                                        void* lpDescription, FT_HANDLE* pftHandle) {
    Call c(ep_GetDeviceInfoDetail);
    c.arg("index", dwIndex);
    if (c.faulted()) return c.fault();
    if (!lpdwFlags || !lpdwType || !lpdwID || !lpdwLocId || !lpSerialNumber || !lpDescription || !pftHandle)
        return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    if (!l.have_snapshot) take_snapshot(l);
    if (dwIndex >= l.snapshot.size()) return c.finish(FT_DEVICE_NOT_FOUND);
    const Chip& ch = l.chips[l.snapshot[dwIndex]];
    bool open = ch.handle && !ch.gone;
    *lpdwFlags = open ? uint32_t{FT_FLAGS_OPENED} : 0u;
    *lpdwType = FT_DEVICE_232R;
    *lpdwID = chip_id;
    *lpdwLocId = ch.locid;
    put_field(lpSerialNumber, serial_size, ch.serial);
    put_field(lpDescription, description_size, ch.description);
    *pftHandle = open ? reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(ch.handle)) : nullptr;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_ListDevices(void* pArg1, void* pArg2, uint32_t Flags) {
    Call c(ep_ListDevices);
    if (Flags & FT_LIST_BY_INDEX) c.arg("index", reinterpret_cast<uintptr_t>(pArg1));
    c.hex("flags", Flags);
    if (c.faulted()) return c.fault();
    Library& l = c.library();
    std::vector<size_t> chips = present(l);
    if (Flags & FT_LIST_NUMBER_ONLY) {
        if (!pArg1) return c.finish(FT_INVALID_PARAMETER);
        *static_cast<uint32_t*>(pArg1) = static_cast<uint32_t>(chips.size());
        return c.finish(FT_OK);
    }
    if (!(Flags & (FT_LIST_BY_INDEX | FT_LIST_ALL))) return c.finish(FT_INVALID_PARAMETER);
    if (Flags & FT_OPEN_BY_LOCATION) return c.finish(FT_NOT_SUPPORTED);
    bool by_serial = Flags & FT_OPEN_BY_SERIAL_NUMBER, by_description = Flags & FT_OPEN_BY_DESCRIPTION;
    if (by_serial == by_description) return c.finish(FT_INVALID_PARAMETER);
    auto put = [&](void* dest, const Chip& ch) {
        if (by_serial)
            put_field(dest, serial_size, ch.serial);
        else
            put_field(dest, description_size, ch.description);
    };
    if (Flags & FT_LIST_BY_INDEX) {
        auto index = reinterpret_cast<uintptr_t>(pArg1);
        if (!pArg2) return c.finish(FT_INVALID_PARAMETER);
        if (index >= chips.size()) return c.finish(FT_DEVICE_NOT_FOUND);
        put(pArg2, l.chips[chips[index]]);
        return c.finish(FT_OK);
    }
    if (!pArg1 || !pArg2) return c.finish(FT_INVALID_PARAMETER);
    char** buffers = static_cast<char**>(pArg1);
    for (size_t i = 0; i < chips.size() && buffers[i]; ++i)
        put(buffers[i], l.chips[chips[i]]);
    *static_cast<uint32_t*>(pArg2) = static_cast<uint32_t>(chips.size());
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    Call c(ep_Open);
    c.arg("index", std::to_string(deviceNumber));
    if (c.faulted()) return c.fault();
    if (!pHandle) return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    std::vector<size_t> chips = present(l);
    if (deviceNumber < 0 || static_cast<size_t>(deviceNumber) >= chips.size())
        return c.finish(FT_DEVICE_NOT_FOUND);
    return c.finish(open_chip(l, l.chips[chips[deviceNumber]], pHandle));
}

FT_STATUS FT_API FT_OpenEx(void* pArg1, uint32_t Flags, FT_HANDLE* pHandle) {
    Call c(ep_OpenEx);
    bool by_serial = Flags == FT_OPEN_BY_SERIAL_NUMBER, by_description = Flags == FT_OPEN_BY_DESCRIPTION;
    std::string text;
    if ((by_serial || by_description) && pArg1) {
        const char* s = static_cast<const char*>(pArg1);
        text.assign(s, strnlen(s, by_serial ? serial_size : description_size));
        c.arg(by_serial ? "serial" : "description", text);
    } else if (Flags == FT_OPEN_BY_LOCATION) {
        c.hex("location", reinterpret_cast<uintptr_t>(pArg1));
    } else {
        c.hex("flags", Flags);
    }
    if (c.faulted()) return c.fault();
    if (!pHandle || (!pArg1 && Flags != FT_OPEN_BY_LOCATION) ||
        !(by_serial || by_description || Flags == FT_OPEN_BY_LOCATION))
        return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    for (size_t i : present(l)) {
        Chip& ch = l.chips[i];
        bool match = by_serial        ? ch.serial == text
                     : by_description ? ch.description == text
                                      : ch.locid == reinterpret_cast<uintptr_t>(pArg1);
        if (match) return c.finish(open_chip(l, ch, pHandle));
    }
    return c.finish(FT_DEVICE_NOT_FOUND);
}

FT_STATUS FT_API FT_Close(FT_HANDLE ftHandle) {
    Call c(ep_Close);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (c.chip(ftHandle, ch) == FT_INVALID_HANDLE) return c.finish(FT_INVALID_HANDLE);
    ch->handle = 0; // also for a removed chip: the handle is released
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToWrite,
                          uint32_t* lpBytesWritten) {
    Call c(ep_Write);
    c.handle(ftHandle).arg("n", dwBytesToWrite);
    const auto* data = static_cast<const uint8_t*>(lpBuffer);
    std::string hex;
    if (data) {
        hex.reserve(dwBytesToWrite * 3);
        static const char digits[] = "0123456789ABCDEF";
        for (uint32_t i = 0; i < dwBytesToWrite; ++i) {
            if (i) hex += ' ';
            hex += digits[data[i] >> 4];
            hex += digits[data[i] & 15];
        }
    }
    c.arg("data", hex);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!lpBytesWritten || (!data && dwBytesToWrite)) return c.finish(FT_INVALID_PARAMETER);
    Library& l = c.library();
    int64_t until = 0;
    if (ch->mode == FT_BITMODE_ASYNC_BITBANG) {
        advance(*ch, c.time()); // bytes already out leave the queue: a long stream stays small
        until = schedule_write(l, *ch, c.time(), data, dwBytesToWrite);
    }
    *lpBytesWritten = dwBytesToWrite;
    if (++ch->writes == l.s.unplug_after) ch->gone = true;
    FT_STATUS st = c.finish(FT_OK);
    c.unlock();
    if (until > 0) wait_until(until);
    return st;
}

FT_STATUS FT_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, uint32_t dwBytesToRead,
                         uint32_t* lpBytesReturned) {
    Call c(ep_Read);
    c.handle(ftHandle).arg("n", dwBytesToRead);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!lpBytesReturned || (!lpBuffer && dwBytesToRead)) return c.finish(FT_INVALID_PARAMETER);
    if (ch->mode != FT_BITMODE_ASYNC_BITBANG) {
        *lpBytesReturned = 0;
        return c.finish(FT_OK);
    }
    advance(*ch, c.time());
    if (dwBytesToRead) std::memset(lpBuffer, ch->level, dwBytesToRead);
    *lpBytesReturned = dwBytesToRead;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_ResetDevice(FT_HANDLE ftHandle) {
    Call c(ep_ResetDevice);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    return c.finish(c.chip(ftHandle, ch));
}

FT_STATUS FT_API FT_Purge(FT_HANDLE ftHandle, uint32_t Mask) {
    Call c(ep_Purge);
    c.handle(ftHandle).arg("mask", Mask);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    return c.finish(c.chip(ftHandle, ch));
}

FT_STATUS FT_API FT_SetTimeouts(FT_HANDLE ftHandle, uint32_t ReadTimeout, uint32_t WriteTimeout) {
    Call c(ep_SetTimeouts);
    c.handle(ftHandle).arg("read", ReadTimeout).arg("write", WriteTimeout);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    return c.finish(c.chip(ftHandle, ch)); // nothing here ever waits for data
}

FT_STATUS FT_API FT_GetQueueStatus(FT_HANDLE ftHandle, uint32_t* dwRxBytes) {
    Call c(ep_GetQueueStatus);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!dwRxBytes) return c.finish(FT_INVALID_PARAMETER);
    *dwRxBytes = 0;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetStatus(FT_HANDLE ftHandle, uint32_t* dwRxBytes, uint32_t* dwTxBytes,
                              uint32_t* dwEventDWord) {
    Call c(ep_GetStatus);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!dwRxBytes || !dwTxBytes || !dwEventDWord) return c.finish(FT_INVALID_PARAMETER);
    advance(*ch, c.time());
    *dwRxBytes = 0;
    *dwTxBytes = bytes_pending(*ch);
    *dwEventDWord = 0;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_SetLatencyTimer(FT_HANDLE ftHandle, uint8_t ucLatency) {
    Call c(ep_SetLatencyTimer);
    c.handle(ftHandle).arg("latency", ucLatency);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (ucLatency < 2) return c.finish(FT_INVALID_PARAMETER);
    ch->latency = ucLatency;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetLatencyTimer(FT_HANDLE ftHandle, uint8_t* pucLatency) {
    Call c(ep_GetLatencyTimer);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!pucLatency) return c.finish(FT_INVALID_PARAMETER);
    *pucLatency = ch->latency;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, uint32_t* lpdwID,
                                  char* SerialNumber, char* Description, void* /*Dummy*/) {
    Call c(ep_GetDeviceInfo);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!lpftDevice || !lpdwID || !SerialNumber || !Description) return c.finish(FT_INVALID_PARAMETER);
    *lpftDevice = FT_DEVICE_232R;
    *lpdwID = chip_id;
    put_field(SerialNumber, serial_size, ch->serial);
    put_field(Description, description_size, ch->description);
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_SetBitMode(FT_HANDLE ftHandle, uint8_t ucMask, uint8_t ucEnable) {
    Call c(ep_SetBitMode);
    char mask[8];
    std::snprintf(mask, sizeof mask, "0x%02X", ucMask);
    c.handle(ftHandle).arg("mask", mask).arg("mode", ucEnable);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (ucEnable == 0x04 || ucEnable == 0x20)
        return c.finish(FT_NOT_SUPPORTED); // synchronous and CBUS bit-bang
    if (ucEnable != FT_BITMODE_RESET && ucEnable != FT_BITMODE_ASYNC_BITBANG)
        return c.finish(FT_INVALID_PARAMETER);
    advance(*ch, c.time());
    ch->mode = ucEnable;
    ch->mask = ucMask;
    if (ucEnable == FT_BITMODE_ASYNC_BITBANG) {
        schedule_level(*ch, c.time(), pin_level(*ch, ch->driven));
        vcd_flush(*ch);
    }
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_GetBitMode(FT_HANDLE ftHandle, uint8_t* pucMode) {
    Call c(ep_GetBitMode);
    c.handle(ftHandle);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    if (!pucMode) return c.finish(FT_INVALID_PARAMETER);
    advance(*ch, c.time());
    *pucMode = ch->level;
    return c.finish(FT_OK);
}

FT_STATUS FT_API FT_SetBaudRate(FT_HANDLE ftHandle, uint32_t BaudRate) {
    Call c(ep_SetBaudRate);
    c.handle(ftHandle).arg("baud", BaudRate);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (FT_STATUS st = c.chip(ftHandle, ch)) return c.finish(st);
    vchip::BaudChoice choice = vchip::choose_divisor(BaudRate);
    if (!choice.ok) return c.finish(FT_INVALID_BAUD_RATE);
    ch->baud = choice.actual;
    return c.finish(FT_OK);
}

// Not simulated: they say so instead of pretending.
#define VCHIP_UNSUPPORTED(name, params, ...)                                                                 \
    FT_STATUS FT_API FT_##name params {                                                                      \
        Call c(ep_##name);                                                                                   \
        c.handle(ftHandle);                                                                                  \
        if (c.faulted()) return c.fault();                                                                   \
        return c.finish(FT_NOT_SUPPORTED);                                                                   \
    }

VCHIP_UNSUPPORTED(SetDtr, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(ClrDtr, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(SetRts, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(ClrRts, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(GetModemStatus, (FT_HANDLE ftHandle, uint32_t*))
VCHIP_UNSUPPORTED(SetChars, (FT_HANDLE ftHandle, uint8_t, uint8_t, uint8_t, uint8_t))
VCHIP_UNSUPPORTED(SetDataCharacteristics, (FT_HANDLE ftHandle, uint8_t, uint8_t, uint8_t))
VCHIP_UNSUPPORTED(SetFlowControl, (FT_HANDLE ftHandle, uint16_t, uint8_t, uint8_t))
VCHIP_UNSUPPORTED(SetBreakOn, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(SetBreakOff, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(ResetPort, (FT_HANDLE ftHandle))
VCHIP_UNSUPPORTED(EE_UASize, (FT_HANDLE ftHandle, uint32_t*))
VCHIP_UNSUPPORTED(EE_UARead, (FT_HANDLE ftHandle, uint8_t*, uint32_t, uint32_t*))
VCHIP_UNSUPPORTED(EE_UAWrite, (FT_HANDLE ftHandle, uint8_t*, uint32_t))
VCHIP_UNSUPPORTED(SetEventNotification, (FT_HANDLE ftHandle, uint32_t, void*))
VCHIP_UNSUPPORTED(GetEventStatus, (FT_HANDLE ftHandle, uint32_t*))

void VChip_Reload() {
    Library& l = lib();
    std::lock_guard<std::mutex> lock(l.m);
    load(l);
}

} // extern "C"
