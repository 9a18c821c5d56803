/*
 * Carries out each parsed command on the shared GeneratorState, and also on the EditorState for
 * info and step, which load the waveform as the panel does. run_command picks one function per
 * Command, and each returns an exit code: exit_done, exit_usage, exit_file or exit_device. Most
 * device paths end through finish(s, code). Commands that read or write samples run set_frequency
 * first, because a VCD dump is read and written at the achieved frequency
 * s.predkosc_transmisji_ustawiona. Messages go to standard error with print_err and results to
 * standard output with print_out, and ConsolePanel lets the panel's own step and start code run on
 * a console.
 */
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/calibrate.h"
#include "cli/platform.h"
#include "cli/play.h"
#include "cli/texts.h"
#include "core/generators.h"
#include "core/messages.h"
#include "core/rate.h"
#include "core/sample_file.h"
#include "core/text_format.h"
#include "core/vcd.h"
#include "device/device_select.h"
#include "device/driver.h"
#include "device/manual_port.h"
#include "device/output.h"

#include <sstream>

namespace {

// The main panel on a console: boxes become lines on stderr, a fatal device
// error is remembered for the exit code, the step timer is a flag the
// command's own loop follows.
class ConsolePanel : public PanelHost {
  public:
    // Set by fatal_device_error; step_command checks it right after start_command and then exits
    // with exit_device.
    bool fatal = false;
    // What loop_checked answers; step_command copies --loop into it before Start, so the panel's
    // code sees the console's choice.
    bool loop = false;
    bool timer_armed = false;
    std::string duration_prefix;

