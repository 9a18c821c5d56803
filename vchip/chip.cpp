/*
 * Simulates a chip's output side: each written byte becomes a timed pin-level event in the pending
 * queue, and most calls first call advance to move events whose time has passed onto the pins.
 * schedule_write spaces bytes one period of 1e9 / (baud × factor) ns apart. With usb_limit it also
 * holds them to a USB arrival rate. It returns the time a blocking write may return, taking the
 * transmit buffer into account. Each scheduled change is also appended to vcd_text, which
 * vcd_flush writes out in one go per call. All times are ns counted from load_time.
 */
#include "vchip/chip.h"
#include "vchip/settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace vchip {

namespace {

using Clock = std::chrono::steady_clock;

// Time 0 of the log and the VCD files: when the library was loaded.
const Clock::time_point load_time = Clock::now();

// With usb_limit, one byte arrives per this many ns, and no byte may play out before it has
// arrived.
constexpr double usb_byte_ns = 1000.0; // USB full speed feeds about 1 MB/s

// The level the pins will show once the whole queue has played out, so that schedule_level can
// skip a change that alters nothing.
uint8_t scheduled_level(const Chip& c) {
    return c.pending.empty() ? c.level : c.pending.back().level;
}

// Writes "#time" and then one line per changed bit, using the identifier '!'+k for bit k as
// declared in vcd_start. vcd_time never goes backwards, so an event stamped earlier is recorded at
// the last time. Example: going from 0x04 to 0x05 appends "#t", then "1!".
void vcd_change(Chip& c, int64_t t, uint8_t level) {
    if (!c.vcd || level == c.vcd_level) return;
    c.vcd_time = std::max(c.vcd_time, t);
    std::string& out = c.vcd_text;
    out += '#';
    out += std::to_string(c.vcd_time);
    out += '\n';
    for (int k = 0; k < 8; ++k)
        if (((level ^ c.vcd_level) >> k) & 1) {
            out += static_cast<char>('0' + ((level >> k) & 1));
            out += static_cast<char>('!' + k);
            out += '\n';
        }
    c.vcd_level = level;
}

// A level that takes effect once the queue has played out.
void schedule_level(Chip& c, int64_t now, uint8_t level) {
    if (level == scheduled_level(c)) return;
    // The change waits for the last queued byte's period to end, rounded up to a whole ns.
    int64_t t = std::max(now, static_cast<int64_t>(std::ceil(c.queue_end)));
    c.pending.push_back({t, level, false});
    vcd_change(c, t, level);
    // Lets a change stamped exactly now reach the pins at once.
    advance(c, now);
}

} // namespace

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - load_time).count();
}

// sleep_until can overshoot, so it wakes a margin early and yields until the deadline. The margin
// is larger on Windows.
void wait_until(int64_t t) {
#if defined(_WIN32)
    constexpr auto margin = std::chrono::milliseconds(20);
#else
    constexpr auto margin = std::chrono::milliseconds(2);
#endif
    Clock::time_point deadline = load_time + std::chrono::nanoseconds(t);
    if (deadline - Clock::now() > margin) std::this_thread::sleep_until(deadline - margin);
    while (Clock::now() < deadline)
        std::this_thread::yield();
}

// Only mode, mask, baud and latency are reset; level, pending, queue_end and the VCD record carry
// over.
void power_on(Chip& c) {
    c.mode = mode_reset;
    c.mask = 0;
    c.baud = 9600.0;
    c.latency = 16;
}

void advance(Chip& c, int64_t now) {
    // Stops at the first event still in the future.
    while (!c.pending.empty() && c.pending.front().t <= now) {
        c.level = c.pending.front().level;
        c.pending.pop_front();
    }
}

// Example: with mask 0x0F and byte 0x35, (0x35 & 0x0F) | 0xF0 gives 0xF5.
uint8_t pin_level(const Chip& c, uint8_t byte) {
    return static_cast<uint8_t>((byte & c.mask) | (~c.mask & 0xFF));
}

// In bit-bang mode, the last driven byte is queued again under the new mask. In reset mode nothing
// is queued and the pins keep their level.
void set_bit_mode(Chip& c, int64_t now, uint8_t mask, uint8_t mode) {
    advance(c, now);
    c.mode = mode;
    c.mask = mask;
    if (mode == mode_async_bitbang) {
        schedule_level(c, now, pin_level(c, c.driven));
        vcd_flush(c);
    }
}

// Counts byte events only, not mask changes; callers advance first so that bytes already played
// are not counted.
uint32_t bytes_pending(const Chip& c) {
    return static_cast<uint32_t>(
        std::count_if(c.pending.begin(), c.pending.end(), [](const Event& e) { return e.byte; }));
}

