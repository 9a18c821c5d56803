/*
 * Implements the D2XX entry points over libftdi1 loaded at run time, so the rest of the program
 * drives a chip through the same d2xx table on either library. LoadLibftdiTable looks up every
 * libftdi1 and libusb function, stores them in lib, and fills a D2xxTable with the lf_ functions,
 * the Win32-style ones and release as its ftRelease. Listing calls enumerate the attached devices
 * into a snapshot, which the node functions read by index; opens walk libftdi1's list again and
 * match by index, serial, description or location. Open handles live in a mutex-guarded set that
 * every handle-taking function checks through handle_of.
 */
#include "device/libftdi_table.h"
#include "device/baud_divisor.h"
#include "device/libftdi_backend.h"

#include <dlfcn.h>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace libftdi_backend {

Libftdi lib;

// The device list of the last CreateDeviceInfoList.
std::vector<Entry> snapshot;
// False when no enumeration has been made or the last one failed; the node functions then
// enumerate again.
bool have_snapshot = false;

// Handles and the device list; libftdi1's calls run outside it, so a write
// that waits for the chip holds up no other handle.
std::mutex state;
// Every Handle opened and not yet closed; handle_of accepts only these pointers.
std::set<Handle*> handles;
// Why the latest open failed, for libftdi_open_problem.
OpenProblem open_problem = OpenProblem::none;

// The sizes written into nodes and into the callers' serial and description buffers.
constexpr size_t serial_size = 16, description_size = 64;

// Zero-fills size bytes and copies at most size bytes of the text, so a text of exactly size bytes
// has no terminating NUL; serial "AB12" gives four characters and twelve zeros.
void put_field(void* dest, size_t size, const std::string& text) {
    char* d = static_cast<char*>(dest);
    std::memset(d, 0, size);
    std::memcpy(d, text.data(), std::min(size, text.size()));
}

Entry describe(ftdi_context* ftdi, libusb_device* device) {
    Entry e;
    // One byte larger than the field, so up to serial_size or description_size characters fit with
    // a terminator.
    char serial[serial_size + 1] = {}, description[description_size + 1] = {};
    if (lib.ftdi_usb_get_strings(ftdi, device, nullptr, 0, description, sizeof description, serial,
                                 sizeof serial) < 0) {
        // Unreadable strings (no permission): the device is still listed.
        serial[0] = description[0] = 0;
    }
    e.serial = serial;
    e.description = description;
    libusb_device_descriptor d{};
    // Without a readable descriptor the id stays 0.
    if (lib.libusb_get_device_descriptor(device, &d) == 0) e.id = uint32_t{d.idVendor} << 16 | d.idProduct;
    // Bus 2, device address 7 gives 0x207.
    e.location = uint32_t{lib.libusb_get_bus_number(device)} << 8 | lib.libusb_get_device_address(device);
    return e;
}

// The attached FTDI devices in libusb's order; false when libusb fails.
bool enumerate(std::vector<Entry>& entries) {
    // A context of its own, freed before returning, so listing touches no open handle.
    ftdi_context* ftdi = lib.ftdi_new();
    if (!ftdi) return false;
    ftdi_device_list* list = nullptr;
    const int count = lib.ftdi_usb_find_all(ftdi, &list, 0, 0); // FTDI's own product ids
    if (count >= 0)
        for (ftdi_device_list* d = list; d; d = d->next)
            entries.push_back(describe(ftdi, d->dev));
    // The list is freed when the search fails too.
    lib.ftdi_list_free(&list);
    lib.ftdi_free(ftdi);
    return count >= 0;
}

// Checked under the lock, since opens and closes change the set.
Handle* handle_of(FT_HANDLE h) {
    std::lock_guard<std::mutex> lock(state);
    auto* handle = static_cast<Handle*>(h);
    return handles.count(handle) ? handle : nullptr;
}

