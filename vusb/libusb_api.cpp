// vusb: the libusb-1.0 interface over virtual FT232R chips, so that an
// unmodified libftdi1 drives them. Behaviour, log and faults are described in
// README.md beside this file.
#include "device/baud_divisor.h"
#include "vusb/ft232r.h"
#include "vusb/library.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vusb;

namespace {

// Formats a 16-bit field for the log as 0x and four upper-case hex digits, for example 258 as
// 0x0102; the eight-byte buffer holds those six characters and the NUL.
std::string hex4(uint16_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

// A vendor request on the chip: bytes returned (IN) or 0, or a libusb error.
int vendor_request(Chip& c, int64_t now, uint8_t request, uint16_t value, unsigned char* data,
                   uint16_t length, bool in) {
    // Every refusal, including a wrong direction or a short buffer, returns LIBUSB_ERROR_PIPE, the
    // stall that libusb reports for a rejected control request.
    switch (request) {
    case vusb::request_reset:
        // Only wValue 0 to 2 sent host-to-device is accepted. Reset and purge change no chip state
        // here.
        return value <= 2 && !in ? 0 : LIBUSB_ERROR_PIPE; // bytes accepted always play out
    case vusb::request_set_baudrate:
        if (in) return LIBUSB_ERROR_PIPE;
        return 0; // decoded by the caller, which knows wIndex
    case vusb::request_set_bitmode: {
        // The low byte of wValue is the pin mask and the high byte is the mode; for example,
        // 0x01FF splits into mask 0xFF and mode 0x01.
        const uint8_t mask = value & 0xFF, mode = value >> 8;
        // Only reset and asynchronous bit-bang are simulated; any other mode stalls and leaves the
        // chip unchanged.
        if (in || (mode != vchip::mode_reset && mode != vchip::mode_async_bitbang)) return LIBUSB_ERROR_PIPE;
        vchip::set_bit_mode(c, now, mask, mode);
        return 0;
    }
    case vusb::request_read_pins:
        if (!in || length < 1 || !data) return LIBUSB_ERROR_PIPE;
        // The chip is first advanced to the call's time, so the level read belongs to this moment.
        vchip::advance(c, now);
        data[0] = c.level;
        return 1;
    case vusb::request_set_latency_timer:
        // Only the low byte of wValue counts, so 0 and 0x0100 both stall as a latency of 0.
        if (in || (value & 0xFF) < 1) return LIBUSB_ERROR_PIPE;
        c.latency = value & 0xFF;
        return 0;
    case vusb::request_get_latency_timer:
        if (!in || length < 1 || !data) return LIBUSB_ERROR_PIPE;
        data[0] = c.latency;
        return 1;
    case vusb::request_poll_modem_status:
        if (!in || length < 2 || !data) return LIBUSB_ERROR_PIPE;
        // These are the same two fixed bytes that open every bulk-in packet.
        std::memcpy(data, vusb::modem_status, 2);
        return 2;
    case vusb::request_modem_ctrl:
    case vusb::request_set_flow_ctrl:
    case vusb::request_set_data:
    case vusb::request_set_event_char:
    case vusb::request_set_error_char:
        return in ? LIBUSB_ERROR_PIPE : 0; // serial-line settings: no effect on bit-bang output
    default:
        return LIBUSB_ERROR_PIPE; // EEPROM and unknown requests: the chip stalls, as without an EEPROM
    }
}

} // namespace

extern "C" {

// Settings are reloaded under the lock, before the Call is made, so the new counters and fault
// rules already apply to this call. Reload happens on the first init or when the environment names
// another settings file.
VUSB_EXPORT int LIBUSB_CALL libusb_init(libusb_context** ctx) {
    Library& l = lib();
    {
        std::lock_guard<std::mutex> lock(l.m);
        if (!l.loaded || l.settings_name != vchip::settings_path_from_env()) load(l);
    }
    Call c("libusb_init");
    if (c.faulted()) return c.fault();
    // Each init allocates its own context, which libusb_exit deletes. A null ctx is accepted and
    // gets none.
    if (ctx) *ctx = new libusb_context;
    return c.finish(LIBUSB_SUCCESS);
}

VUSB_EXPORT void LIBUSB_CALL libusb_exit(libusb_context* ctx) {
    // The fault is never checked here, so a faulted exit still deletes the context and logs
    // success.
    Call c("libusb_exit");
    delete ctx;
    c.finish(LIBUSB_SUCCESS);
}

VUSB_EXPORT ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    Call c("libusb_get_device_list");
    if (c.faulted()) return c.fault();
    if (!list) return c.finish(LIBUSB_ERROR_INVALID_PARAM);
    Library& l = c.library();
    std::vector<libusb_device*> devices;
    // Unplugged chips are left out. Each device records its chip index and starts with the one
    // reference the list owns.
    for (size_t i = 0; i < l.chips.size(); ++i)
        if (!l.chips[i].gone) devices.push_back(new libusb_device{1, i});
    // One extra zeroed slot ends the array with null, which libusb_free_device_list walks to. For
    // example, two chips give three slots and a returned count of 2.
    auto** result = static_cast<libusb_device**>(std::calloc(devices.size() + 1, sizeof(libusb_device*)));
    std::copy(devices.begin(), devices.end(), result);
    *list = result;
    return c.finish(static_cast<int>(devices.size()));
}

VUSB_EXPORT libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* dev) {
    // Reference counts are changed under the library mutex, the same one each Call holds.
    std::lock_guard<std::mutex> lock(lib().m);
    if (dev) ++dev->refs;
    return dev;
}

