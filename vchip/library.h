// The D2XX front end's state: the chips behind handles, the settings, and one
// call's steps (lock, count, fault, log). Shared by the classic and the
// Win32-style entry points.
#pragma once
#include "device/d2xx.h"
#include "vchip/call_log.h"
#include "vchip/chip.h"
#include "vchip/model.h"
#include "vchip/settings.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vchip::entry {

enum EntryPoint : int {
#define VCHIP_ENUM(name, params) ep_##name,
    D2XX_ENTRY_POINTS(VCHIP_ENUM)
#undef VCHIP_ENUM
#define VCHIP_W32_ENUM(name) ep_##name,
        D2XX_W32_ENTRY_POINTS(VCHIP_W32_ENUM)
#undef VCHIP_W32_ENUM
            ep_count
};

extern const char* const entry_names[ep_count];

constexpr uint32_t chip_id = 0x04036001;
constexpr uint32_t locid_base = 0x1000;

// A write request that has not ended yet, by its OVERLAPPED.
struct Request {
    const FT_OVERLAPPED* overlapped;
    int64_t done; // ns: when it ends (all but the chip's buffer of it gone out)
    uint32_t bytes;
};

struct Chip : vchip::Chip {
    uint32_t locid = 0;
    uint32_t handle = 0;     // 0: closed
    bool overlapped = false; // opened by FT_W32_CreateFile with FT_FILE_FLAG_OVERLAPPED
    uint32_t last_error = 0; // FT_W32_GetLastError
    std::vector<Request> requests;
};

struct Library {
    std::mutex m;
    bool loaded = false;
    vchip::Settings s;
    std::array<vchip::FaultRule, ep_count> faults{};
    std::vector<Chip> chips;
    std::vector<size_t> snapshot;
    bool have_snapshot = false;
    uint32_t next_handle = 1;
    std::array<uint64_t, ep_count> calls{};
    vchip::CallLog log;

    void close_files() { vchip::close_files(log, chips); }
    ~Library() { close_files(); }
};

Library& lib();
void load(Library& l);

// ---- one call: lock, count, fault, log ----

class Call {
  public:
    explicit Call(EntryPoint ep) : l_(lib()), lock_(l_.m), ep_(ep) {
        if (!l_.loaded) load(l_);
        t_ = vchip::now_ns();
        uint64_t n = ++l_.calls[ep];
        const vchip::FaultRule& f = l_.faults[ep];
        if (f.at && (n == f.at || (f.onward && n > f.at))) fault_ = static_cast<FT_STATUS>(f.status);
    }

    Library& library() { return l_; }
    int64_t time() const { return t_; }
    bool faulted() const { return fault_.has_value(); }

    Call& arg(const char* name, const std::string& value) {
        args_.add(name, value);
        return *this;
    }
    Call& arg(const char* name, uint64_t value) { return arg(name, std::to_string(value)); }
    Call& hex(const char* name, uint64_t value) {
        args_.hex(name, value);
        return *this;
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
        l_.log.line(t_, entry_names[ep_], args_.text(), std::to_string(st));
        return st;
    }
    // The Win32-style calls log their own result: a BOOL, a handle, an error code.
    void finish_with(const std::string& result) { l_.log.line(t_, entry_names[ep_], args_.text(), result); }
    // A faulted call does nothing but fail.
    FT_STATUS fault() { return finish(*fault_); }
    void unlock() { lock_.unlock(); }

  private:
    Library& l_;
    std::unique_lock<std::mutex> lock_;
    EntryPoint ep_;
    int64_t t_ = 0;
    std::optional<FT_STATUS> fault_;
    vchip::Arguments args_;
};

// Copies a text into a fixed field; a text that fills the field has no NUL.
void put_field(void* dest, size_t size, const std::string& text);
// The chips not unplugged, by index.
std::vector<size_t> present(const Library& l);
void take_snapshot(Library& l);
FT_STATUS open_chip(Library& l, Chip& c, FT_HANDLE* out);
// Releases the handle, also of a removed chip; pending requests still play out, nobody waits for them.
void close_chip(Chip& c);

// What FT_OpenEx and FT_W32_CreateFile open by: the serial, description or
// location their argument names under one FT_OPEN_BY_ flag.
struct OpenTarget {
    uint32_t by = 0;  // FT_OPEN_BY_..., or 0 for anything else
    std::string text; // serial or description
    uintptr_t location = 0;
    bool named = false; // a text was given, or it is a location
};
OpenTarget open_target(const void* arg, uint32_t flags);
// Logs it (serial=, description= or location=); false when there is none.
bool log_target(Call& c, const OpenTarget& t);
// The present chip it names, or null.
Chip* find_chip(Library& l, const OpenTarget& t);

} // namespace vchip::entry
