#include "device/output.h"
#include "core/messages.h"
#include "core/rate.h"
#include "device/ftd2xx_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#endif

namespace {

// The high-resolution counter: each reading reports whether it succeeded.
bool counter_frequency(int64_t& ticks_per_second) {
#if defined(_WIN32)
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f)) return false;
    ticks_per_second = f.QuadPart;
#else
    using period = std::chrono::steady_clock::period;
    ticks_per_second = period::den / period::num;
#endif
    return ticks_per_second > 0;
}

bool counter_now(int64_t& ticks) {
#if defined(_WIN32)
    LARGE_INTEGER c;
    if (!QueryPerformanceCounter(&c)) return false;
    ticks = c.QuadPart;
#else
    ticks = std::chrono::steady_clock::now().time_since_epoch().count();
#endif
    return true;
}

// Output without an open handle (the selection dialog closed it) is refused
// before any D2XX call.
bool device_ready(const GeneratorState& s, PanelHost& panel) {
    if (s.DeviceIsOpen == 1) return true;
    panel.show_error(msg_device_not_open);
    return false;
}

// A baud rate the chip refuses ends the program.
bool set_baud_rate(GeneratorState& s, PanelHost& panel, uint32_t baud) {
    s.ftStatus = d2xx.ft_SetBaudRate(s.ftHandle, baud);
    if (s.ftStatus == FT_OK) return true;
    panel.fatal_device_error(msg_baud_rate_error);
    return false;
}

void end_timed_run(GeneratorState& s, PanelHost& panel) {
    panel.kill_step_timer();
    s.TimerOn = 0;
    panel.refresh_panel();
}

} // namespace

void generuj_command(GeneratorState& s, PanelHost& panel) {
    // The editor can empty the waveform while "Generuj" stays offered: a burst
    // of nothing would only show a duration of nothing, so nothing happens.
    if (s.liczba_danych <= 0) return;
    if (!device_ready(s, panel)) return;
    if (!set_baud_rate(s, panel, s.predkosc_transmisji_baud)) return;

    s.generowanie = 1;
    panel.refresh_panel();

    int64_t frequency = 0, start = 0, end = 0;
    const bool frequency_read = counter_frequency(frequency);
    const bool start_read = counter_now(start);
    uint32_t written = 0;
    s.ftStatus =
        d2xx.ft_Write(s.ftHandle, s.tablica_z_danymi, static_cast<uint32_t>(s.liczba_danych), &written);
    const bool end_read = counter_now(end);

    s.czas = 0.0;
    if (frequency_read && start_read && end_read)
        s.czas = static_cast<double>(end - start) * 1000000.0 / frequency;
    panel.show_measured_duration(format_duration(s.czas));

    s.generowanie = 0;
    panel.refresh_panel();

    if (s.ftStatus != FT_OK) {
        panel.fatal_device_error(msg_write_error);
        return;
    }
    s.pozycja_w_tablicy = 0;
    panel.highlight_current_line();
}

int krok(GeneratorState& s, PanelHost& panel) {
    // The editor can empty the waveform while a run goes on: nothing to write.
    if (s.liczba_danych <= 0) {
        if (s.TimerOn) end_timed_run(s, panel);
        return 0;
    }

    s.Value = s.tablica_z_danymi[s.pozycja_w_tablicy];
    uint32_t written = 0;
    s.ftStatus = d2xx.ft_Write(s.ftHandle, &s.Value, 1, &written);
    if (s.ftStatus != FT_OK) {
        // Ticks dispatched by this box skip their step, so reports never stack.
        s.step_failure_shown = 1;
        panel.show_error(msg_write_error);
        s.step_failure_shown = 0;
        panel.highlight_current_line();
        return 0;
    }

    s.pozycja_w_tablicy++;
    if (s.pozycja_w_tablicy == s.liczba_danych) {
        s.pozycja_w_tablicy = 0;
        if (!s.petla) {
            end_timed_run(s, panel);
            panel.highlight_current_line();
        }
    }
    return 1;
}

void krok_command(GeneratorState& s, PanelHost& panel) {
    if (!device_ready(s, panel)) return;
    if (!set_baud_rate(s, panel, step_baud_rate)) return;
    s.petla = panel.loop_checked() ? 1 : 0;
    krok(s, panel);
    panel.highlight_current_line();
}

void start_command(GeneratorState& s, PanelHost& panel) {
    if (!device_ready(s, panel)) return;
    if (!set_baud_rate(s, panel, step_baud_rate)) return;
    s.petla = panel.loop_checked() ? 1 : 0;
    panel.arm_step_timer(s.okres_probkowania);
    s.TimerOn = 1;
    panel.refresh_panel();
}

void stop_command(GeneratorState& s, PanelHost& panel) {
    panel.kill_step_timer();
    s.TimerOn = 0;
    panel.refresh_panel();
    panel.rebuild_listing();
}

void na_poczatek_command(GeneratorState& s, PanelHost& panel) {
    s.pozycja_w_tablicy = 0;
    panel.highlight_current_line();
}

void timer_tick(GeneratorState& s, PanelHost& panel) {
    if (s.step_failure_shown) return;
    if (s.DeviceIsOpen != 1) {
        // Stopped first: the box dispatches ticks, which must not report again.
        stop_command(s, panel);
        panel.show_error(msg_device_not_open);
        return;
    }
    krok(s, panel);
}

void step_period_command(GeneratorState& s, PanelHost& panel, uint32_t entered) {
    if (entered >= min_step_period_ms) {
        s.okres_probkowania = entered;
    } else {
        panel.show_step_period(s.okres_probkowania);
        panel.show_error(msg_min_step_period);
    }
    if (s.TimerOn) panel.arm_step_timer(s.okres_probkowania);
}
