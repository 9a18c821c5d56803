/*
 * Streams a waveform file to the chip at the accepted sample rate, either a given number of times
 * or without end. Player::run sets up WaveformCopies with an opener that reopens the file for each
 * copy. It prints the rates and reads a first chunk before touching the device. It then opens the
 * chip, sets its baud rate and optional idle byte, and hands over to stream. stream feeds chunks
 * to a StreamWriter until the source ends, Ctrl+C arrives, a strict run meets a gap, or a write
 * fails. It then waits for the writer while refreshing a progress line, and prints a summary and
 * the exit code.
 */
#include "cli/play.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/platform.h"
#include "cli/texts.h"
#include "core/messages.h"
#include "core/rate.h"
#include "core/sample_stream.h"
#include "core/text_format.h"
#include "core/vcd.h"
#include "device/device_select.h"
#include "device/ftd2xx_module.h"
#include "device/stream_writer.h"

#include <cstring>
#include <thread>

namespace {

// Above this the chip's USB feed (about 1 MB/s) cannot keep up for long.
constexpr double usb_near_limit_hz = 900000.0;
constexpr auto progress_interval = std::chrono::milliseconds(250);

// The byte is written from the state's Value field, and the driver status is left in s.ftStatus.
bool write_byte(GeneratorState& s, uint8_t value) {
    uint32_t written = 0;
    s.Value = value;
    s.ftStatus = d2xx.ft_Write(s.ftHandle, &s.Value, 1, &written);
    return s.ftStatus == FT_OK;
}

std::string seconds_text(double seconds) {
    return text_format("%.1f s", seconds);
}

class Player {
  public:
    // f_ is the rate held in the state, read once at construction.
    Player(const Arguments& a, GeneratorState& s) : a_(a), s_(s), f_(s.predkosc_transmisji_ustawiona) {}

    int run() {
        const std::string path = a_.files[0];
        const bool vcd = is_vcd_name(path);
        const double f = f_;
        // The opener captures copies of the path, the file kind and the rate, so each call starts
        // a fresh stream; only the VCD reader takes the rate.
        WaveformCopies::Opener open = [path, vcd, f]() -> std::unique_ptr<SampleStream> {
            ByteReader reader = open_file_reader(path);
            if (!reader) return nullptr;
            return vcd ? open_vcd_stream(std::move(reader), f) : open_text_stream(std::move(reader));
        };
        // copies_ of 0 stands for endless play with a_.loop; otherwise it is the repeat count.
        copies_ = a_.loop ? 0 : static_cast<uint64_t>(a_.repeat);
        source_ = std::make_unique<WaveformCopies>(open, copies_);
        if (!source_->opened()) {
            print_err(msg_file_open_error);
            return exit_file;
        }
        // An unknown size counts as 0, which turns off the progress estimate that scales by file
        // size.
        file_size_ = file_size(path).value_or(0);

        RateTexts t = derive_rates(s_);
        print_out(t.range_label + ": " + t.frequency);
        print_out(std::string(label_baud_rate) + " " + std::to_string(s_.predkosc_transmisji_baud));
        print_out(std::string(label_achieved) + " " + t.achieved);
        if (f_ > usb_near_limit_hz) print_err(msg_usb_limit);

        // The first chunk before the chip is touched: a file that is empty or
        // unreadable from its start leaves the pins alone.
        chunk_ = stream_chunk_size(f_);
        std::vector<uint8_t> first(chunk_);
        const size_t got = source_->read(first.data(), chunk_);
        // A read failure is checked before the count, so only a clean read of zero samples counts
        // as an empty file.
        if (source_->status() == StreamStatus::failed) return read_failure();
        if (got == 0) {
            print_err(msg_empty_waveform);
            return exit_file;
        }

        // From here every return goes through device_end, so the stream device is closed and the
        // driver released on each path.
        if (int code = open_chosen_stream_device(a_, s_, overlapped_)) return device_end(code);
        s_.ftStatus = d2xx.ft_SetBaudRate(s_.ftHandle, s_.predkosc_transmisji_baud);
        if (s_.ftStatus != FT_OK) {
            print_err(msg_baud_rate_error);
            return device_end(exit_device);
        }
        if (a_.idle && !write_byte(s_, *a_.idle)) {
            print_err(msg_write_error);
            return device_end(exit_device);
        }

        // Ctrl+C is caught only from here on; before this point it ends the process in the usual
        // way.
        catch_interrupt();
        const int code = stream(first.data(), got);
        return device_end(code);
    }

  private:
    int device_end(int code) {
        close_stream_device(s_, overlapped_);
        return finish(s_, code);
    }

    int read_failure() {
        if (source_->failed_line() == 0) { // the file could not be opened again for a copy
            print_err(msg_file_open_error);
            return exit_file;
        }
        print_err(text_format(fmt_read_error_line, msg_file_read_error,
                              static_cast<unsigned long long>(source_->failed_line())));
        return exit_file;
    }

