/*
 * Maps vendor request codes to the names that the call log and fault rules use. It also turns a
 * SET_BAUDRATE request's wValue and wIndex into a divisor counted in eighths.
 */
#include "vusb/ft232r.h"

namespace vusb {

const char* request_name(uint8_t request) {
    switch (request) {
    case request_reset:
        return "reset";
    case request_modem_ctrl:
        return "modem_ctrl";
    case request_set_flow_ctrl:
        return "set_flow_ctrl";
    case request_set_baudrate:
        return "set_baudrate";
    case request_set_data:
        return "set_data";
    case request_poll_modem_status:
        return "poll_modem_status";
    case request_set_event_char:
        return "set_event_char";
    case request_set_error_char:
        return "set_error_char";
    case request_set_latency_timer:
        return "set_latency_timer";
    case request_get_latency_timer:
        return "get_latency_timer";
    case request_set_bitmode:
        return "set_bitmode";
    case request_read_pins:
        return "read_pins";
    case request_read_eeprom:
        return "read_eeprom";
    case request_write_eeprom:
        return "write_eeprom";
    case request_erase_eeprom:
        return "erase_eeprom";
    }
    // Any code outside the enum returns null, for example 0x08, which falls between set_error_char
    // and set_latency_timer; the control-transfer caller then logs the request under its generic
    // name.
    return nullptr;
}

uint32_t decode_divisor(uint16_t value, uint16_t index) {
    // Code -> eighths of the fraction.
    static constexpr uint32_t eighths_of_code[8] = {0, 4, 2, 1, 3, 5, 6, 7};
    const uint32_t whole = value & 0x3FFF;
    // Bits 14-15 of wValue become code bits 0-1, and wIndex bit 0 becomes code bit 2. For example,
    // wValue 0x8000 | 26 with wIndex 0 gives whole 26 and code 2, so the result is 26 * 8 + 2 =
    // 210 eighths.
    const uint32_t code = (value >> 14) | ((index & 1u) << 2);
    // Whole parts 0 and 1 with code 0 are special: they return 8 and 12 eighths, where the general
    // formula would give 0 and 8.
    if (whole == 0 && code == 0) return 8;
    if (whole == 1 && code == 0) return 12;
    return whole * 8 + eighths_of_code[code];
}

} // namespace vusb