VUSB_EXPORT void LIBUSB_CALL libusb_unref_device(libusb_device* dev) {
    std::lock_guard<std::mutex> lock(lib().m);
    // A device is deleted when its last reference drops: the list's own reference, plus one per
    // open handle.
    if (dev && --dev->refs == 0) delete dev;
}

VUSB_EXPORT void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (!list) return;
    if (unref_devices)
        for (libusb_device** d = list; *d; ++d)
            libusb_unref_device(*d);
    // The array came from calloc, so it is released with free.
    std::free(list);
}

VUSB_EXPORT uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device*) {
    return bus_number;
}

// Addresses follow chip order starting at 2, so chip index 2 is address 4; a null device gives 0.
VUSB_EXPORT uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) {
    return dev ? static_cast<uint8_t>(2 + dev->chip) : 0; // address 1 is the root hub's
}

VUSB_EXPORT int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev,
                                                         struct libusb_device_descriptor* desc) {
    // Every chip gets the same fixed identity; the chip itself is not looked at, so an unplugged
    // device still describes itself.
    if (!dev || !desc) return LIBUSB_ERROR_INVALID_PARAM;
    *desc = {};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 8;
    desc->idVendor = vusb::ftdi_vendor;
    desc->idProduct = vusb::ft232r_product;
    desc->bcdDevice = vusb::ft232r_release;
    desc->iManufacturer = vusb::string_manufacturer;
    desc->iProduct = vusb::string_product;
    desc->iSerialNumber = vusb::string_serial;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

// One configuration, one interface, a bulk endpoint each way.
VUSB_EXPORT int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* dev, uint8_t config_index,
                                                         struct libusb_config_descriptor** config) {
    if (!dev || !config) return LIBUSB_ERROR_INVALID_PARAM;
    if (config_index != 0) return LIBUSB_ERROR_NOT_FOUND;
    // Built on the heap in libusb's nesting. libusb_free_config_descriptor frees these four
    // allocations, from the endpoints outward.
    auto* endpoints = new libusb_endpoint_descriptor[2]{};
    const uint8_t addresses[2] = {vusb::endpoint_in, vusb::endpoint_out};
    for (int i = 0; i < 2; ++i) {
        endpoints[i].bLength = LIBUSB_DT_ENDPOINT_SIZE;
        endpoints[i].bDescriptorType = LIBUSB_DT_ENDPOINT;
        endpoints[i].bEndpointAddress = addresses[i];
        endpoints[i].bmAttributes = LIBUSB_TRANSFER_TYPE_BULK;
        endpoints[i].wMaxPacketSize = vusb::max_packet;
    }
    auto* setting = new libusb_interface_descriptor{};
    setting->bLength = LIBUSB_DT_INTERFACE_SIZE;
    setting->bDescriptorType = LIBUSB_DT_INTERFACE;
    setting->bNumEndpoints = 2;
    setting->bInterfaceClass = LIBUSB_CLASS_VENDOR_SPEC;
    setting->bInterfaceSubClass = 0xFF;
    setting->bInterfaceProtocol = 0xFF;
    setting->iInterface = vusb::string_product;
    setting->endpoint = endpoints;
    auto* interface = new libusb_interface{};
    interface->altsetting = setting;
    interface->num_altsetting = 1;
    auto* c = new libusb_config_descriptor{};
    c->bLength = LIBUSB_DT_CONFIG_SIZE;
    c->bDescriptorType = LIBUSB_DT_CONFIG;
    // The total counts the configuration plus its one interface and two endpoint descriptors.
    c->wTotalLength = LIBUSB_DT_CONFIG_SIZE + LIBUSB_DT_INTERFACE_SIZE + 2 * LIBUSB_DT_ENDPOINT_SIZE;
    c->bNumInterfaces = 1;
    c->bConfigurationValue = 1;
    c->bmAttributes = 0xA0; // bus powered, remote wakeup
    c->MaxPower = 45;       // 90 mA
    c->interface = interface;
    *config = c;
    return LIBUSB_SUCCESS;
}

