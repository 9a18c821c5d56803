// vusb's state: the chips, the settings, the pending asynchronous transfers,
// and one call's steps (lock, count, fault, log). Shared by the synchronous
// entry points and the asynchronous transfers.
#pragma once
#include "vchip/call_log.h"
#include "vchip/chip.h"
#include "vchip/settings.h"

#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#define VUSB_EXPORT __attribute__((visibility("default")))

struct libusb_context {
    int unused = 0;
};

struct libusb_device {
    int refs = 1;
    size_t chip = 0;
};

struct libusb_device_handle {
    libusb_device* device = nullptr;
    bool claimed = false;
};

namespace vusb {

constexpr uint8_t bus_number = 1;

struct Chip : vchip::Chip {
    bool claimed = false;
};

// A submitted bulk-out transfer not yet given back to its owner.
struct Pending {
    libusb_transfer* transfer;
    int64_t done; // ns: when it ends, as a blocking transfer would have returned
    bool cancelled;
};

struct Library {
    std::mutex m;
    bool loaded = false;
    std::filesystem::path settings_name;
    vchip::Settings s;
    std::map<std::string, vchip::FaultRule> faults;
    std::map<std::string, uint64_t> calls;
    std::vector<Chip> chips;
    vchip::CallLog log;
    std::vector<Pending> pending;

    void close_files() { vchip::close_files(log, chips); }
    ~Library() { close_files(); }
};

Library& lib();
// The first context of a process, or the first once the environment names
// another settings file, reads the settings afresh: chips, counters, log and
// pin records start anew.
void load(Library& l);

// One call: lock, count by its logged name, injected fault, log line.
class Call {
  public:
    explicit Call(const char* name) : l_(lib()), lock_(l_.m), name_(name) {
        t_ = vchip::now_ns();
        uint64_t n = ++l_.calls[name_];
        if (auto it = l_.faults.find(name_); it != l_.faults.end()) {
            const vchip::FaultRule& f = it->second;
            if (n == f.at || (f.onward && n > f.at)) fault_ = static_cast<int>(f.status);
        }
    }
    Library& library() { return l_; }
    int64_t time() const { return t_; }
    bool faulted() const { return fault_.has_value(); }
    vchip::Arguments& args() { return args_; }

    // The chip behind a handle: LIBUSB_ERROR_NO_DEVICE once it is unplugged.
    int chip(libusb_device_handle* h, Chip*& out) {
        if (!h || !h->device || h->device->chip >= l_.chips.size()) return LIBUSB_ERROR_INVALID_PARAM;
        out = &l_.chips[h->device->chip];
        return out->gone ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_SUCCESS;
    }

    int finish(int result) {
        l_.log.line(t_, name_, args_.text(), std::to_string(result));
        return result;
    }
    // A faulted call does nothing but fail.
    int fault() { return finish(*fault_); }
    void unlock() { lock_.unlock(); }

  private:
    Library& l_;
    std::unique_lock<std::mutex> lock_;
    const char* name_;
    int64_t t_ = 0;
    std::optional<int> fault_;
    vchip::Arguments args_;
};

} // namespace vusb
