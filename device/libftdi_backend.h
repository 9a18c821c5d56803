// The libftdi1 back end's shared parts: the bound library, the handles, and
// the D2XX-shaped functions the Win32-style ones build on.
#pragma once
#include "device/ftd2xx_module.h"

// The installed headers give the types and prototypes; nothing is linked.
#include <libftdi1/ftdi.h>
#include <libusb-1.0/libusb.h>

#include <cstdint>
#include <string>

namespace libftdi_backend {

// libftdi1 and the few libusb calls (from the libusb libftdi1 itself loaded)
// that tell why an open failed and where a device sits.
#define LIBFTDI_FUNCTIONS(X)                                                                                 \
    X(ftdi_new)                                                                                              \
    X(ftdi_free)                                                                                             \
    X(ftdi_usb_find_all)                                                                                     \
    X(ftdi_list_free)                                                                                        \
    X(ftdi_usb_get_strings)                                                                                  \
    X(ftdi_usb_open_dev)                                                                                     \
    X(ftdi_usb_close)                                                                                        \
    X(ftdi_usb_reset)                                                                                        \
    X(ftdi_tciflush)                                                                                         \
    X(ftdi_tcoflush)                                                                                         \
    X(ftdi_set_bitmode)                                                                                      \
    X(ftdi_set_baudrate)                                                                                     \
    X(ftdi_write_data)                                                                                       \
    X(ftdi_read_data)                                                                                        \
    X(ftdi_read_pins)                                                                                        \
    X(ftdi_set_latency_timer)                                                                                \
    X(ftdi_get_latency_timer)                                                                                \
    X(libusb_open)                                                                                           \
    X(libusb_close)                                                                                          \
    X(libusb_get_device_descriptor)                                                                          \
    X(libusb_get_bus_number)                                                                                 \
    X(libusb_get_device_address)                                                                             \
    X(ftdi_write_data_submit)                                                                                \
    X(ftdi_transfer_data_done)                                                                               \
    X(ftdi_write_data_set_chunksize)                                                                         \
    X(libusb_handle_events_timeout_completed)

// Holds one pointer per LIBFTDI_FUNCTIONS name, each typed by decltype of the installed header's
// declaration so that calls through it are checked against the real prototype, and the dlopen
// handle they were looked up in.
struct Libftdi {
    void* module = nullptr;
#define LIBFTDI_MEMBER(name) decltype(&::name) name = nullptr;
    LIBFTDI_FUNCTIONS(LIBFTDI_MEMBER)
#undef LIBFTDI_MEMBER
};

// The library every lf_ function calls through; LoadLibftdiTable sets it only once all pointers
// are found, and release empties it.
extern Libftdi lib;

// One listed device: serial and description as libftdi1 read them, empty when unreadable; id is
// the vendor id shifted 16 or'd with the product id, and location is the bus number shifted 8 or'd
// with the device address, so bus 1, address 5 gives 0x105.
struct Entry {
    std::string serial, description;
    uint32_t id = 0, location = 0;
};


// What an FT_HANDLE points to in this back end; it owns the libftdi1 context of its open device
// and is valid only while it is in the open-handle set.
struct Handle {
    ftdi_context* ftdi = nullptr;
    Entry entry;
    // The last bit mode set on the chip; while it is asynchronous bit-bang, lf_Read samples the
    // pins instead of reading data.
    uint8_t mode = FT_BITMODE_RESET;
    bool overlapped = false; // opened for overlapped writes
    uint32_t last_error = 0; // of the Win32-style calls
};
// nullptr for any pointer not in the open-handle set, so a closed handle is refused.
Handle* handle_of(FT_HANDLE h);
// flags must be exactly one open-by value; lf_W32_CreateFile opens through it.
FT_STATUS FT_API lf_OpenEx(void* arg, uint32_t flags, FT_HANDLE* handle);
// Also deletes the Handle, so the pointer must not be used afterwards.
FT_STATUS FT_API lf_Close(FT_HANDLE h);
// A synchronous write through ftdi_write_data; zero bytes succeed without a USB call.
FT_STATUS FT_API lf_Write(FT_HANDLE h, void* data, uint32_t n, uint32_t* written);

// The Win32-style entry points: overlapped writes as libftdi1's submitted transfers.
void bind_overlapped_writes(D2xxTable& table);

} // namespace libftdi_backend
