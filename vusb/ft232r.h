// The FT232R as the USB bus sees it: its identity and FTDI's vendor requests.
#pragma once
#include <cstdint>

namespace vusb {

inline constexpr uint16_t ftdi_vendor = 0x0403, ft232r_product = 0x6001;
inline constexpr uint16_t ft232r_release = 0x0600; // bcdDevice: the chip generation
inline constexpr uint8_t endpoint_in = 0x81, endpoint_out = 0x02;
inline constexpr uint16_t max_packet = 64;
// Two modem status bytes open every bulk-in packet.
inline constexpr uint8_t modem_status[2] = {0x01, 0x60};

// String descriptor indexes.
inline constexpr uint8_t string_manufacturer = 1, string_product = 2, string_serial = 3;

enum Request : uint8_t {
    request_reset = 0x00, // wValue 0: reset, 1: purge RX, 2: purge TX
    request_modem_ctrl = 0x01,
    request_set_flow_ctrl = 0x02,
    request_set_baudrate = 0x03,
    request_set_data = 0x04,
    request_poll_modem_status = 0x05,
    request_set_event_char = 0x06,
    request_set_error_char = 0x07,
    request_set_latency_timer = 0x09,
    request_get_latency_timer = 0x0A,
    request_set_bitmode = 0x0B,
    request_read_pins = 0x0C,
    request_read_eeprom = 0x90,
    request_write_eeprom = 0x91,
    request_erase_eeprom = 0x92,
};

// The name the call log and the fault rules use ("set_baudrate"); null for
// a request the chip does not know.
const char* request_name(uint8_t request);

// The divisor in eighths a SET_BAUDRATE request carries: 14 bits of whole
// part in wValue, the eighths coded in wValue bits 14-15 and wIndex bit 0;
// 0 means divide by 1 and 1 by 1.5.
uint32_t decode_divisor(uint16_t value, uint16_t index);

} // namespace vusb
