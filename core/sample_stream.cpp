/*
 * Turns a byte source into samples a piece at a time. Input buffers a ByteReader's bytes and
 * counts lines and bytes. TextStream takes one number per line through LineNumber. VcdStream reads
 * the dump's header, then reads value changes one time stamp at a time, records each change of the
 * channel byte as a Step, and emits samples at the achieved frequency only once a later stamp
 * shows that their values are settled. WaveformCopies opens streams through an Opener and plays
 * copies back to back, replaying the first copy from memory when it fits and otherwise reopening
 * for each copy; stream failure and its line pass up to it.
 */
#include "sample_stream.h"
#include "line_number.h"
#include "vcd_syntax.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Each refill asks the reader for up to 64 KiB.
constexpr size_t input_buffer = 1 << 16;

// The file's bytes through a buffer, with the line they are on.
class Input {
  public:
    // bytes_read is the owning stream's counter; base-class members are constructed before in_, so
    // the reference is already valid.
    explicit Input(ByteReader reader, uint64_t& bytes_read)
        : reader_(std::move(reader)), bytes_(bytes_read) {}
    enum : int { end = -1, failure = -2 };
    int get() {
        // Negative results cannot collide with a byte, because bytes are returned as 0..255.
        if (at_ == got_ && !refill()) return failed_ ? failure : end;
        const char c = buffer_[at_++];
        ++bytes_;
        // A byte after the n-th LF is on line n + 1.
        if (c == '\n') ++line_;
        return static_cast<unsigned char>(c);
    }
    uint64_t line() const { return line_; }

  private:
    bool refill() {
        // After an end or a failure the reader is never called again.
        if (ended_ || failed_) return false;
        const long long n = reader_(buffer_.data(), buffer_.size());
        // A negative count both fails and ends the input; zero only ends it.
        if (n < 0) failed_ = true;
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        got_ = static_cast<size_t>(n);
        at_ = 0;
        return true;
    }
    ByteReader reader_;
    uint64_t& bytes_;
    std::vector<char> buffer_ = std::vector<char>(input_buffer);
    size_t at_ = 0, got_ = 0;
    bool ended_ = false, failed_ = false;
    uint64_t line_ = 1;
};

class TextStream : public SampleStream {
  public:
    explicit TextStream(ByteReader reader) : in_(std::move(reader), bytes_read_) {}

    size_t read(uint8_t* out, size_t size) override {
        size_t n = 0;
        // Stops when out is full or once a failure or the end changes the status.
        while (n < size && status_ == StreamStatus::reading) {
            const int c = in_.get();
            if (c == Input::failure) {
                fail(in_.line());
            } else if (c == Input::end) {
                // A last line without a line end still counts.
                if (line_open_) out[n++] = end_line();
                status_ = StreamStatus::ended;
            } else if (c == '\n') {
                out[n++] = end_line();
            } else {
                line_open_ = true;
                number_.feed(static_cast<char>(c));
            }
        }
        return n;
    }

  private:
    // A line that yields no number repeats the previous value; before any number, that value is 0.
    uint8_t end_line() {
        if (number_.has_number()) current_ = number_.value();
        number_ = LineNumber{};
        line_open_ = false;
        return current_;
    }
    Input in_;
    LineNumber number_;
    uint8_t current_ = 0;
    bool line_open_ = false;
};

// ---- value change dumps ----

constexpr size_t max_token = vcd_max_var_width + 16;

// The byte holds from time until the next Step's time; close_step adds a Step only for a changed
// byte.
struct Step {
    uint64_t time;
    uint8_t value;
};

class VcdStream : public SampleStream {
  public:
    VcdStream(ByteReader reader, double frequency) : in_(std::move(reader), bytes_read_), f_(frequency) {}

    size_t read(uint8_t* out, size_t size) override {
        if (!header_read_) {
            header_read_ = true;
            if (!(f_ > 0.0) || !std::isfinite(f_)) fail(1);
            if (status_ == StreamStatus::reading && !read_header()) return 0;
        }
        size_t n = 0;
        while (status_ == StreamStatus::reading) {
            n += emit(out + n, size - n);
            if (n == size || status_ != StreamStatus::reading) break;
            // With the last stamp processed, emit has already written everything up to the count,
            // so the stream has ended.
            if (final_) {
                status_ = StreamStatus::ended;
                break;
            }
            // Reads up to the next stamp so that more samples become settled.
            next_stamp();
        }
        return n;
    }

