#include "sample_stream.h"
#include "line_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t input_buffer = 1 << 16;

// The file's bytes through a buffer, with the line they are on.
class Input {
  public:
    explicit Input(ByteReader reader, uint64_t& bytes_read)
        : reader_(std::move(reader)), bytes_(bytes_read) {}
    enum : int { end = -1, failure = -2 };
    int get() {
        if (at_ == got_ && !refill()) return failed_ ? failure : end;
        const char c = buffer_[at_++];
        ++bytes_;
        if (c == '\n') ++line_;
        return static_cast<unsigned char>(c);
    }
    uint64_t line() const { return line_; }

  private:
    bool refill() {
        if (ended_ || failed_) return false;
        const long long n = reader_(buffer_.data(), buffer_.size());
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

constexpr int channels = 8;
constexpr int max_var_width = 1 << 20;
constexpr size_t max_token = max_var_width + 16;

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool parse_unsigned(std::string_view text, uint64_t& value) {
    if (text.empty()) return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::optional<double> parse_timescale(const std::string& text) {
    size_t digits = text.find_first_not_of("0123456789");
    if (digits == std::string::npos) return std::nullopt;
    const std::string magnitude = text.substr(0, digits), unit = text.substr(digits);
    double m = 0;
    if (magnitude == "1")
        m = 1;
    else if (magnitude == "10")
        m = 10;
    else if (magnitude == "100")
        m = 100;
    else
        return std::nullopt;
    if (unit == "s") return m * 1e9;
    if (unit == "ms") return m * 1e6;
    if (unit == "us") return m * 1e3;
    if (unit == "ns") return m;
    if (unit == "ps") return m * 1e-3;
    if (unit == "fs") return m * 1e-6;
    return std::nullopt;
}

int level(char c) {
    switch (c) {
    case '1':
    case 'h':
    case 'H':
        return 1;
    case '0':
    case 'x':
    case 'X':
    case 'z':
    case 'Z':
    case 'u':
    case 'U':
    case 'w':
    case 'W':
    case 'l':
    case 'L':
    case '-':
        return 0;
    default:
        return -1;
    }
}

struct Var {
    std::string name;
    int signal;
    int width;
    bool real;
};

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
            if (final_) {
                status_ = StreamStatus::ended;
                break;
            }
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
        while (c >= 0 && is_blank(c));
        token_line_ = in_.line();
        while (c >= 0 && !is_blank(c)) {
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
            if (t == "$end") return true;
            if (keep) keep->push_back(t);
        }
        if (status_ == StreamStatus::reading) fail(in_.line());
        return false;
    }

    bool read_header() {
        std::string t;
        while (token(t)) {
            if (t.front() != '$') return fail_here();
            const uint64_t line = token_line_;
            std::vector<std::string> body;
            const bool keep = t == "$timescale" || t == "$var";
            if (!until_end(keep ? &body : nullptr)) return false;
            if (t == "$enddefinitions") return choose_channels();
            if (t == "$timescale") {
                std::string text;
                for (const std::string& b : body)
                    text += b;
                std::optional<double> unit = parse_timescale(text);
                if (!unit) return fail(line), false;
                ns_per_unit_ = *unit;
            } else if (t == "$var") {
                uint64_t width = 0;
                if (body.size() < 4 || !parse_unsigned(body[1], width) || width == 0 || width > max_var_width)
                    return fail(line), false;
                auto [it, added] = signal_of_id_.emplace(body[2], static_cast<int>(signal_of_id_.size()));
                vars_.push_back({body[3], it->second, static_cast<int>(width),
                                 body[0] == "real" || body[0] == "realtime"});
            }
        }
        if (status_ == StreamStatus::reading) fail(in_.line()); // no $enddefinitions
        return false;
    }

    // The channels by wire name, else the first 8-bit bus, else the first eight wires.
    bool choose_channels() {
        for (int& c : channel_signal_)
            c = -1;
        bool by_name = false;
        for (const Var& v : vars_) {
            if (v.real || v.width != 1 || v.name.size() != 2 || (v.name[0] != 'D' && v.name[0] != 'd') ||
                v.name[1] < '0' || v.name[1] > '7')
                continue;
            int k = v.name[1] - '0';
            if (channel_signal_[k] < 0) channel_signal_[k] = v.signal;
            by_name = true;
        }
        if (!by_name)
            for (const Var& v : vars_)
                if (!v.real && v.width == channels) {
                    bus_signal_ = v.signal;
                    break;
                }
        if (!by_name && bus_signal_ < 0) {
            int k = 0;
            for (const Var& v : vars_)
                if (!v.real && v.width == 1 && k < channels) channel_signal_[k++] = v.signal;
            if (k == 0) return fail_here();
        }
        values_.assign(signal_of_id_.size(), 0);
        vars_.clear();
        return true;
    }

    uint8_t channel_byte() const {
        if (bus_signal_ >= 0) return values_[static_cast<size_t>(bus_signal_)];
        uint8_t byte = 0;
        for (int k = 0; k < channels; ++k)
            if (channel_signal_[k] >= 0 && (values_[static_cast<size_t>(channel_signal_[k])] & 1))
                byte = static_cast<uint8_t>(byte | (1u << k));
        return byte;
    }
    int signal(const std::string& id) const {
        auto it = signal_of_id_.find(id);
        return it == signal_of_id_.end() ? -1 : it->second;
    }
    void close_step(uint64_t time) {
        const uint8_t byte = channel_byte();
        if (steps_.empty() || steps_.back().value != byte) steps_.push_back({time, byte});
    }
    int64_t count_until(uint64_t time) const {
        return std::llround(static_cast<double>(time - first_) * ns_per_unit_ * f_ / 1e9);
    }
    uint64_t time_of(int64_t i) const {
        if (ns_per_unit_ >= 1.0)
            return first_ + static_cast<uint64_t>(std::llround(static_cast<double>(i) * 1e9 / f_)) /
                                static_cast<uint64_t>(ns_per_unit_);
        return first_ + static_cast<uint64_t>(std::llround(static_cast<double>(i) * 1e9 / f_ / ns_per_unit_));
    }

    // The samples whose values are known: before the last time stamp, or all
    // up to the count once the dump has ended.
    size_t emit(uint8_t* out, size_t size) {
        size_t n = 0;
        while (n < size && next_ < ready_count_) {
            const uint64_t at = time_of(next_);
            if (!final_ && at >= last_) break;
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
                if (!parse_unsigned(std::string_view(t).substr(1), time)) return void(fail_here());
                if (!timed_) {
                    first_ = last_ = time;
                    timed_ = true;
                    continue;
                }
                if (time < last_) return void(fail_here());
                if (time == last_) continue;
                close_step(last_);
                last_ = time;
                ready_count_ = count_until(last_);
                return;
            } else if (c == '$') {
                if (t == "$comment") {
                    if (!until_end(nullptr)) return;
                } else if (t != "$dumpvars" && t != "$dumpon" && t != "$dumpoff" && t != "$dumpall" &&
                           t != "$end") {
                    return void(fail_here());
                }
            } else if (c == 'b' || c == 'B') {
                std::string id;
                const uint64_t line = token_line_;
                if (t.size() < 2 || !token(id) || signal(id) < 0) return void(fail(line));
                uint8_t v = 0;
                for (size_t i = 1; i < t.size(); ++i) {
                    int l = level(t[i]);
                    if (l < 0) return void(fail(line));
                    v = static_cast<uint8_t>((v << 1) | l);
                }
                values_[static_cast<size_t>(signal(id))] = v;
                any_value_ = true;
            } else if (c == 'r' || c == 'R' || c == 's' || c == 'S') {
                std::string id;
                const uint64_t line = token_line_;
                if (!token(id) || signal(id) < 0) return void(fail(line));
            } else {
                int l = level(c);
                int s = signal(t.substr(1));
                if (l < 0 || s < 0) return void(fail_here());
                values_[static_cast<size_t>(s)] = static_cast<uint8_t>(l);
                any_value_ = true;
            }
        }
        if (status_ != StreamStatus::reading) return;
        // The end of the dump: the count runs from the first to the last time stamp.
        final_ = true;
        if (!timed_ && !any_value_) return;
        close_step(last_);
        ready_count_ = count_until(last_);
        if (ready_count_ == 0 && any_value_) ready_count_ = 1;
    }

    Input in_;
    double f_;
    bool header_read_ = false;
    uint64_t token_line_ = 1;
    double ns_per_unit_ = 1.0;
    std::vector<Var> vars_;
    std::unordered_map<std::string, int> signal_of_id_;
    int channel_signal_[channels] = {};
    int bus_signal_ = -1;
    std::vector<uint8_t> values_;
    std::deque<Step> steps_;
    bool timed_ = false, any_value_ = false, final_ = false;
    uint64_t first_ = 0, last_ = 0;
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
    return [data, size, at](char* buffer, size_t room) mutable -> long long {
        const size_t n = std::min(room, size - at);
        std::memcpy(buffer, data + at, n);
        at += n;
        return static_cast<long long>(n);
    };
}

WaveformCopies::WaveformCopies(Opener open, uint64_t copies, size_t memory_limit)
    : open_(std::move(open)), copies_(copies), memory_limit_(memory_limit), stream_(open_()) {
    if (!stream_) status_ = StreamStatus::failed;
}

bool WaveformCopies::next_copy() {
    ++copy_;
    if (copies_ != 0 && copy_ >= copies_) return false;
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
        in_copy_ = 0;
    }
    return n;
}