int64_t schedule_write(const Timing& timing, Chip& c, int64_t now, const uint8_t* data, uint32_t n) {
    advance(c, now); // bytes already out leave the queue: a long stream stays small
    // Example: 9600 baud × 4.5 gives 43200 bytes/s, so each period is about 23148 ns.
    double period = 1e9 / (c.baud * timing.factor);
    double base = std::max(static_cast<double>(now), c.queue_end);
    double arrival = std::max(static_cast<double>(now), c.usb_next);
    double last_arrival = now;
    uint64_t idx = 0;
    for (uint32_t i = 0; i < n; ++i) {
        double t = base + static_cast<double>(idx) * period;
        if (timing.usb_limit) {
            // A byte that arrives after its slot restarts the timeline at its arrival. Example:
            // with a 500 ns period, byte 1's slot is now+500 but it arrives at now+1000, so it and
            // later bytes are counted from now+1000.
            if (arrival > t) {
                base = t = arrival;
                idx = 0;
            }
            last_arrival = arrival;
            arrival += usb_byte_ns;
        }
        ++idx;
        int64_t ti = std::llround(t);
        uint8_t level = pin_level(c, data[i]);
        c.pending.push_back({ti, level, true});
        vcd_change(c, ti, level);
    }
    // With n == 0, queue_end, driven and usb_next stay as they were.
    if (n > 0) {
        c.queue_end = base + static_cast<double>(idx) * period;
        c.driven = data[n - 1];
        if (timing.usb_limit) c.usb_next = arrival;
    }
    vcd_flush(c);

    double ret = now;
    // With tx_buffer 0, the write waits until the whole queue has played out.
    if (timing.tx_buffer == 0) {
        ret = std::max(ret, c.queue_end);
    } else {
        // Otherwise it waits for the tx_buffer-th newest byte. Example: with tx_buffer 128 and 200
        // bytes written into an empty queue, byte 72 is the one, so the call returns at base + 72
        // periods.
        uint32_t seen = 0;
        for (auto it = c.pending.rbegin(); it != c.pending.rend(); ++it)
            if (it->byte && ++seen == timing.tx_buffer) {
                // If that byte is the oldest pending event, the call does not wait for it.
                if (std::next(it) != c.pending.rend()) ret = std::max(ret, static_cast<double>(it->t));
                break;
            }
    }
    // It also waits until the last byte has arrived over USB.
    ret = std::max(ret, last_arrival);
    advance(c, now);
    return static_cast<int64_t>(std::ceil(ret));
}

int64_t accept_write(const Timing& timing, uint64_t unplug_after, Chip& c, int64_t now, const uint8_t* data,
                     uint32_t n) {
    const int64_t until = c.mode == mode_async_bitbang ? schedule_write(timing, c, now, data, n) : 0;
    // The count is increased before the test, so unplug_after 0 never marks the chip gone. The
    // write that reaches the count still plays out.
    if (++c.writes == unplug_after) c.gone = true;
    return until;
}

void vcd_start(const std::filesystem::path& vcd, Chip& c) {
    // Does nothing if a record is already open, so reopening a chip continues the same file.
    if (c.vcd || vcd.empty()) return;
    std::filesystem::path p = vcd;
    std::string extension = p.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
    // The extension is matched without regard to case. Example: "pins.VCD" with serial VK000001
    // gives "pins-VK000001.vcd", while "pins.txt" gives "pins.txt-VK000001.vcd".
    if (extension == ".vcd") p.replace_extension();
    p += utf8_path("-" + c.serial + ".vcd");
    c.vcd = open_file(p, "wb");
    // If the open fails, vcd stays null and every later VCD step skips.
    if (!c.vcd) return;
    std::fputs("$version Velkaro vchip $end\n$timescale 1ns $end\n$scope module vchip $end\n", c.vcd);
    for (int k = 0; k < 8; ++k)
        std::fprintf(c.vcd, "$var wire 1 %c D%d $end\n", '!' + k, k);
    std::fputs("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", c.vcd);
    // $dumpvars records the current pins at time 0; vcd_level is then set to match, so later
    // changes are written as deltas from it.
    for (int k = 0; k < 8; ++k)
        std::fprintf(c.vcd, "%d%c\n", (c.level >> k) & 1, '!' + k);
    std::fputs("$end\n", c.vcd);
    c.vcd_level = c.level;
    c.vcd_time = 0;
    vcd_flush(c);
}

void vcd_flush(Chip& c) {
    if (!c.vcd) return;
    std::fwrite(c.vcd_text.data(), 1, c.vcd_text.size(), c.vcd);
    c.vcd_text.clear();
    // Flushes on every call so the record survives an abrupt end of the process.
    std::fflush(c.vcd);
}

void vcd_close(Chip& c) {
    vcd_flush(c);
    if (c.vcd) std::fclose(c.vcd);
    // Clearing vcd lets a later vcd_start open the record afresh.
    c.vcd = nullptr;
}

} // namespace vchip
