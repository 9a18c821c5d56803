#include "device/device_select.h"
#include "core/messages.h"
#include "device/ftd2xx_module.h"
#include "device/output.h"
#include <cstdio>
#include <cstring>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// An opened chip into asynchronous bit-bang mode on all eight pins at the baud rate.
int start_bit_bang(GeneratorState& s, unsigned long baud) {
    s.ftStatus = d2xx.ft_SetBitMode(s.ftHandle, 0xFF, FT_BITMODE_ASYNC_BITBANG);
    if (s.ftStatus != FT_OK) return -2;

    s.ftStatus = d2xx.ft_SetBaudRate(s.ftHandle, static_cast<uint32_t>(baud));
    if (s.ftStatus != FT_OK) return -3;
    return 0;
}

} // namespace

int OpenDevice(GeneratorState& s, unsigned long baud) {
    if (s.DeviceIsOpen == 1) d2xx.ft_Close(s.ftHandle);

    s.ftStatus = d2xx.ft_Open(s.iDevice, &s.ftHandle);
    if (s.ftStatus != FT_OK) {
        s.DeviceIsOpen = 0;
        return -1;
    }
    s.DeviceIsOpen = 1;
    return start_bit_bang(s, baud);
}

namespace {

// The serial number of the chip at a list index; empty when unknown.
std::string serial_at(int index) {
    uint32_t count = 0, flags = 0, type = 0, id = 0, location = 0;
    char serial[16] = {}, description[64] = {};
    FT_HANDLE open = nullptr;
    if (index < 0 || d2xx.ft_CreateDeviceInfoList(&count) != FT_OK ||
        d2xx.ft_GetDeviceInfoDetail(static_cast<uint32_t>(index), &flags, &type, &id, &location, serial,
                                    description, &open) != FT_OK)
        return {};
    return std::string(serial, strnlen(serial, sizeof serial));
}

} // namespace

int OpenStreamDevice(GeneratorState& s, unsigned long baud, bool& overlapped) {
    overlapped = false;
    if (!d2xx.has_overlapped_writes()) return OpenDevice(s, baud);
    if (s.DeviceIsOpen == 1) close_device(s);
    const std::string serial = serial_at(s.iDevice);
    if (serial.empty()) return OpenDevice(s, baud); // no name to open it by

    FT_HANDLE h = d2xx.ft_W32_CreateFile(
        serial.c_str(), FT_GENERIC_READ | FT_GENERIC_WRITE, 0, nullptr, FT_OPEN_EXISTING,
        FT_FILE_ATTRIBUTE_NORMAL | FT_FILE_FLAG_OVERLAPPED | FT_OPEN_BY_SERIAL_NUMBER, nullptr);
    if (h == FT_INVALID_HANDLE_VALUE) {
        s.ftStatus = FT_DEVICE_NOT_OPENED;
        s.DeviceIsOpen = 0;
        return -1;
    }
    s.ftHandle = h;
    s.DeviceIsOpen = 1;
    overlapped = true;
    return start_bit_bang(s, baud);
}

void close_stream_device(GeneratorState& s, bool overlapped) {
    if (!overlapped || s.DeviceIsOpen != 1) return close_device(s);
    d2xx.ft_W32_CloseHandle(s.ftHandle);
    s.DeviceIsOpen = 0;
}

namespace {

// The driver's 8-bit texts are in the system's ANSI code page on Windows; the
// front ends take UTF-8. Elsewhere they pass unchanged.
std::string ansi_to_utf8(const std::string& text) {
#if defined(_WIN32)
    if (text.empty()) return text;
    const int size = static_cast<int>(text.size());
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), n);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(m), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, utf8.data(), m, nullptr, nullptr);
    return utf8;
#else
    return text;
#endif
}

// A driver may fill a field to its end without a terminating NUL.
std::string bounded_text(const char* field, size_t size) {
    return ansi_to_utf8(std::string(field, strnlen(field, size)));
}

std::string device_line(const FT_DEVICE_LIST_INFO_NODE& node) {
    return "SN: " + bounded_text(node.SerialNumber, sizeof node.SerialNumber) + ": " +
           bounded_text(node.Description, sizeof node.Description);
}

} // namespace

DeviceList begin_device_selection(GeneratorState& s, PanelHost& panel) {
    DeviceList list;
    // Ticks would write to the handle closed here.
    if (s.DeviceIsOpen == 1) {
        if (s.TimerOn) stop_command(s, panel);
        close_device(s);
    }

    uint32_t count = 0;
    s.ftStatus = d2xx.ft_CreateDeviceInfoList(&count);
    if (s.ftStatus != FT_OK) {
        list.error = msg_device_detection_error;
        return list;
    }
    if (count == 0) {
        list.error = msg_no_device;
        return list;
    }

    char caption[128];
    std::snprintf(caption, sizeof caption, fmt_device_dialog_caption, static_cast<int>(count));
    list.caption = caption;

    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
    s.ftStatus = d2xx.ft_GetDeviceInfoList(nodes.data(), &count);
    if (s.ftStatus != FT_OK) {
        list.error = msg_device_list_error;
        return list;
    }
    // A device attached between the two calls must not take the list past its array.
    if (count < nodes.size()) nodes.resize(count);
    for (const FT_DEVICE_LIST_INFO_NODE& node : nodes)
        list.lines.push_back(device_line(node));
    return list;
}

std::optional<std::string> choose_device(GeneratorState& s, int list_index) {
    s.iDevice = list_index;
    if (OpenDevice(s, step_baud_rate) < 0) return msg_device_open_error;
    s.UrzadzenieOtwarte = 1;
    return std::nullopt;
}

void close_device(GeneratorState& s) {
    if (s.DeviceIsOpen == 1) {
        d2xx.ft_Close(s.ftHandle);
        s.DeviceIsOpen = 0;
    }
}
