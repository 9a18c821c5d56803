// Waveforms of any length read as a stream: text or a value change dump,
// turned into samples a piece at a time, so memory stays bounded whatever the
// file's length. The same samples as the whole-file readers, without their
// 2000-sample limit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Fills up to `size` bytes of `buffer`: the count, 0 at the end, -1 when the
// source cannot be read.
using ByteReader = std::function<long long(char* buffer, size_t size)>;

enum class StreamStatus { reading, ended, failed };

class SampleStream {
  public:
    virtual ~SampleStream() = default;
    // Up to `size` samples into `out`; fewer only at the end or on a failure.
    virtual size_t read(uint8_t* out, size_t size) = 0;
    StreamStatus status() const { return status_; }
    // The line (from 1) where the file stopped being readable.
    uint64_t failed_line() const { return failed_line_; }
    // Bytes of the file turned into samples so far, for an estimate of its sample count.
    uint64_t bytes_read() const { return bytes_read_; }

  protected:
    void fail(uint64_t line) {
        status_ = StreamStatus::failed;
        failed_line_ = line;
    }
    StreamStatus status_ = StreamStatus::reading;
    uint64_t failed_line_ = 0;
    uint64_t bytes_read_ = 0;
};

// One value per line, as the sample file reader reads it; a line that yields
// no number repeats the value before it.
std::unique_ptr<SampleStream> open_text_stream(ByteReader reader);
// A dump sampled at the achieved frequency, as read_vcd samples it.
std::unique_ptr<SampleStream> open_vcd_stream(ByteReader reader, double achieved_frequency);

// A ByteReader over bytes in memory (tests, generated waveforms).
ByteReader memory_reader(const char* data, size_t size);

// Copies of a waveform back to back, with nothing between them: the file is
// read again for each copy, unless its first copy fitted in `memory_limit`
// bytes, which are then played again.
class WaveformCopies {
  public:
    // A fresh stream of the waveform; null when the file cannot be opened.
    using Opener = std::function<std::unique_ptr<SampleStream>()>;
    // copies 0: endless.
    WaveformCopies(Opener open, uint64_t copies, size_t memory_limit = size_t{1} << 20);

    bool opened() const { return stream_ != nullptr || !kept_.empty(); }
    size_t read(uint8_t* out, size_t size);
    StreamStatus status() const { return status_; }
    uint64_t failed_line() const { return failed_line_; }
    // Samples of one copy, once the first copy has been read whole (else 0).
    uint64_t copy_length() const { return copy_length_; }
    uint64_t samples_read() const { return samples_read_; }
    // Bytes of the current stream read so far (0 once the copy is kept in memory).
    uint64_t bytes_read() const { return stream_ ? stream_->bytes_read() : 0; }

  private:
    bool next_copy();
    Opener open_;
    uint64_t copies_, copy_ = 0;
    size_t memory_limit_;
    std::unique_ptr<SampleStream> stream_;
    std::vector<uint8_t> kept_;
    bool keeping_ = true, from_memory_ = false;
    size_t memory_at_ = 0;
    uint64_t copy_length_ = 0, in_copy_ = 0, samples_read_ = 0, failed_line_ = 0;
    StreamStatus status_ = StreamStatus::reading;
};
