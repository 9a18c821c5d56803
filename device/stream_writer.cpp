#include "device/stream_writer.h"
#include "device/ftd2xx_module.h"

#include <algorithm>
#include <cmath>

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
    for (size_t i = 0; i < buffers_.size(); ++i)
        free_.push_back(i);
    thread_ = std::thread([this] { run(); });
}

StreamWriter::~StreamWriter() {
    cancel();
    thread_.join();
}

uint8_t* StreamWriter::acquire() {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [this] { return !free_.empty() || cancelled_ || ended_; });
    if (cancelled_ || ended_) return nullptr;
    acquired_ = free_.back();
    free_.pop_back();
    return buffers_[acquired_].data();
}

void StreamWriter::submit(size_t count) {
    std::lock_guard<std::mutex> lock(m_);
    if (acquired_ == SIZE_MAX) return;
    if (count == 0 || cancelled_) {
        free_.push_back(acquired_);
    } else {
        lengths_[acquired_] = std::min(count, chunk_size_);
        queued_.push_back(acquired_);
    }
    acquired_ = SIZE_MAX;
    changed_.notify_all();
}

void StreamWriter::close() {
    std::lock_guard<std::mutex> lock(m_);
    closed_ = true;
    changed_.notify_all();
}

void StreamWriter::cancel() {
    std::lock_guard<std::mutex> lock(m_);
    cancelled_ = true;
    for (size_t i : queued_)
        free_.push_back(i);
    queued_.clear();
    changed_.notify_all();
}

bool StreamWriter::wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_);
    return changed_.wait_until(lock, deadline, [this] { return ended_; });
}

StreamReport StreamWriter::report() const {
    std::lock_guard<std::mutex> lock(m_);
    return report_;
}

void StreamWriter::run() {
    uint64_t number = 0;
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(m_);
            changed_.wait(lock, [this] { return !queued_.empty() || cancelled_ || closed_; });
            if (queued_.empty()) break; // closed and written, or cancelled
            index = queued_.front();
            queued_.pop_front();
        }
        if (before_write) before_write(number);
        ++number;
        const size_t count = lengths_[index];
        uint32_t written = 0;
        const double issued = stream_clock_ns();
        const FT_STATUS status =
            d2xx.ft_Write(handle_, buffers_[index].data(), static_cast<uint32_t>(count), &written);
        std::lock_guard<std::mutex> lock(m_);
        free_.push_back(index);
        if (status != FT_OK) {
            report_.status = status;
            cancelled_ = true;
            for (size_t i : queued_)
                free_.push_back(i);
            queued_.clear();
        } else {
            account(issued, stream_clock_ns(), count);
            if (settings_.stop_at_gap && report_.gaps > 0) {
                cancelled_ = true;
                for (size_t i : queued_)
                    free_.push_back(i);
                queued_.clear();
            }
        }
        changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_);
    ended_ = true;
    changed_.notify_all();
}

// The chip's output as the model follows it: a write's bytes reach the chip
// from the moment it is issued (no faster than USB feeds them, once the chip
// shows that limit) and go out one period each right after the bytes before
// them; a byte that is not there in time leaves the previous one on the pins
// longer (a gap).
void StreamWriter::account(double issued, double returned, size_t count) {
    const double p = settings_.period_ns, n = static_cast<double>(count);
    // A write returns no sooner than its last byte reached the chip: one that
    // never took less than the USB time per byte is fed at the USB limit.
    if (count > 1) {
        const double per_byte = (returned - issued) / (n - 1);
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
