#include "device/stream_writer.h"
#include "device/ftd2xx_module.h"

#include <algorithm>
#include <cmath>
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

const std::chrono::steady_clock::time_point clock_origin = std::chrono::steady_clock::now();

} // namespace

double stream_clock_ns() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - clock_origin).count();
}

size_t stream_chunk_size(double achieved_frequency, double seconds) {
    const double n = std::round(achieved_frequency * seconds);
    return static_cast<size_t>(std::clamp(n, 256.0, 65536.0));
}

StreamWriter::StreamWriter(FT_HANDLE handle, StreamSettings settings, size_t chunk_size, size_t chunks)
    : handle_(handle), settings_(settings), chunk_size_(std::max<size_t>(chunk_size, 1)),
      buffers_(std::max<size_t>(chunks, 2), std::vector<uint8_t>(chunk_size_)), lengths_(buffers_.size()) {
    thread_ = std::thread([this] { run(); });
}

StreamWriter::~StreamWriter() {
    cancel();
    thread_.join();
}

// A sleeper counts itself before its last look at events_, and a change is
// made before the count is read, so either the sleeper sees the change or the
// change sees the sleeper. (Not std::atomic::wait: the MinGW runtime's can
// miss a wake-up.)
void StreamWriter::signal() {
    events_.fetch_add(1);
    if (sleepers_.load() == 0) return;
    { std::lock_guard<std::mutex> lock(park_m_); }
    park_.notify_all();
}

void StreamWriter::raise(uint32_t flag) {
    flags_.fetch_or(flag);
    signal();
}

// Sleeps until ready() holds; a change signalled after the check wakes it.
template <class Ready> void StreamWriter::await(Ready ready) {
    for (;;) {
        const uint32_t seen = events_.load();
        if (ready()) return;
        std::unique_lock<std::mutex> lock(park_m_);
        ++sleepers_;
        park_.wait(lock, [&] { return events_.load() != seen; });
        --sleepers_;
    }
}

uint8_t* StreamWriter::acquire() {
    const uint32_t depth = static_cast<uint32_t>(buffers_.size());
    await(
        [&] { return submitted_.load() - written_.load() < depth || (flags_.load() & (cancelled | ended)); });
    if (flags_.load() & (cancelled | ended)) return nullptr;
    acquired_ = true;
    return buffers_[submitted_.load() % depth].data();
}

void StreamWriter::submit(size_t count) {
    if (!acquired_) return;
    acquired_ = false;
    if (count == 0 || (flags_.load() & cancelled)) return; // the buffer stays free
    const uint32_t n = submitted_.load();
    lengths_[n % buffers_.size()] = std::min(count, chunk_size_);
    submitted_.store(n + 1, std::memory_order_release);
    signal();
}

void StreamWriter::close() {
    raise(closed);
}

void StreamWriter::cancel() {
    raise(cancelled);
}

bool StreamWriter::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_);
    return ended_.wait_until(lock, deadline, [this] { return (flags_.load() & ended) != 0; });
}

StreamReport StreamWriter::report() const {
    std::lock_guard<std::mutex> lock(m_);
    return report_;
}

// Chunk n has been submitted and the stream is not cancelled.
bool StreamWriter::chunk_ready(uint32_t n) const {
    return !(flags_.load() & cancelled) && submitted_.load(std::memory_order_acquire) != n;
}

void StreamWriter::run() {
    if (settings_.overlapped && d2xx.has_overlapped_writes())
        run_overlapped();
    else
        run_blocking();
    {
        std::lock_guard<std::mutex> lock(m_);
        flags_.fetch_or(ended);
    }
    ended_.notify_all();
    signal();
}

void StreamWriter::run_blocking() {
    for (uint32_t n = 0;; ++n) {
        await([&] { return chunk_ready(n) || (flags_.load() & (closed | cancelled)); });
        if (!chunk_ready(n)) return;
        if (before_write) before_write(n);
        const size_t index = n % buffers_.size();
        uint32_t written = 0;
        const double issued = stream_clock_ns();
        const FT_STATUS status =
            d2xx.ft_Write(handle_, buffers_[index].data(), static_cast<uint32_t>(lengths_[index]), &written);
        finish_write(n, issued, stream_clock_ns(), true, status);
    }
}

namespace {

// One overlapped write the driver holds.
struct InFlight {
    FT_OVERLAPPED overlapped{};
    void* event = nullptr; // Windows waits for one request by its own event
    double issued = 0;
    bool pending = false; // else it ended in the call
    FT_STATUS status = FT_OK;
};

// Writes of about 10 ms each: the writer thread may stall for most of two.
constexpr size_t writes_in_flight = 3;

} // namespace