// Why libusb refused the device: libftdi1 reports only that the open failed.
OpenProblem diagnose(libusb_device* device, int open_result) {
    if (open_result == -5) return OpenProblem::busy; // the interface could not be claimed
    libusb_device_handle* probe = nullptr;
    // Otherwise the device is opened directly through libusb to learn whether access was denied; a
    // probe that opens is closed at once.
    const int result = lib.libusb_open(device, &probe);
    if (result == 0) lib.libusb_close(probe);
    return result == LIBUSB_ERROR_ACCESS ? OpenProblem::no_permission : OpenProblem::other;
}

// Opens the index-th device that matches.
template <class Match> FT_STATUS open_matching(Match match, FT_HANDLE* out) {
    if (!out) return FT_INVALID_PARAMETER;
    // Reset on every call, so after a success or a device not found it reads none.
    open_problem = OpenProblem::none;
    ftdi_context* ftdi = lib.ftdi_new();
    if (!ftdi) return FT_INSUFFICIENT_RESOURCES;
    ftdi_device_list* list = nullptr;
    if (lib.ftdi_usb_find_all(ftdi, &list, 0, 0) < 0) {
        lib.ftdi_free(ftdi);
        return FT_IO_ERROR;
    }
    FT_STATUS status = FT_DEVICE_NOT_FOUND;
    int index = 0;
    // index counts every listed device, matched or not, so lf_Open's index is the position in
    // libftdi1's list.
    for (ftdi_device_list* d = list; d; d = d->next, ++index) {
        Entry entry;
        // A matcher may fill entry; lf_Open's leaves it empty with location 0, which the next step
        // detects.
        if (!match(index, d->dev, ftdi, entry)) continue;
        // Before the open: reading the strings closes the device afterwards.
        if (entry.location == 0) entry = describe(ftdi, d->dev);
        // Only the first match is tried: a failed open ends the search instead of moving on to a
        // later match.
        const int result = lib.ftdi_usb_open_dev(ftdi, d->dev);
        if (result < 0) {
            open_problem = diagnose(d->dev, result);
            status = FT_DEVICE_NOT_OPENED;
            break;
        }
        // The Handle takes ownership of the context, which is why the context is freed below only
        // when no handle was made.
        auto* handle = new Handle{ftdi, entry, FT_BITMODE_RESET};
        std::lock_guard<std::mutex> lock(state);
        handles.insert(handle);
        *out = handle;
        status = FT_OK;
        break;
    }
    lib.ftdi_list_free(&list);
    if (status != FT_OK) lib.ftdi_free(ftdi);
    return status;
}

// Enumerates outside the lock and swaps the result in under it; on failure the snapshot is empty
// and marked absent.
void take_snapshot() {
    std::vector<Entry> entries;
    const bool listed = enumerate(entries);
    std::lock_guard<std::mutex> lock(state);
    snapshot = std::move(entries);
    have_snapshot = listed;
}

// A device counts as open when a handle's entry has its location; such a node gets the opened flag
// and that handle.
void fill_node(const Entry& e, FT_DEVICE_LIST_INFO_NODE& node) {
    std::lock_guard<std::mutex> lock(state);
    Handle* open = nullptr;
    for (Handle* h : handles)
        if (h->entry.location == e.location) open = h;
    node.Flags = open ? uint32_t{FT_FLAGS_OPENED} : 0u;
    // Every node is reported as FT_DEVICE_232R.
    node.Type = FT_DEVICE_232R;
    node.ID = e.id;
    node.LocId = e.location;
    put_field(node.SerialNumber, serial_size, e.serial);
    put_field(node.Description, description_size, e.description);
    node.ftHandle = open;
}

// ---- the D2XX-shaped functions ----

FT_STATUS FT_API lf_CreateDeviceInfoList(uint32_t* count) {
    // Always enumerates anew, so a list read afterwards matches this count.
    if (!count) return FT_INVALID_PARAMETER;
    take_snapshot();
    if (!have_snapshot) return FT_IO_ERROR;
    *count = static_cast<uint32_t>(snapshot.size());
    return FT_OK;
}

FT_STATUS FT_API lf_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count) {
    if (!nodes || !count) return FT_INVALID_PARAMETER;
    // Reads the snapshot of the last CreateDeviceInfoList, so index i and the count match what it
    // reported; it enumerates only when there is no snapshot. nodes must hold snapshot.size()
    // entries.
    if (!have_snapshot) take_snapshot();
    if (!have_snapshot) return FT_IO_ERROR;
    for (size_t i = 0; i < snapshot.size(); ++i)
        fill_node(snapshot[i], nodes[i]);
    *count = static_cast<uint32_t>(snapshot.size());
    return FT_OK;
}