VUSB_EXPORT void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    if (!config) return;
    // The descriptor must come from libusb_get_config_descriptor here, with exactly one interface
    // and one alternate setting.
    delete[] config->interface->altsetting->endpoint;
    delete config->interface->altsetting;
    delete config->interface;
    delete config;
}

VUSB_EXPORT int LIBUSB_CALL libusb_open(libusb_device* dev, libusb_device_handle** dev_handle) {
    Call c("libusb_open");
    // The target is logged before the fault check, so a faulted open still shows which device it
    // aimed at.
    if (dev) c.args().add("bus", bus_number).add("address", 2 + dev->chip);
    if (c.faulted()) return c.fault();
    if (!dev || !dev_handle || dev->chip >= c.library().chips.size())
        return c.finish(LIBUSB_ERROR_INVALID_PARAM);
    // An unplugged chip cannot be opened, even from a device list taken before it went.
    if (c.library().chips[dev->chip].gone) return c.finish(LIBUSB_ERROR_NO_DEVICE);
    // The handle holds its own device reference, dropped in libusb_close, so the device outlives a
    // freed list.
    ++dev->refs;
    *dev_handle = new libusb_device_handle{dev, false};
    return c.finish(LIBUSB_SUCCESS);
}

VUSB_EXPORT void LIBUSB_CALL libusb_close(libusb_device_handle* dev_handle) {
    // A null handle returns at once, without a log line.
    if (!dev_handle) return;
    {
        // The Call is scoped so the library mutex is released before libusb_unref_device, which
        // locks the same non-recursive mutex.
        Call c("libusb_close");
        Library& l = c.library();
        // Only a handle that claimed the chip clears the chip's claim, which lets another handle
        // claim it.
        if (dev_handle->claimed && dev_handle->device->chip < l.chips.size())
            l.chips[dev_handle->device->chip].claimed = false;
        c.finish(LIBUSB_SUCCESS);
    }
    libusb_unref_device(dev_handle->device);
    delete dev_handle;
}

VUSB_EXPORT int LIBUSB_CALL libusb_get_configuration(libusb_device_handle* dev_handle, int* config) {
    Call c("libusb_get_configuration");
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    // Any nonzero status from chip, an invalid handle or an unplugged chip, is returned unchanged.
    if (int e = c.chip(dev_handle, ch)) return c.finish(e);
    if (config) *config = 1;
    return c.finish(LIBUSB_SUCCESS);
}

VUSB_EXPORT int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* dev_handle, int configuration) {
    Call c("libusb_set_configuration");
    c.args().add("configuration", std::to_string(configuration));
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (int e = c.chip(dev_handle, ch)) return c.finish(e);
    // Only configuration 1 exists; -1 succeeds as well, and neither changes the chip.
    return c.finish(configuration == 1 || configuration == -1 ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND);
}

// No kernel driver is bound to a virtual chip.
VUSB_EXPORT int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* dev_handle,
                                                        int interface_number) {
    Call c("libusb_detach_kernel_driver");
    c.args().add("interface", std::to_string(interface_number));
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (int e = c.chip(dev_handle, ch)) return c.finish(e);
    // Interface 0 exists but has no driver, so the result is NOT_FOUND; any other number is
    // invalid.
    return c.finish(interface_number == 0 ? LIBUSB_ERROR_NOT_FOUND : LIBUSB_ERROR_INVALID_PARAM);
}