  private:
    // The next token and the line it starts on; false at the end (or failure).
    bool token(std::string& t) {
        t.clear();
        int c;
        do
            c = in_.get();
        while (c >= 0 && is_vcd_blank(c));
        // Holds the line of the token's first character, which fail_here reports.
        token_line_ = in_.line();
        while (c >= 0 && !is_vcd_blank(c)) {
            // A token longer than max_token fails at its own line.
            if (t.size() == max_token) return fail_here();
            t += static_cast<char>(c);
            c = in_.get();
        }
        if (c == Input::failure) return fail(in_.line()), false;
        return !t.empty();
    }
    bool fail_here() {
        fail(token_line_);
        return false;
    }

    // Tokens up to $end: kept when `keep`, else only skipped.
    bool until_end(std::vector<std::string>* keep) {
        std::string t;
        while (token(t)) {
            // "$end" counts only as a separate token.
            if (t == "$end") return true;
            if (keep) keep->push_back(t);
        }
        // Reaching the end before "$end" fails, unless a failure is already recorded.
        if (status_ == StreamStatus::reading) fail(in_.line());
        return false;
    }

    bool read_header() {
        std::string t;
        while (token(t)) {
            if (t.front() != '$') return fail_here();
            const uint64_t line = token_line_;
            std::vector<std::string> body;
            // Only the bodies of $timescale and $var are needed; other sections are skipped.
            const bool keep = t == "$timescale" || t == "$var";
            if (!until_end(keep ? &body : nullptr)) return false;
            if (t == "$enddefinitions") return choose_channels();
            // The views point into body, which outlives their use here.
            const std::vector<std::string_view> views(body.begin(), body.end());
            if (t == "$timescale") {
                std::optional<double> unit = parse_vcd_timescale(views);
                if (!unit) return fail(line), false;
                ns_per_unit_ = *unit;
            } else if (t == "$var") {
                if (!signals_.declare(views)) return fail(line), false;
            }
        }
        if (status_ == StreamStatus::reading) fail(in_.line()); // no $enddefinitions
        return false;
    }

    // A failure is reported at the line of the token last read, the closing "$end".
    bool choose_channels() { return signals_.choose_channels() || fail_here(); }

    void close_step(uint64_t time) {
        const uint8_t byte = signals_.channel_byte();
        if (steps_.empty() || steps_.back().value != byte) steps_.push_back({time, byte});
    }
    int64_t count_until(uint64_t time) const {
        // Rounds to the nearest count: 10000 dump units at 1 ns each and 1 MHz give 10000 * 1 *
        // 1e6 / 1e9 = 10 samples.
        return std::llround(static_cast<double>(time - first_) * ns_per_unit_ * f_ / 1e9);
    }
    uint64_t time_of(int64_t i) const { return first_ + vcd_sample_offset(i, f_, ns_per_unit_); }

    // The samples whose values are known: before the last time stamp, or all
    // up to the count once the dump has ended.
    size_t emit(uint8_t* out, size_t size) {
        size_t n = 0;
        while (n < size && next_ < ready_count_) {
            const uint64_t at = time_of(next_);
            // Before the final stamp, a sample at or after last_ is not yet settled, because
            // changes at last_ are still to be read.
            if (!final_ && at >= last_) break;
            // After this, front() is the step holding at `at`, so earlier steps are freed as they
            // are passed.
            while (steps_.size() > 1 && steps_[1].time <= at)
                steps_.pop_front();
            out[n++] = steps_.front().value;
            ++next_;
        }
        return n;
    }

    // Reads value changes up to the next later time stamp, or to the end.
    void next_stamp() {
        std::string t;
        while (token(t)) {
            const char c = t.front();
            if (c == '#') {
                uint64_t time = 0;
                if (!parse_vcd_unsigned(std::string_view(t).substr(1), time)) return void(fail_here());
                // The first stamp sets the time origin; changes read before it belong to the first
                // step.
                if (!timed_) {
                    first_ = last_ = time;
                    timed_ = true;
                    continue;
                }
                // A stamp earlier than the last one fails; an equal one is ignored.
                if (time < last_) return void(fail_here());
                if (time == last_) continue;
                // Records the byte built up since the previous stamp at that stamp, then returns
                // so that read can emit the newly settled samples.
                close_step(last_);
                last_ = time;
                ready_count_ = count_until(last_);
                return;
            } else if (c == '$') {
                if (t == "$comment") {
                    if (!until_end(nullptr)) return;
                } else if (!is_vcd_dump_command(t)) {
                    return void(fail_here());
                }
            } else if (c == 'b' || c == 'B') {
                std::string id;
                const uint64_t line = token_line_;
                // The identifier is the next token; a failure is reported at the line of the value
                // token, and "b" alone fails.
                if (t.size() < 2 || !token(id) || !signals_.set_vector(t, id)) return void(fail(line));
                any_value_ = true;
            } else if (c == 'r' || c == 'R' || c == 's' || c == 'S') {
                std::string id;
                const uint64_t line = token_line_;
                // The identifier must be declared, but the value is not stored.
                if (!token(id) || signals_.signal(id) < 0) return void(fail(line));
            } else {
                if (!signals_.set_scalar(t)) return void(fail_here());
                any_value_ = true;
            }
        }
        // A failure inside token() stops reading here.
        if (status_ != StreamStatus::reading) return;
        // The end of the dump: the count runs from the first to the last time stamp.
        final_ = true;
        // No value at all is no waveform, as the whole-file reader says.
        if (!timed_ && !any_value_) return void(fail(in_.line()));
        close_step(last_);
        ready_count_ = count_until(last_);
        // A zero-length span, such as a lone stamp, still gives one sample when any value was
        // seen.
        if (ready_count_ == 0) {
            if (!any_value_) return void(fail(in_.line()));
            ready_count_ = 1;
        }
    }