FT_STATUS FT_API lf_GetDeviceInfoDetail(uint32_t index, uint32_t* flags, uint32_t* type, uint32_t* id,
                                        uint32_t* location, void* serial, void* description,
                                        FT_HANDLE* handle) {
    // Every out pointer is required; serial and description must hold 16 and 64 bytes, which are
    // copied whole.
    if (!flags || !type || !id || !location || !serial || !description || !handle)
        return FT_INVALID_PARAMETER;
    if (!have_snapshot) take_snapshot();
    // Indices refer to the snapshot, not to the present bus.
    if (index >= snapshot.size()) return FT_DEVICE_NOT_FOUND;
    FT_DEVICE_LIST_INFO_NODE node{};
    fill_node(snapshot[index], node);
    *flags = node.Flags;
    *type = node.Type;
    *id = node.ID;
    *location = node.LocId;
    std::memcpy(serial, node.SerialNumber, serial_size);
    std::memcpy(description, node.Description, description_size);
    *handle = node.ftHandle;
    return FT_OK;
}

// Enumerates fresh on each call and leaves the snapshot alone.
FT_STATUS FT_API lf_ListDevices(void* arg1, void* arg2, uint32_t flags) {
    std::vector<Entry> entries;
    if (!enumerate(entries)) return FT_IO_ERROR;
    // NUMBER_ONLY writes the count into arg1.
    if (flags & FT_LIST_NUMBER_ONLY) {
        if (!arg1) return FT_INVALID_PARAMETER;
        *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(entries.size());
        return FT_OK;
    }
    const bool by_serial = flags & FT_OPEN_BY_SERIAL_NUMBER, by_description = flags & FT_OPEN_BY_DESCRIPTION;
    // Exactly one of serial or description must be asked for, and either one index or all.
    if (!(flags & (FT_LIST_BY_INDEX | FT_LIST_ALL)) || by_serial == by_description)
        return FT_INVALID_PARAMETER;
    auto put = [&](void* dest, const Entry& e) {
        if (by_serial)
            put_field(dest, serial_size, e.serial);
        else
            put_field(dest, description_size, e.description);
    };
    if (flags & FT_LIST_BY_INDEX) {
        // The index travels as arg1's pointer value, and arg2 is the buffer for that one device.
        const auto index = reinterpret_cast<uintptr_t>(arg1);
        if (!arg2) return FT_INVALID_PARAMETER;
        if (index >= entries.size()) return FT_DEVICE_NOT_FOUND;
        put(arg2, entries[index]);
        return FT_OK;
    }
    if (!arg1 || !arg2) return FT_INVALID_PARAMETER;
    char** buffers = static_cast<char**>(arg1);
    // arg1 is an array of buffers; filling stops at the first null entry, while arg2 still gets
    // the full device count.
    for (size_t i = 0; i < entries.size() && buffers[i]; ++i)
        put(buffers[i], entries[i]);
    *static_cast<uint32_t*>(arg2) = static_cast<uint32_t>(entries.size());
    return FT_OK;
}

FT_STATUS FT_API lf_Open(int index, FT_HANDLE* handle) {
    // Matches by position alone; the entry's strings are read before the open.
    return open_matching([index](int i, libusb_device*, ftdi_context*, Entry&) { return i == index; },
                         handle);
}