VUSB_EXPORT int LIBUSB_CALL libusb_set_auto_detach_kernel_driver(libusb_device_handle* dev_handle,
                                                                 int enable) {
    Call c("libusb_set_auto_detach_kernel_driver");
    c.args().add("enable", std::to_string(enable));
    if (c.faulted()) return c.fault();
    // The chip is not checked, so this succeeds for any non-null handle, even one whose chip is
    // gone.
    return c.finish(dev_handle ? LIBUSB_SUCCESS : LIBUSB_ERROR_INVALID_PARAM);
}

VUSB_EXPORT int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* dev_handle, int interface_number) {
    Call c("libusb_claim_interface");
    c.args().add("interface", std::to_string(interface_number));
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (int e = c.chip(dev_handle, ch)) return c.finish(e);
    if (interface_number != 0) return c.finish(LIBUSB_ERROR_NOT_FOUND);
    // A second claim through the same handle succeeds without resetting the chip again.
    if (dev_handle->claimed) return c.finish(LIBUSB_SUCCESS);
    if (ch->claimed) return c.finish(LIBUSB_ERROR_BUSY); // another program holds it
    // The chip flag keeps other handles out; the handle flag lets release and close undo only
    // their own claim.
    ch->claimed = dev_handle->claimed = true;
    // Taken for use: the chip's power-on settings, its pin record started.
    vchip::power_on(*ch);
    vchip::vcd_start(c.library().s.vcd, *ch);
    return c.finish(LIBUSB_SUCCESS);
}

VUSB_EXPORT int LIBUSB_CALL libusb_release_interface(libusb_device_handle* dev_handle, int interface_number) {
    Call c("libusb_release_interface");
    c.args().add("interface", std::to_string(interface_number));
    if (c.faulted()) return c.fault();
    // Releasing an interface this handle did not claim returns LIBUSB_ERROR_NOT_FOUND.
    if (!dev_handle || !dev_handle->claimed || interface_number != 0) return c.finish(LIBUSB_ERROR_NOT_FOUND);
    dev_handle->claimed = false;
    Library& l = c.library();
    // The claim is dropped before the chip is checked, so an unplugged chip is still released, and
    // the call then returns LIBUSB_ERROR_NO_DEVICE.
    if (dev_handle->device->chip < l.chips.size()) l.chips[dev_handle->device->chip].claimed = false;
    Chip* ch = nullptr;
    return c.finish(c.chip(dev_handle, ch));
}

VUSB_EXPORT int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* dev_handle,
                                                               uint8_t desc_index, unsigned char* data,
                                                               int length) {
    Call c("libusb_get_string_descriptor_ascii");
    c.args().add("index", desc_index);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (int e = c.chip(dev_handle, ch)) return c.finish(e);
    if (!data || length <= 0) return c.finish(LIBUSB_ERROR_INVALID_PARAM);
    std::string text;
    switch (desc_index) {
    case vusb::string_manufacturer:
        // The manufacturer string is fixed; the product and serial strings come from the chip's
        // settings.
        text = "FTDI";
        break;
    case vusb::string_product:
        text = ch->description;
        break;
    case vusb::string_serial:
        text = ch->serial;
        break;
    default:
        return c.finish(LIBUSB_ERROR_PIPE);
    }
    // As libusb: the string cut to the buffer, NUL-terminated, its length returned.
    const int n = std::min(static_cast<int>(text.size()), length - 1);
    // For example, a 10-character serial in an 8-byte buffer copies 7 characters, writes the NUL
    // at index 7 and returns 7.
    std::memcpy(data, text.data(), static_cast<size_t>(n));
    data[n] = 0;
    return c.finish(n);
}