void StreamWriter::run_overlapped() {
    std::vector<InFlight> slots(std::clamp<size_t>(writes_in_flight, 1, buffers_.size()));
#if defined(_WIN32)
    for (InFlight& slot : slots)
        slot.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
#endif
    const uint32_t depth = static_cast<uint32_t>(slots.size());
    uint32_t next = 0, oldest = 0; // chunks [oldest, next) are in the driver
    for (;;) {
        if (next - oldest < depth) {
            if (next == oldest)
                await([&] { return chunk_ready(next) || (flags_.load() & (closed | cancelled)); });
            if (chunk_ready(next)) {
                if (before_write) before_write(next);
                InFlight& slot = slots[next % depth];
                const size_t index = next % buffers_.size();
                slot.overlapped = FT_OVERLAPPED{};
                slot.overlapped.hEvent = slot.event;
                uint32_t written = 0;
                slot.issued = stream_clock_ns();
                const FT_BOOL done =
                    d2xx.ft_W32_WriteFile(handle_, buffers_[index].data(),
                                          static_cast<uint32_t>(lengths_[index]), &written, &slot.overlapped);
                slot.pending = !done && d2xx.ft_W32_GetLastError(handle_) == FT_ERROR_IO_PENDING;
                slot.status = done || slot.pending ? FT_OK : FT_IO_ERROR;
                ++next;
                if (slot.status == FT_OK) continue;
                flags_.fetch_or(cancelled); // no more writes; those in the driver still end
            }
        }
        if (next == oldest) break;
        InFlight& slot = slots[oldest % depth];
        // Asked first without waiting: a write found ended ended at some
        // time before now, which times nothing (a slow call can hide it).
        bool waited = false;
        if (slot.pending) {
            uint32_t transferred = 0;
            FT_BOOL ended = d2xx.ft_W32_GetOverlappedResult(handle_, &slot.overlapped, &transferred, 0);
            if (!ended && d2xx.ft_W32_GetLastError(handle_) == FT_ERROR_IO_INCOMPLETE) {
                waited = true;
                ended = d2xx.ft_W32_GetOverlappedResult(handle_, &slot.overlapped, &transferred, 1);
            }
            if (!ended) slot.status = FT_IO_ERROR;
        }
        finish_write(oldest, slot.issued, stream_clock_ns(), waited, slot.status);
        ++oldest;
    }
#if defined(_WIN32)
    for (InFlight& slot : slots)
        CloseHandle(slot.event);
#endif
}

void StreamWriter::finish_write(uint32_t n, double issued, double returned, bool seen_ending,
                                FT_STATUS status) {
    bool stop = status != FT_OK;
    {
        std::lock_guard<std::mutex> lock(m_);
        if (stop) {
            if (report_.status == FT_OK) report_.status = status;
        } else {
            account(issued, returned, seen_ending, lengths_[n % buffers_.size()]);
            stop = settings_.stop_at_gap && report_.gaps > 0;
        }
    }
    if (stop) flags_.fetch_or(cancelled);
    written_.store(n + 1, std::memory_order_release);
    signal();
}

// The chip's output as the model follows it: a write's bytes reach the chip
// from the moment it is issued (no faster than USB feeds them, once the chip
// shows that limit) and go out one period each right after the bytes before
// them; a byte that is not there in time leaves the previous one on the pins
// longer (a gap).
void StreamWriter::account(double issued, double returned, bool seen_ending, size_t count) {
    const double p = settings_.period_ns, n = static_cast<double>(count);
    // A write returns no sooner than its last byte reached the chip: one that
    // never took less than the USB time per byte is fed at the USB limit.
    // A write queued behind another starts when that one has ended; when that
    // end was not seen, its issue is the earliest start, which can only make
    // the write look slower.
    const double started = std::max(issued, previous_end_);
    previous_end_ = seen_ending ? returned : -1;
    if (count > 1) {
        const double per_byte = (returned - started) / (n - 1);
        if (fastest_byte_ns_ < 0 || per_byte < fastest_byte_ns_) fastest_byte_ns_ = per_byte;
        report_.usb_limited = p < settings_.usb_byte_ns && fastest_byte_ns_ > (settings_.usb_byte_ns + p) / 2;
    }
    const double u = report_.usb_limited ? settings_.usb_byte_ns : 0.0;
    const double threshold = p / 2;
    const double arrival = std::max(issued, usb_next_);
    double out = arrival;
    if (queue_end_ >= 0) {
        out = std::max(queue_end_, arrival);
        const double pause = out - queue_end_;
        if (pause > threshold) {
            ++report_.gaps;
            report_.gap_ns += pause;
        }
    } else {
        report_.first_ns = out;
    }
    double last = out + (n - 1) * p;
    if (p < u && count > 1) {
        // From byte i0 on, each waits for its arrival.
        const double lead = out - arrival;
        const double i0 = std::floor(lead / (u - p)) + 1;
        if (i0 <= n - 1) {
            const double first_pause = i0 * (u - p) - lead;
            if (first_pause > threshold) ++report_.gaps;
            if (u - p > threshold) report_.gaps += static_cast<uint64_t>(n - 1 - i0);
            report_.gap_ns += first_pause + (n - 1 - i0) * (u - p);
            last = arrival + (n - 1) * u;
        }
    }
    queue_end_ = last + p;
    usb_next_ = arrival + n * u;
    report_.end_ns = queue_end_;
    report_.samples += count;
    ++report_.writes;
}