    void show_error(const std::string& text) override { print_err(text); }
    void fatal_device_error(const std::string& text) override {
        print_err(text);
        fatal = true;
    }
    // There is no panel, listing or highlight to redraw on a console, so these three do nothing.
    void refresh_panel() override {}
    void highlight_current_line() override {}
    void rebuild_listing() override {}
    // The period is ignored: step_command's loop times itself from s.okres_probkowania and
    // s.TimerOn.
    void arm_step_timer(uint32_t) override { timer_armed = true; }
    void kill_step_timer() override { timer_armed = false; }
    bool loop_checked() override { return loop; }
    // The measured duration becomes one stdout line made of duration_prefix, label_measured, a
    // space and the text.
    void show_measured_duration(const std::string& text) override {
        print_out(duration_prefix + label_measured + " " + text);
    }
    void show_step_period(uint32_t) override {}
};

// The calibration factor as the program reads it: Velkaro.ini in the current
// directory, unless the command line gives one.
double calibration_factor(const Arguments& a) {
    // --factor wins outright: Velkaro.ini is then not read at all, so none of its errors are
    // printed.
    if (a.factor) return *a.factor;
    // Stays unset when there is no current directory, no config path for it, or the file cannot be
    // read; calibration_from_config then gets nullopt and picks the factor itself.
    std::optional<std::string> ini_text;
    if (std::optional<std::string> directory = current_directory())
        if (std::optional<std::string> path = native_config_path(*directory)) {
            std::string bytes;
            if (read_whole_file(*path, bytes) == FileRead::ok) ini_text = std::move(bytes);
        }
    Calibration calibration = calibration_from_config(ini_text);
    // A config error is only reported. The factor returned with it is still used, so the command
    // goes on.
    if (calibration.error_message) print_err(*calibration.error_message);
    return calibration.factor;
}

// Rate initialisation and the frequency command: false (after the panel's
// message) for a frequency outside the range.
bool set_frequency(const Arguments& a, GeneratorState& s) {
    // init_rates needs the factor before the frequency is set or checked. Without --freq,
    // s.czestotliwosc keeps whatever init_rates left there.
    init_rates(s, calibration_factor(a));
    // field_number reads decimal digits only. "1000000" gives 1000000, while "1e6" or "-5" give 0,
    // which the check then judges as the panel would.
    if (a.freq) s.czestotliwosc = field_number(*a.freq);
    FrequencyCheck check = check_requested_frequency(s);
    if (check.rejected) {
        print_err(check.message);
        return false;
    }
    // The texts that derive_rates returns are dropped here; print_rates and the achieved lines
    // call it again to get them.
    derive_rates(s);
    return true;
}

// A waveform file by its name's ending: text, or a dump sampled at the
// achieved frequency. 0, or the exit code after the message.
int read_waveform(const std::string& path, double achieved_frequency, std::vector<uint8_t>& samples) {
    std::string bytes;
    FileRead read = read_whole_file(path, bytes);
    // An unopenable file and an unreadable one both end with exit_file, but with different
    // messages. The open failure has its own message, while the read failure goes through
    // read_status_message like a parse error.
    if (read == FileRead::open_failed) {
        print_err(msg_file_open_error);
        return exit_file;
    }
    SampleReadResult result;
    if (read == FileRead::read_failed) {
        result.status = ReadStatus::read_error;
    } else if (is_vcd_name(path)) {
        result = read_vcd(bytes, achieved_frequency);
    } else {
        std::istringstream in(bytes);
        result = read_samples(in);
    }
    if (result.status != ReadStatus::ok) {
        print_err(read_status_message(result.status));
        return exit_file;
    }
    // samples is replaced only on success, so on any error the caller's vector is left as it was.
    samples = std::move(result.samples);
    return 0;
}

// Used by info and step: the samples enter the generator and editor state through
// apply_loaded_samples, as a panel load would.
int load_waveform(const std::string& path, GeneratorState& s, EditorState& e) {
    std::vector<uint8_t> samples;
    if (int code = read_waveform(path, s.predkosc_transmisji_ustawiona, samples)) return code;
    apply_loaded_samples(s, e, samples);
    return 0;
}

// Most significant bit first: 0xA5 gives "10100101".
std::string bits_of(uint8_t v) {
    std::string bits;
    for (int k = 7; k >= 0; --k)
        bits += (v >> k) & 1 ? '1' : '0';
    return bits;
}

void print_port(uint8_t v) {
    // fmt_port_state gets the bit string, followed by the byte twice.
    print_out(text_format(fmt_port_state, bits_of(v).c_str(), v, v));
}

// Recomputes the rate texts with derive_rates and prints them one per line: sample count, range
// label with frequency, baud rate, achieved rate and estimate.
void print_rates(GeneratorState& s) {
    RateTexts t = derive_rates(s);
    print_out(std::string(label_sample_count) + " " + t.sample_count);
    print_out(t.range_label + ": " + t.frequency);
    print_out(std::string(label_baud_rate) + " " + std::to_string(s.predkosc_transmisji_baud));
    print_out(std::string(label_achieved) + " " + t.achieved);
    print_out(std::string(label_estimate) + " " + t.estimate);
}

// The chips of each driver found (or of the one asked for); with two drivers
// each line says whose it is, as --driver names it.
int list_command(const Arguments& a, GeneratorState& s) {
    // --driver narrows the list to one driver; otherwise every driver that available_drivers
    // reports is tried in turn.
    std::vector<Driver> drivers;
    if (std::optional<Driver> wanted = wanted_driver(a))
        drivers.push_back(*wanted);
    else
        drivers = available_drivers();
    // With more than one driver, each line gets a driver mark. One driver's msg_no_device is then
    // no error, since another driver may have chips.
    const bool marked = drivers.size() > 1;
    std::optional<std::string> error;
    size_t shown = 0;
    for (Driver driver : drivers) {
        // A driver whose library cannot be bound stops the whole listing with exit_device, even if
        // an earlier driver has already printed chips.
        if (!bind_driver(driver)) {
            print_err(msg_library_missing);
            return exit_device;
        }
        ConsolePanel panel;
        DeviceList list = begin_device_selection(s, panel);
        // finish is called for each driver before the next one is bound; its return value is not
        // used here.
        finish(s, exit_done);
        // Another driver's chips make one driver's empty list no error.
        if (list.error && !(marked && *list.error == msg_no_device)) {
            print_err(*list.error);
            return exit_device;
        }
        // i restarts at 0 for each driver, so the numbers are per driver, while shown counts
        // across all drivers. Example: with drivers of one and two chips, it prints 0, then 0 and
        // 1, each line with its mark, and shown ends at 3.
        for (size_t i = 0; i < list.lines.size(); ++i, ++shown) {
            std::string line = text_format(fmt_device_line, static_cast<int>(i), list.lines[i].c_str());
            print_out(marked ? line + text_format(fmt_driver_mark, driver_name(driver)) : line);
        }
    }
    // With no driver the loop never runs, so the missing library is reported here.
    if (drivers.empty()) {
        print_err(msg_library_missing);
        return exit_device;
    }
    // Reached when no driver found any chip.
    if (shown == 0) {
        print_err(msg_no_device);
        return exit_device;
    }
    return exit_done;
}

int info_command(const Arguments& a, GeneratorState& s, EditorState& e) {
    // A rejected frequency is a usage error, and it is checked before the file is read.
    if (!set_frequency(a, s)) return exit_usage;
    if (int code = load_waveform(a.files[0], s, e)) return code;
    print_rates(s);
    return exit_done;
}

int play_command(const Arguments& a, GeneratorState& s) {
    if (!set_frequency(a, s)) return exit_usage;
    return play_stream(a, s);
}

int step_command(const Arguments& a, GeneratorState& s, EditorState& e) {
    ConsolePanel panel;
    // --period is in step's required_by set, so the optional is expected to hold text here;
    // field_number turns anything but digits into 0.
    const uint32_t period = field_number(*a.period);
    step_period_command(s, panel, period); // the panel's rule and message
    // step_period_command prints the panel's message for a short period, and this line repeats its
    // minimum test to choose exit_usage. Example: "abc" reads as 0 and stops here.
    if (period < min_step_period_ms) return exit_usage;
    init_rates(s, calibration_factor(a));
    // Its verdict is not acted on: step takes no --freq, so the rates come from what init_rates
    // set.
    check_requested_frequency(s);
    derive_rates(s);
    if (int code = load_waveform(a.files[0], s, e)) return code;
    // An empty waveform is refused with exit_file before the device is opened.
    if (s.liczba_danych == 0) {
        print_err(msg_empty_waveform);
        return exit_file;
    }
    if (int code = open_chosen_device(a, s)) return finish(s, code);

    // The interrupt handler is installed before Start. The loop ends when sleep_until returns
    // false, and interrupted() then tells an interrupt apart from any other end.
    catch_interrupt();
    panel.loop = a.loop;
    start_command(s, panel);
    if (panel.fatal) return finish(s, exit_device);
    // The step timer: a tick every period, counted from "Start".
    auto tick = std::chrono::steady_clock::now();
    // Runs while s.TimerOn stays set, and the period is reread on every tick.
    while (s.TimerOn) {
        tick += std::chrono::milliseconds(s.okres_probkowania);
        if (!sleep_until(tick)) break;
        // The position is taken before krok, which may move it, so the printed index names the
        // sample that was just put out as s.Value.
        const int index = s.pozycja_w_tablicy;
        // A failed step is reported by krok; a script learns of it by the exit code.
        if (!krok(s, panel)) return finish(s, exit_device);
        print_out(text_format(fmt_step_sample, index, s.Value, s.Value));
    }
    // Only an interrupt calls stop_command and prints msg_interrupted; a run whose timer turned
    // off on its own just finishes.
    if (interrupted()) {
        stop_command(s, panel);
        print_out(msg_interrupted);
    }
    return finish(s, exit_done);
}

// Binds the library and re-opens the chosen chip, reading its pins as the
// manual port dialog does; 0, or the exit code after the message.
int open_port(const Arguments& a, GeneratorState& s, PortReading& reading) {
    // A library that cannot be bound ends with exit_device at once, without finish.
    if (!bind_library(a)) return exit_device;
    // --device picks the chip by its list index, 0 by default.
    s.iDevice = a.device;
    reading = open_and_read_port(s);
    if (!reading.error) return 0;
    report_open_error(*reading.error); // says more only when the open failed
    return finish(s, exit_device);
}

int set_command(const Arguments& a, GeneratorState& s) {
    PortReading reading;
    if (int code = open_port(a, s, reading)) return code;
    // write_port returns either an error text or nothing.
    if (std::optional<std::string> error = write_port(s, a.byte)) {
        print_err(*error);
        return finish(s, exit_device);
    }
    // The byte that was asked for is printed, not a read-back of the pins.
    print_port(a.byte);
    return finish(s, exit_done);
}

int get_command(const Arguments& a, GeneratorState& s) {
    PortReading reading;
    if (int code = open_port(a, s, reading)) return code;
    // The pins as they were read when the port was opened.
    print_port(reading.value);
    return finish(s, exit_done);
}

// Writes samples to OUT by its name's ending through the safe save; 0, or
// the exit code after the message.
int write_waveform(const std::string& out, const std::vector<uint8_t>& samples, double achieved_frequency) {
    const int count = static_cast<int>(samples.size());
    std::string bytes = is_vcd_name(out) ? write_vcd(samples.data(), count, achieved_frequency)
                                         : write_samples(samples.data(), count);
    // Every FileWrite case either returns or breaks; an open failure and a write failure differ
    // only in their message.
    switch (write_file_safely(out, bytes)) {
    case FileWrite::open_failed:
        print_err(msg_file_open_error);
        return exit_file;
    case FileWrite::write_failed:
        print_err(msg_file_write_error);
        return exit_file;
    case FileWrite::ok:
        break;
    }
    return 0;
}

// The frequency is set even for two text files, because either side may be a dump timed at the
// achieved rate.
int convert_command(const Arguments& a, GeneratorState& s) {
    if (!set_frequency(a, s)) return exit_usage;
    std::vector<uint8_t> samples;
    if (int code = read_waveform(a.files[0], s.predkosc_transmisji_ustawiona, samples)) return code;
    const std::string& out = a.files[1];
    if (int code = write_waveform(out, samples, s.predkosc_transmisji_ustawiona)) return code;
    print_out(text_format(fmt_converted, static_cast<int>(samples.size()), out.c_str()));
    // The achieved rate is printed only when either name is a dump's.
    if (is_vcd_name(out) || is_vcd_name(a.files[0]))
        print_out(std::string(label_achieved) + " " + derive_rates(s).achieved);
    return exit_done;
}

int gen_command(const Arguments& a, GeneratorState& s) {
    std::vector<GeneratorArgument> generator_args;
    // Every generator word is parsed before the frequency is set, so a syntax error is reported
    // first and none of the later work happens.
    for (const std::string& text : a.generators) {
        auto parsed = parse_generator_argument(text);
        if (const std::string* error = std::get_if<std::string>(&parsed)) {
            print_err(*error);
            return exit_usage;
        }
        generator_args.push_back(std::get<GeneratorArgument>(std::move(parsed)));
    }
    if (!set_frequency(a, s)) return exit_usage;
    // Without --samples the length is nullopt, and generate_waveform decides it from the
    // generators.
    const std::optional<int64_t> length = a.samples ? std::optional<int64_t>(*a.samples) : std::nullopt;
    GeneratedWaveform waveform = generate_waveform(generator_args, s, length);
    if (waveform.error) {
        print_err(*waveform.error);
        return exit_usage;
    }
    const std::string& out = a.files[0];
    if (int code = write_waveform(out, waveform.samples, s.predkosc_transmisji_ustawiona)) return code;
    for (const std::string& line : waveform.report)
        print_out(line);
    // A warning goes to stderr after the file is written and does not change the exit code.
    if (waveform.warning) print_err(*waveform.warning);
    print_out(text_format(fmt_converted, static_cast<int>(waveform.samples.size()), out.c_str()));
    print_out(std::string(label_achieved) + " " + derive_rates(s).achieved);
    return exit_done;
}

int calibrate_command(const Arguments& a, GeneratorState& s) {
    if (int code = open_chosen_device(a, s)) return finish(s, code);
    CalibrationResult result = measure_calibration(s);
    if (result.error) {
        print_err(*result.error);
        return finish(s, exit_device);
    }
    for (const CalibrationPoint& p : result.points)
        print_out(text_format(fmt_calibration_point, p.baud, p.samples_per_second, p.factor));
    // Also prints the spread as a percentage of the mean factor: a factor of 1.0 with a spread of
    // 0.01 gives 1.
    print_out(text_format(fmt_calibration_result, result.factor, result.spread,
                          result.spread / result.factor * 100));
    // Then comes the line to copy into Velkaro.ini, which carries the mean factor.
    print_out(msg_calibration_ini);
    print_out(text_format(fmt_calibration_line, result.factor));
    return finish(s, exit_done);
}

} // namespace

int run_command(const Arguments& a, GeneratorState& s, EditorState& e) {
    switch (a.command) {
    // help does nothing here; its text was already produced when the command line was parsed.
    case Command::help: // answered by the parser
        return exit_done;
    case Command::list:
        return list_command(a, s);
    case Command::info:
        return info_command(a, s, e);
    case Command::play:
        return play_command(a, s);
    case Command::step:
        return step_command(a, s, e);
    case Command::set:
        return set_command(a, s);
    case Command::get:
        return get_command(a, s);
    case Command::convert:
        return convert_command(a, s);
    case Command::calibrate:
        return calibrate_command(a, s);
    case Command::gen:
        return gen_command(a, s);
    }
    // Reached only for a value outside the enumerators, since the switch lists every one of them.
    return exit_usage;
}