FT_STATUS FT_API lf_OpenEx(void* arg, uint32_t flags, FT_HANDLE* handle) {
    const bool by_serial = flags == FT_OPEN_BY_SERIAL_NUMBER,
               by_description = flags == FT_OPEN_BY_DESCRIPTION;
    const bool by_location = flags == FT_OPEN_BY_LOCATION;
    // flags must equal one open-by value, not a combination; arg may be null only for location,
    // where its pointer value is the location.
    if (!(by_serial || by_description || by_location) || (!arg && !by_location)) return FT_INVALID_PARAMETER;
    // The name is read only up to the field size, so an unterminated 16-byte serial still
    // compares.
    const std::string wanted =
        by_location
            ? std::string()
            : std::string(static_cast<const char*>(arg),
                          strnlen(static_cast<const char*>(arg), by_serial ? serial_size : description_size));
    return open_matching(
        [&](int, libusb_device* device, ftdi_context* ftdi, Entry& entry) {
            // Each candidate's strings are read to compare them, so a device with unreadable
            // strings matches only an empty name.
            entry = describe(ftdi, device);
            return by_serial        ? entry.serial == wanted
                   : by_description ? entry.description == wanted
                                    : entry.location == reinterpret_cast<uintptr_t>(arg);
        },
        handle);
}

FT_STATUS FT_API lf_Close(FT_HANDLE h) {
    Handle* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(state);
        auto it = handles.find(static_cast<Handle*>(h));
        // Erased under the lock before libftdi1 closes the device, so concurrent calls already see
        // the handle as gone.
        if (it == handles.end()) return FT_INVALID_HANDLE;
        handle = *it;
        handles.erase(it);
    }
    lib.ftdi_usb_close(handle->ftdi); // also for an unplugged device: the handle is released
    lib.ftdi_free(handle->ftdi);
    delete handle;
    return FT_OK;
}

FT_STATUS FT_API lf_Write(FT_HANDLE h, void* data, uint32_t n, uint32_t* written) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    if (!written || (!data && n)) return FT_INVALID_PARAMETER;
    *written = 0;
    // Zero bytes succeed without a USB call.
    if (n == 0) return FT_OK;
    const int result =
        lib.ftdi_write_data(handle->ftdi, static_cast<const unsigned char*>(data), static_cast<int>(n));
    if (result < 0) return FT_IO_ERROR;
    *written = static_cast<uint32_t>(result);
    return FT_OK;
}

// In bit-bang mode every byte read is the pins' present level, as FTDI's
// driver gives it; otherwise what the serial line brought.
FT_STATUS FT_API lf_Read(FT_HANDLE h, void* data, uint32_t n, uint32_t* returned) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    if (!returned || (!data && n)) return FT_INVALID_PARAMETER;
    *returned = 0;
    if (n == 0) return FT_OK;
    if (handle->mode == FT_BITMODE_ASYNC_BITBANG) {
        unsigned char pins = 0;
        if (lib.ftdi_read_pins(handle->ftdi, &pins) < 0) return FT_IO_ERROR;
        // One sample fills the whole buffer: n = 4 and pins 0x5A give four bytes of 0x5A.
        std::memset(data, pins, n);
        *returned = n;
        return FT_OK;
    }
    const int result =
        lib.ftdi_read_data(handle->ftdi, static_cast<unsigned char*>(data), static_cast<int>(n));
    if (result < 0) return FT_IO_ERROR;
    *returned = static_cast<uint32_t>(result);
    return FT_OK;
}

FT_STATUS FT_API lf_ResetDevice(FT_HANDLE h) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    return lib.ftdi_usb_reset(handle->ftdi) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS FT_API lf_Purge(FT_HANDLE h, uint32_t mask) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    // Bit 1 flushes the receive side and bit 2 the transmit side; when both are set, a failing
    // receive flush skips the transmit one.
    constexpr uint32_t purge_rx = 1, purge_tx = 2;
    if ((mask & purge_rx) && lib.ftdi_tciflush(handle->ftdi) < 0) return FT_IO_ERROR;
    if ((mask & purge_tx) && lib.ftdi_tcoflush(handle->ftdi) < 0) return FT_IO_ERROR;
    return FT_OK;
}

FT_STATUS FT_API lf_SetTimeouts(FT_HANDLE h, uint32_t read_ms, uint32_t write_ms) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    // D2XX's 0 waits for ever, libusb's too.
    handle->ftdi->usb_read_timeout = static_cast<int>(std::min<uint32_t>(read_ms, 0x7FFFFFFF));
    handle->ftdi->usb_write_timeout = static_cast<int>(std::min<uint32_t>(write_ms, 0x7FFFFFFF));
    return FT_OK;
}

