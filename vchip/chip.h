// One simulated FT232R's output side, shared by the D2XX and the USB front
// ends: pins, the queue of written bytes and its timing, and the pin record.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>

namespace vchip {

inline constexpr uint8_t mode_reset = 0x00, mode_async_bitbang = 0x01;

struct Timing {
    double factor = 4.5; // output bytes per second = baud x factor
    uint32_t tx_buffer = 128;
    bool usb_limit = false;
};

struct Event {
    int64_t t;
    uint8_t level;
    bool byte; // a written byte (else a mask change)
};

struct Chip {
    std::string serial, description;
    bool gone = false;   // unplugged
    uint64_t writes = 0; // successful writes, for unplugging
    uint8_t mode = mode_reset, mask = 0, latency = 16;
    double baud = 9600.0;
    uint8_t driven = 0;        // last byte written in bit-bang mode
    uint8_t level = 0;         // pins after every event up to now
    std::deque<Event> pending; // scheduled, not yet on the pins
    double queue_end = 0.0;    // ns: when the last scheduled byte's period ends
    double usb_next = 0.0;     // ns: earliest arrival of the next byte (usb_limit)

    // The pin record (VCD).
    std::FILE* vcd = nullptr;
    std::string vcd_text; // changes not yet written: one write per call, stdio calls are slow under Wine
    uint8_t vcd_level = 0;
    int64_t vcd_time = 0;
};

// ns since the library was loaded.
int64_t now_ns();
// Returns at that time: sleeps most of the way, spins on the clock at the end.
void wait_until(int64_t t);

// An open starts from the chip's power-on settings; pins and queue stay.
void power_on(Chip& c);
// Moves every event up to now onto the pins.
void advance(Chip& c, int64_t now);
// What the pins show for a driven byte: inputs (mask bit 0) read high.
uint8_t pin_level(const Chip& c, uint8_t byte);
// Bit mode: a changed mask takes effect at the end of the queue.
void set_bit_mode(Chip& c, int64_t now, uint8_t mask, uint8_t mode);
// Bytes written but not yet on the pins.
uint32_t bytes_pending(const Chip& c);
// Schedules written bytes; returns when the write may return (ns).
int64_t schedule_write(const Timing& timing, Chip& c, int64_t now, const uint8_t* data, uint32_t n);
// A write as the chip takes it: played out in bit-bang mode (else dropped) and
// counted towards unplugging; returns when the write may return (ns), 0 at once.
int64_t accept_write(const Timing& timing, uint64_t unplug_after, Chip& c, int64_t now, const uint8_t* data,
                     uint32_t n);

// The pin record of a chip: <vcd without .vcd>-<serial>.vcd, started afresh.
void vcd_start(const std::filesystem::path& vcd, Chip& c);
void vcd_flush(Chip& c);
void vcd_close(Chip& c);

// A front end's files: its call log and every chip's pin record.
template <class Log, class Chips> void close_files(Log& log, Chips& chips) {
    log.close();
    for (Chip& c : chips)
        vcd_close(c);
}

} // namespace vchip