    int stream(const uint8_t* first, size_t first_count) {
        StreamSettings settings;
        // For example, at 1000000 Hz one sample lasts 1000 ns.
        settings.period_ns = 1e9 / f_;
        settings.stop_at_gap = a_.strict;
        settings.overlapped = overlapped_;
        StreamWriter writer(s_.ftHandle, settings, chunk_);
        enum class End { done, interrupted, gap, read_failed } end = End::done;

        auto stop_requested = [&] {
            if (interrupted())
                end = End::interrupted;
            else if (a_.strict && writer.report().gaps > 0)
                end = End::gap;
            return end != End::done;
        };

        // If no buffer is offered, the first chunk is dropped and the loop's own acquire ends the
        // run.
        if (uint8_t* buffer = writer.acquire()) {
            std::memcpy(buffer, first, first_count);
            writer.submit(first_count);
        }
        // A source that already ended within the first chunk skips the loop; a failure there was
        // handled in run.
        bool reading = source_->status() == StreamStatus::reading;
        while (reading) {
            show_progress(writer.report());
            if (stop_requested()) break;
            uint8_t* buffer = writer.acquire();
            if (!buffer) break; // the writer stopped: a failed write
            const size_t n = source_->read(buffer, writer.chunk_size());
            // Whatever was read, possibly nothing, is submitted before the status is checked, so
            // samples read before an end or failure still play.
            writer.submit(n);
            if (source_->status() == StreamStatus::failed) end = End::read_failed;
            reading = source_->status() == StreamStatus::reading;
        }
        // Only a clean end closes the writer; an interrupt, gap or read failure cancels it.
        if (end == End::done)
            writer.close();
        else
            writer.cancel();
        // The wait runs in 250 ms steps so the progress line keeps moving. While a clean end
        // drains, Ctrl+C or a strict gap can still cancel the writer, and stop_requested records
        // which one.
        while (!writer.wait_until(std::chrono::steady_clock::now() + progress_interval)) {
            show_progress(writer.report());
            if (end == End::done && stop_requested()) writer.cancel();
        }
        if (progress_shown()) end_progress();

        const StreamReport report = writer.report();
        // A gap reported only after the last check still fails a strict run.
        if (end == End::done && a_.strict && report.gaps > 0) end = End::gap;
        // A failed write takes precedence over every other ending, including a read failure or an
        // interrupt.
        if (report.status != FT_OK) {
            print_err(msg_write_error);
            return exit_device;
        }
        // The pins' rest level follows the last sample at once; then the
        // chip's buffer plays out before the program ends.
        if (a_.idle && !write_byte(s_, *a_.idle)) {
            print_err(msg_write_error);
            return exit_device;
        }
        // An end time of 0 skips the wait.
        if (report.end_ns > 0) sleep_for_output(report.end_ns);
        print_summary(report);

        switch (end) {
        case End::read_failed:
            return read_failure();
        case End::gap:
            print_err(msg_strict_gap);
            return exit_device;
        case End::interrupted:
            print_out(a_.idle ? text_format(fmt_interrupted_idle, *a_.idle) : std::string(msg_interrupted));
            return exit_done;
        case End::done:
            break;
        }
        return exit_done;
    }

    static void sleep_for_output(double end_ns) {
        // Both times are on the stream clock; an end time already past means no wait.
        const double wait = end_ns - stream_clock_ns();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<int64_t>(wait)));
    }

    void print_summary(const StreamReport& r) {
        print_out(text_format(fmt_played, static_cast<unsigned long long>(r.samples)));
        const double span_ns = r.end_ns - r.first_ns;
        if (r.samples > 0 && span_ns > 0) {
            print_out(std::string(label_measured) + " " + format_duration(span_ns / 1000.0));
            // For example, 500000 samples over 500000000 ns give 1000000 samples/s, which is 100%
            // of a 1000000 Hz rate.
            const double rate = static_cast<double>(r.samples) * 1e9 / span_ns;
            print_out(text_format(fmt_sustained, rate, rate / f_ * 100.0));
        }
        print_out(text_format(fmt_gaps, static_cast<unsigned long long>(r.gaps),
                              format_duration(r.gap_ns / 1000.0).c_str()));
    }

    // Samples played, time so far and to go, gaps: a few times a second.
    void show_progress(const StreamReport& r) {
        if (!progress_shown()) return;
        const auto now = std::chrono::steady_clock::now();
        if (now < next_progress_) return;
        next_progress_ = now + progress_interval;
        // A negative first_ns means nothing has played yet, so elapsed shows 0.
        const double elapsed = r.first_ns >= 0 ? (stream_clock_ns() - r.first_ns) / 1e9 : 0.0;
        std::string total, remaining = "?";
        const uint64_t length = source_->copy_length();
        double expected = 0;
        // A known copy length gives an exact total. Otherwise, for a finite run, the samples read
        // per byte times the file size estimates one copy. For example, 1000 samples from 4000
        // bytes of a 40000-byte file, over 3 copies, give 30000. Endless play leaves the total
        // blank and the remaining time as "?".
        if (copies_ != 0 && length > 0)
            expected = static_cast<double>(length * copies_);
        else if (copies_ != 0 && source_->bytes_read() > 0 && file_size_ > 0)
            expected = static_cast<double>(source_->samples_read()) /
                       static_cast<double>(source_->bytes_read()) * static_cast<double>(file_size_) *
                       static_cast<double>(copies_);
        if (expected > 0) {
            total = text_format(" / %.0f", expected);
            // The remaining time is the samples left divided by the rate, never below zero; for
            // example, 30000 expected and 10000 played at 1000 Hz give 20.0 s.
            remaining = seconds_text(std::max(0.0, expected - static_cast<double>(r.samples)) / f_);
        }
        print_progress(text_format(fmt_progress, static_cast<unsigned long long>(r.samples), total.c_str(),
                                   elapsed, remaining.c_str(), static_cast<unsigned long long>(r.gaps)));
    }

    const Arguments& a_;
    GeneratorState& s_;
    double f_;
    // copies_ and file_size_ are set in run before any progress is shown.
    uint64_t copies_ = 1, file_size_ = 0;
    size_t chunk_ = 0;
    bool overlapped_ = false;
    std::unique_ptr<WaveformCopies> source_;
    // The clock's epoch is earlier than any now(), so the first progress call always prints.
    std::chrono::steady_clock::time_point next_progress_{};
};

} // namespace

int play_stream(const Arguments& a, GeneratorState& s) {
    Player player(a, s);
    return player.run();
}