VUSB_EXPORT int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* dev_handle, uint8_t request_type,
                                                    uint8_t bRequest, uint16_t wValue, uint16_t wIndex,
                                                    unsigned char* data, uint16_t wLength, unsigned int) {
    // Bits 5-6 of bmRequestType give the request type. Only vendor requests are named, so a
    // standard request with a matching code keeps the generic name.
    const bool vendor = (request_type & 0x60) == LIBUSB_REQUEST_TYPE_VENDOR;
    const char* name = vendor ? vusb::request_name(bRequest) : nullptr;
    // Known vendor requests are counted, logged and faulted under their own names; for example, a
    // fault rule keyed set_bitmode hits only SET_BITMODE requests.
    Call c(name ? name : "libusb_control_transfer");
    // The type and request are logged only when no name already says them.
    if (!name) c.args().hex("type", request_type).hex("request", bRequest);
    c.args().add("value", hex4(wValue)).add("index", hex4(wIndex));
    if (wLength) c.args().add("length", wLength);
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (int e = c.chip(dev_handle, ch)) return c.finish(e);
    if (!name) return c.finish(LIBUSB_ERROR_PIPE); // standard and class requests: not simulated
    // Bit 7 of bmRequestType gives the direction: set means device-to-host.
    const bool in = request_type & LIBUSB_ENDPOINT_IN;
    int result = vendor_request(*ch, c.time(), bRequest, wValue, data, wLength, in);
    // Decoded here because vendor_request is not given wIndex, whose bit 0 is the third bit of the
    // fraction code. The rate is stored only if the request was accepted.
    if (result == 0 && bRequest == vusb::request_set_baudrate)
        ch->baud = ft232r_rate(vusb::decode_divisor(wValue, wIndex));
    return c.finish(result);
}

VUSB_EXPORT int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* dev_handle, unsigned char endpoint,
                                                 unsigned char* data, int length, int* actual_length,
                                                 unsigned int) {
    // Any endpoint other than OUT is logged as bulk_in, then rejected below unless it is the IN
    // endpoint.
    const bool out = endpoint == vusb::endpoint_out;
    Call c(out ? "bulk_out" : "bulk_in");
    c.args().add("n", std::to_string(length));
    if (out && data && length > 0 && c.library().log.enabled()) // megabytes of hex in a long stream
        c.args().add("data", vchip::hex_bytes(data, static_cast<uint32_t>(length)));
    // The count is zeroed before any failure, so the caller never reads an old value.
    if (actual_length) *actual_length = 0;
    if (c.faulted()) return c.fault();
    Chip* ch = nullptr;
    if (int e = c.chip(dev_handle, ch)) return c.finish(e);
    if ((!out && endpoint != vusb::endpoint_in) || length < 0 || (!data && length > 0))
        return c.finish(LIBUSB_ERROR_INVALID_PARAM);
    if (!dev_handle->claimed) return c.finish(LIBUSB_ERROR_IO); // the kernel refuses an unclaimed interface
    Library& l = c.library();
    if (!out) {
        // Packets of modem status and, in bit-bang mode, the pins' level.
        vchip::advance(*ch, c.time());
        int done = 0;
        // Each packet is two status bytes and at most 62 pin bytes. In bit-bang mode, a 150-byte
        // read gives packets of 64, 64 and 22 bytes. Otherwise one status-only packet ends the
        // loop, returning 2 bytes, and a buffer under 2 bytes returns 0.
        while (done + 2 <= length) {
            std::memcpy(data + done, vusb::modem_status, 2);
            int payload = ch->mode == vchip::mode_async_bitbang
                              ? std::min(length - done - 2, static_cast<int>(vusb::max_packet) - 2)
                              : 0;
            std::memset(data + done + 2, ch->level, static_cast<size_t>(payload));
            done += 2 + payload;
            if (payload == 0) break;
        }
        if (actual_length) *actual_length = done;
        return c.finish(LIBUSB_SUCCESS);
    }
    // The bytes enter the chip at the call's time; the returned time is when a blocking transfer
    // would return.
    const int64_t until =
        vchip::accept_write(l.s.timing, l.s.unplug_after, *ch, c.time(), data, static_cast<uint32_t>(length));
    if (actual_length) *actual_length = length;
    int result = c.finish(LIBUSB_SUCCESS);
    // Unlocked before the wait, so other threads' calls run while this one blocks until the
    // write's end time.
    c.unlock();
    if (until > 0) vchip::wait_until(until);
    return result;
}

// Any code not listed, LIBUSB_ERROR_OTHER among them, falls through to the last name, so the
// result is never null.
VUSB_EXPORT const char* LIBUSB_CALL libusb_error_name(int error_code) {
    switch (error_code) {
    case LIBUSB_SUCCESS:
        return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO:
        return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM:
        return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS:
        return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE:
        return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND:
        return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY:
        return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT:
        return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW:
        return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE:
        return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED:
        return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM:
        return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return "LIBUSB_ERROR_NOT_SUPPORTED";
    }
    return "LIBUSB_ERROR_OTHER";
}

} // extern "C"
