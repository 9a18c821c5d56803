// Finding and opening a device: OpenDevice and the selection dialog's steps.
#pragma once
#include "core/state.h"
#include "device/panel_host.h"
#include <optional>
#include <string>
#include <vector>

// Closes an open device, opens the one at iDevice in asynchronous bit-bang mode
// on all eight pins at the baud rate. 0, or -1, -2, -3 for a failed open, bit
// mode or baud rate.
int OpenDevice(GeneratorState& s, unsigned long baud);

// OpenDevice for a long stream: when the driver offers overlapped writes the
// chip at iDevice is opened by its serial number for them (overlapped = true),
// otherwise as OpenDevice does. The same results.
int OpenStreamDevice(GeneratorState& s, unsigned long baud, bool& overlapped);
// Closes what OpenStreamDevice opened.
void close_stream_device(GeneratorState& s, bool overlapped);

// The selection dialog's start: closes an open device (stopping automatic
// stepping) and lists the attached chips. On error the dialog shows it and
// ends with 2.
struct DeviceList {
    std::optional<std::string> error;
    std::string caption;            // "Wybierz urządzenie - liczba wykrytych urządzeń: N"
    std::vector<std::string> lines; // "SN: serial: description", in D2XX order
};
DeviceList begin_device_selection(GeneratorState& s, PanelHost& panel);

// "Wybierz": opens the device at the list index. nullopt when opened (the
// dialog then enables the manual port button, refreshes the panel and ends
// with 1); otherwise the message, and the dialog stays open.
std::optional<std::string> choose_device(GeneratorState& s, int list_index);

// Closes the device if one is open (exit steps).
void close_device(GeneratorState& s);
