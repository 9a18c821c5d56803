// Continuous output of a long waveform: a writer thread hands chunks to the
// chip through the D2XX table while the caller fills the next ones, and
// follows the chip's output in a model to find the pauses (gaps) in it.
#pragma once
#include "device/d2xx.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What the model needs to know of the chip, and what a gap does.
struct StreamSettings {
    double period_ns = 0; // one sample on the pins at the achieved frequency
    // USB full speed feeds an FT232R about one byte per microsecond. The model
    // holds the output to it once the writes' durations show the chip fed no
    // faster (a chip without the limit returns from a write sooner).
    double usb_byte_ns = 1000.0;
    bool stop_at_gap = false; // the first gap ends the stream as a cancel does
    // The handle takes overlapped writes (FT_W32_WriteFile): several stay in
    // the driver, so a writer thread kept from running for a while leaves the
    // chip fed. Otherwise each write is an FT_Write.
    bool overlapped = false;
};

// Samples on the pins and the pauses between them, as the model sees them.
struct StreamReport {
    uint64_t samples = 0; // accepted by the chip
    uint64_t writes = 0;
    uint64_t gaps = 0;        // samples held longer than one period and a half
    double gap_ns = 0;        // the pauses' total length
    double first_ns = -1;     // when the first sample went out (steady clock, ns)
    double end_ns = -1;       // when the last sample's period ends
    FT_STATUS status = FT_OK; // the first failed write
    bool usb_limited = false; // the writes' durations showed the USB feed limit
};

// The chunk length that keeps about `seconds` of output in each write.
size_t stream_chunk_size(double achieved_frequency, double seconds = 0.01);

class StreamWriter {
  public:
    StreamWriter(FT_HANDLE handle, StreamSettings settings, size_t chunk_size, size_t chunks = 8);
    ~StreamWriter(); // cancels and joins
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // The caller's side: a free chunk of chunk_size() bytes to fill, waiting
    // for one when all are queued; nullptr once the writer has stopped.
    uint8_t* acquire();
    void submit(size_t count); // the acquired chunk's first count bytes
    void close();              // no more chunks: the writer ends after the last
    void cancel();             // queued chunks are dropped; the write in progress finishes
    // Waits until the writer ended, at most until the deadline; true when it has.
    bool wait_until(std::chrono::steady_clock::time_point deadline);
    size_t chunk_size() const { return chunk_size_; }

    StreamReport report() const;

    // Called on the writer thread before each write with its number (from 0);
    // tests inject delays with it.
    std::function<void(uint64_t)> before_write;

  private:
    enum Flag : uint32_t { closed = 1, cancelled = 2, ended = 4 };
    bool chunk_ready(uint32_t n) const;
    void run();
    void run_blocking();
    void run_overlapped();
    // After a write ended: the model, the report, the freed buffer.
    // seen_ending: returned_ns is when it ended, not a time after that.
    void finish_write(uint32_t n, double issued_ns, double returned_ns, bool seen_ending, FT_STATUS status);
    void account(double issued_ns, double returned_ns, bool seen_ending, size_t count);
    void raise(uint32_t flag);
    void signal();
    template <class Ready> void await(Ready ready);

    FT_HANDLE handle_;
    StreamSettings settings_;
    size_t chunk_size_;
    std::vector<std::vector<uint8_t>> buffers_; // chunk n in buffers_[n % size]
    std::vector<size_t> lengths_;
    bool acquired_ = false;
    // The two threads meet on counters, not on a lock: a writer that slept on
    // a lock the reader held could wake too late to keep the chip fed.
    std::atomic<uint32_t> submitted_{0}; // chunks handed to the writer
    std::atomic<uint32_t> written_{0};   // chunks the writer is done with
    std::atomic<uint32_t> flags_{0};
    std::atomic<uint32_t> events_{0};   // bumped at every change
    std::atomic<uint32_t> sleepers_{0}; // threads asleep until events_ changes
    std::mutex park_m_;                 // only for falling asleep and waking up
    std::condition_variable park_;
    mutable std::mutex m_; // the report, and the end for timed waits
    std::condition_variable ended_;
    StreamReport report_;
    double queue_end_ = -1, usb_next_ = -1; // ns, the model's chip
    double fastest_byte_ns_ = -1;           // the shortest write per byte so far
    double previous_end_ = -1;              // when the previous write ended, if seen; else -1
    std::thread thread_;
};

// Now on the steady clock, in ns: the time base of StreamReport.
double stream_clock_ns();