FT_STATUS FT_API lf_GetQueueStatus(FT_HANDLE h, uint32_t* rx) {
    if (!handle_of(h)) return FT_INVALID_HANDLE;
    if (!rx) return FT_INVALID_PARAMETER;
    *rx = 0; // libftdi1 reads only on request
    return FT_OK;
}

FT_STATUS FT_API lf_GetStatus(FT_HANDLE h, uint32_t* rx, uint32_t* tx, uint32_t* events) {
    if (!handle_of(h)) return FT_INVALID_HANDLE;
    if (!rx || !tx || !events) return FT_INVALID_PARAMETER;
    *rx = *tx = *events = 0; // writes return once the chip took every byte
    return FT_OK;
}

FT_STATUS FT_API lf_SetLatencyTimer(FT_HANDLE h, uint8_t latency) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    // Values 0 and 1 are refused before they reach the chip.
    if (latency < 2) return FT_INVALID_PARAMETER;
    return lib.ftdi_set_latency_timer(handle->ftdi, latency) < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS FT_API lf_GetLatencyTimer(FT_HANDLE h, uint8_t* latency) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    if (!latency) return FT_INVALID_PARAMETER;
    unsigned char value = 0;
    if (lib.ftdi_get_latency_timer(handle->ftdi, &value) < 0) return FT_IO_ERROR;
    *latency = value;
    return FT_OK;
}

FT_STATUS FT_API lf_GetDeviceInfo(FT_HANDLE h, FT_DEVICE* type, uint32_t* id, char* serial, char* description,
                                  void*) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    if (!type || !id || !serial || !description) return FT_INVALID_PARAMETER;
    *type = handle->ftdi->type == TYPE_R ? FT_DEVICE_232R : FT_DEVICE_UNKNOWN;
    *id = handle->entry.id;
    // The strings recorded when the device was opened, not read again.
    put_field(serial, serial_size, handle->entry.serial);
    put_field(description, description_size, handle->entry.description);
    return FT_OK;
}

FT_STATUS FT_API lf_SetBitMode(FT_HANDLE h, uint8_t mask, uint8_t mode) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    if (lib.ftdi_set_bitmode(handle->ftdi, mask, mode) < 0) return FT_IO_ERROR;
    handle->mode = mode;
    return FT_OK;
}

FT_STATUS FT_API lf_GetBitMode(FT_HANDLE h, uint8_t* pins) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    if (!pins) return FT_INVALID_PARAMETER;
    unsigned char value = 0;
    if (lib.ftdi_read_pins(handle->ftdi, &value) < 0) return FT_IO_ERROR;
    *pins = value;
    return FT_OK;
}

// The divisor FTDI's driver sets for this request. libftdi1 would scale the
// rate by 4 in bit-bang mode first, so it computes it as outside bit-bang
// mode, where its rounding is the driver's; divide-by-1 is asked for by its
// own rate, which libftdi1 reaches only from 3 Mbaud up.
FT_STATUS FT_API lf_SetBaudRate(FT_HANDLE h, uint32_t baud) {
    Handle* handle = handle_of(h);
    if (!handle) return FT_INVALID_HANDLE;
    const BaudDivisor divisor = ft232r_divisor(baud);
    if (!divisor.ok) return FT_INVALID_BAUD_RATE;
    // A rate that ft232r_divisor maps to eighths 8 is asked for as 3000000; every other rate is
    // passed as given.
    const int request = divisor.eighths == 8 ? 3000000 : static_cast<int>(baud);
    const unsigned char bitbang = handle->ftdi->bitbang_enabled;
    // Cleared for the call and restored afterwards, so libftdi1 computes as outside bit-bang mode
    // while the context keeps its mode.
    handle->ftdi->bitbang_enabled = 0;
    const int result = lib.ftdi_set_baudrate(handle->ftdi, request);
    handle->ftdi->bitbang_enabled = bitbang;
    // -1 is libftdi1's rejection of the rate; other negative results are USB errors.
    if (result == -1) return FT_INVALID_BAUD_RATE;
    return result < 0 ? FT_IO_ERROR : FT_OK;
}