    Input in_;
    double f_;
    bool header_read_ = false;
    uint64_t token_line_ = 1;
    double ns_per_unit_ = 1.0;
    VcdSignals signals_;
    std::deque<Step> steps_;
    bool timed_ = false, any_value_ = false, final_ = false;
    uint64_t first_ = 0, last_ = 0;
    // ready_count_ counts the samples whose values are known; next_ is the index of the next
    // sample to emit.
    int64_t ready_count_ = 0, next_ = 0;
};

} // namespace

std::unique_ptr<SampleStream> open_text_stream(ByteReader reader) {
    return std::make_unique<TextStream>(std::move(reader));
}

std::unique_ptr<SampleStream> open_vcd_stream(ByteReader reader, double achieved_frequency) {
    return std::make_unique<VcdStream>(std::move(reader), achieved_frequency);
}

ByteReader memory_reader(const char* data, size_t size) {
    size_t at = 0;
    // at is captured by value and changes on each call: 10 bytes read 4 at a time give 4, 4, 2,
    // then 0, which Input takes as the end.
    return [data, size, at](char* buffer, size_t room) mutable -> long long {
        const size_t n = std::min(room, size - at);
        std::memcpy(buffer, data + at, n);
        at += n;
        return static_cast<long long>(n);
    };
}

WaveformCopies::WaveformCopies(Opener open, uint64_t copies, size_t memory_limit)
    : open_(std::move(open)), copies_(copies), memory_limit_(memory_limit), stream_(open_()) {
    // The first stream is opened at construction, so a file that cannot be opened shows up before
    // any read.
    if (!stream_) status_ = StreamStatus::failed;
}

bool WaveformCopies::next_copy() {
    ++copy_;
    // copy_ counts finished copies: with copies_ equal to 3, the call after the third copy returns
    // false.
    if (copies_ != 0 && copy_ >= copies_) return false;
    // in_copy_ still holds the count of the copy just finished; an empty copy would otherwise
    // repeat forever.
    if (in_copy_ == 0) return false; // an empty waveform has no copies to play
    if (from_memory_) {
        memory_at_ = 0;
        return true;
    }
    stream_ = open_();
    if (!stream_) {
        status_ = StreamStatus::failed;
        return false;
    }
    return true;
}

size_t WaveformCopies::read(uint8_t* out, size_t size) {
    size_t n = 0;
    while (n < size && status_ == StreamStatus::reading) {
        size_t got = 0;
        if (from_memory_) {
            got = std::min(size - n, kept_.size() - memory_at_);
            std::memcpy(out + n, kept_.data() + memory_at_, got);
            memory_at_ += got;
        } else {
            got = stream_->read(out + n, size - n);
            if (keeping_) {
                // The limit counts samples, one byte each; once the first copy outgrows it, the
                // kept part is freed and every copy is read from the file.
                if (kept_.size() + got <= memory_limit_)
                    kept_.insert(kept_.end(), out + n, out + n + got);
                else {
                    keeping_ = false;
                    kept_ = {};
                }
            }
        }
        n += got;
        in_copy_ += got;
        samples_read_ += got;
        const bool copy_ended =
            from_memory_ ? memory_at_ == kept_.size() : stream_->status() != StreamStatus::reading;
        if (!copy_ended) continue;
        if (!from_memory_ && stream_->status() == StreamStatus::failed) {
            status_ = StreamStatus::failed;
            failed_line_ = stream_->failed_line();
            break;
        }
        // Only the first copy sets the length; if all of it was kept, later copies are replayed
        // from memory and the stream is released.
        if (copy_ == 0) {
            copy_length_ = in_copy_;
            if (keeping_) {
                from_memory_ = true;
                stream_.reset();
            }
        }
        if (!next_copy()) {
            if (status_ == StreamStatus::reading) status_ = StreamStatus::ended;
            break;
        }
        // Reset only after next_copy has checked it, so the count starts again for the new copy.
        in_copy_ = 0;
    }
    return n;
}
