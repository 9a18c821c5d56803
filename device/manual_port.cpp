/*
 * Serves the manual port dialog: one function opens the device at the step baud rate and reads one
 * byte of pin levels, the other writes one byte through the handle in s; both store the D2XX
 * status in s.ftStatus.
 */
#include "device/manual_port.h"
#include "core/messages.h"
#include "device/device_select.h"
#include "device/ftd2xx_module.h"

PortReading open_and_read_port(GeneratorState& s) {
    PortReading reading;
    if (OpenDevice(s, step_baud_rate) < 0) {
        reading.error = msg_device_open_error;
        return reading;
    }
    uint32_t returned = 0;
    s.ftStatus = d2xx.ft_Read(s.ftHandle, &s.Value, 1, &returned);
    if (s.ftStatus != FT_OK) {
        reading.error = msg_read_error;
        return reading;
    }
    reading.value = s.Value;
    return reading;
}

std::optional<std::string> write_port(GeneratorState& s, uint8_t value) {
    // The byte is written from s.Value, so the state keeps the last value sent even when the write
    // fails.
    s.Value = value;
    uint32_t written = 0;
    s.ftStatus = d2xx.ft_Write(s.ftHandle, &s.Value, 1, &written);
    if (s.ftStatus != FT_OK) return msg_write_error;
    return std::nullopt;
}