// The serial line's settings, the EEPROM and events: not needed for bit-bang
// output and not offered.
#define LIBFTDI_UNSUPPORTED(name, params)                                                                    \
    FT_STATUS FT_API lf_##name params {                                                                      \
        return FT_NOT_SUPPORTED;                                                                             \
    }
// Every D2XX entry point needs an lf_ function, since LoadLibftdiTable assigns one for each name.
LIBFTDI_UNSUPPORTED(SetDtr, (FT_HANDLE))
LIBFTDI_UNSUPPORTED(ClrDtr, (FT_HANDLE))
LIBFTDI_UNSUPPORTED(SetRts, (FT_HANDLE))
LIBFTDI_UNSUPPORTED(ClrRts, (FT_HANDLE))
LIBFTDI_UNSUPPORTED(GetModemStatus, (FT_HANDLE, uint32_t*))
LIBFTDI_UNSUPPORTED(SetChars, (FT_HANDLE, uint8_t, uint8_t, uint8_t, uint8_t))
LIBFTDI_UNSUPPORTED(SetDataCharacteristics, (FT_HANDLE, uint8_t, uint8_t, uint8_t))
LIBFTDI_UNSUPPORTED(SetFlowControl, (FT_HANDLE, uint16_t, uint8_t, uint8_t))
LIBFTDI_UNSUPPORTED(SetBreakOn, (FT_HANDLE))
LIBFTDI_UNSUPPORTED(SetBreakOff, (FT_HANDLE))
LIBFTDI_UNSUPPORTED(ResetPort, (FT_HANDLE))
LIBFTDI_UNSUPPORTED(EE_UASize, (FT_HANDLE, uint32_t*))
LIBFTDI_UNSUPPORTED(EE_UARead, (FT_HANDLE, uint8_t*, uint32_t, uint32_t*))
LIBFTDI_UNSUPPORTED(EE_UAWrite, (FT_HANDLE, uint8_t*, uint32_t))
LIBFTDI_UNSUPPORTED(SetEventNotification, (FT_HANDLE, uint32_t, void*))
LIBFTDI_UNSUPPORTED(GetEventStatus, (FT_HANDLE, uint32_t*))
#undef LIBFTDI_UNSUPPORTED

void release() {
    // Closes and frees any handles still open, drops the listing, unloads the library and empties
    // lib; FreeFTD2XXDLL calls this through ftRelease.
    for (Handle* handle : handles) {
        lib.ftdi_usb_close(handle->ftdi);
        lib.ftdi_free(handle->ftdi);
        delete handle;
    }
    handles.clear();
    snapshot.clear();
    have_snapshot = false;
    if (lib.module) dlclose(lib.module);
    lib = Libftdi{};
}

} // namespace libftdi_backend

using namespace libftdi_backend;

int LoadLibftdiTable() {
    Libftdi bound;
    // Only this soname, with RTLD_LOCAL so its symbols are not made global.
    bound.module = dlopen("libftdi1.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!bound.module) return 0;
#define LIBFTDI_BIND(name)                                                                                   \
    bound.name = reinterpret_cast<decltype(&::name)>(dlsym(bound.module, #name));                            \
    if (!bound.name) {                                                                                       \
        dlclose(bound.module);                                                                               \
        return 0;                                                                                            \
    }
    // Any missing function unloads the library and returns 0 before lib or d2xx change.
    LIBFTDI_FUNCTIONS(LIBFTDI_BIND)
#undef LIBFTDI_BIND
    lib = bound;
    D2xxTable table;
    table.ftModule = lib.module;
    // FreeFTD2XXDLL calls release for this table instead of unloading ftModule itself.
    table.ftRelease = release;
// Each D2XX entry point goes to the lf_ function of the same name.
#define LIBFTDI_TABLE(name, params) table.ft_##name = lf_##name;
    D2XX_ENTRY_POINTS(LIBFTDI_TABLE)
#undef LIBFTDI_TABLE
    bind_overlapped_writes(table);
    d2xx = table;
    return 1;
}

// none until an open fails, and reset by each new open attempt.
OpenProblem libftdi_open_problem() {
    return open_problem;
}
