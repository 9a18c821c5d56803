// Figures of the Windows program, printed as tables (not a test):
//  1. the listing rebuild for 2000 samples in each mode, one text set beside
//     2000 per-line appends, on an edit control with the listing's styles;
//  2. the time from a click on "Generuj" to the first byte on the virtual chip's pins,
//     and the panel's refresh when nothing on it changes;
//  3. the spread of the step timer's period at 20 ms over 200 ticks, from the VCD.
// Run it under Wine with a display: scripts/wine-exec <build>/bin/velkaro_ui_bench.exe [part...]
#include "core/listing.h"
#include "core/state.h"
#include "driver.h"
#include "ui/listing_view.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string_view>
#include <vector>

using namespace e2e;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int64_t ns_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
}

// The same control as the panel's listing, on screen, in a window of the panel's size.
void listing_rebuild() {
    HWND frame = CreateWindowExW(0, L"STATIC", L"listing bench", WS_POPUP | WS_VISIBLE, 0, 0, 650, 690,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"",
                                WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_UPPERCASE |
                                    ES_AUTOHSCROLL | ES_NOHIDESEL | WS_VSCROLL | WS_BORDER,
                                18, 133, 149, 496, frame, nullptr, GetModuleHandleW(nullptr), nullptr);
    uint8_t data[2000];
    for (int i = 0; i < 2000; ++i)
        data[i] = static_cast<uint8_t>(i * 37 + 11);

    std::printf("Listing rebuild, 2000 samples (median of the runs)\n");
    std::printf("%-12s %14s %16s %8s\n", "mode", "one set (ms)", "appends (ms)", "ratio");
    for (int mode : {display_hex, display_decimal, display_binary}) {
        auto set_once = [&] {
            SetWindowTextW(edit, widen(listing_text(data, 2000, mode)).c_str());
            show_listing_selection(edit, listing_selection(0, mode));
        };
        auto append_lines = [&] {
            SetWindowTextW(edit, L"");
            for (int i = 0; i < 2000; ++i) {
                std::wstring line = widen(listing_line(i + 1, data[i], mode));
                int n = GetWindowTextLengthW(edit);
                SendMessageW(edit, EM_SETSEL, n, n);
                SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
            }
            show_listing_selection(edit, listing_selection(0, mode));
        };
        auto time_runs = [&](const std::function<void()>& rebuild, int runs) {
            std::vector<double> t;
            for (int r = 0; r < runs; ++r) {
                SetWindowTextW(edit, L"");
                pump();
                auto t0 = Clock::now();
                rebuild();
                t.push_back(ms_since(t0));
                pump(); // paint outside the measurement, as the program's loop would
            }
            return median(t);
        };
        double set = time_runs(set_once, 21);
        double appends = time_runs(append_lines, 1); // some 20 s each under Wine
        const char* name = mode == display_hex       ? "hexadecimal"
                           : mode == display_decimal ? "decimal"
                                                     : "binary";
        std::printf("%-12s %14.3f %16.3f %7.0fx\n", name, set, appends, appends / set);
    }
    std::printf("goal: the one set at least 20x faster\n\n");
    DestroyWindow(frame);
}

// The driver and the chip read the same monotonic counter from different origins
// (the chip counts from its load). Each "Krok" brackets the chip's write between
// the driver's send and the click's return, which bounds the offset; the
// tightest bounds over many clicks win. "Krok" writes within a fraction of a
// millisecond of being delivered and spends the rest redrawing the listing, so
// the upper bound is the tight one: figures computed with it are exact up to the
// delivery time of one click, and never too high.
struct Offset {
    int64_t low = INT64_MIN, high = INT64_MAX;
};

Offset synchronise(const Scratch& s, HWND step_button, int clicks) {
    Offset o;
    for (int i = 0; i < clicks; ++i) {
        size_t before = s.calls("FT_Write").size();
        int64_t t0 = ns_now();
        DWORD_PTR r = 0;
        SendMessageTimeoutW(step_button, BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &r);
        int64_t t1 = ns_now();
        auto writes = s.calls("FT_Write");
        if (writes.size() != before + 1) continue;
        int64_t v = writes.back().ns;
        o.low = std::max(o.low, v - t1);
        o.high = std::min(o.high, v - t0);
    }
    return o;
}

struct Stats {
    double min, median, mean, max, sd;
};

Stats stats(std::vector<double> v) {
    Stats s{};
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v[v.size() / 2];
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    double sq = 0;
    for (double x : v)
        sq += (x - s.mean) * (x - s.mean);
    s.sd = std::sqrt(sq / v.size());
    return s;
}

void ready(App& app, const Scratch& s, const std::vector<int>& values) {
    s.write("data.txt", sample_file(values));
    app.click(40001);
    app.file_dialog("Otwórz plik", s.path("data.txt"));
    app.wait_until([&] { return app.text(40016) == std::to_string(values.size()); }, "the load");
    app.click(40000);
    app.click(app.wait_dialog("Wybierz urządzenie - "), IDOK);
}

// "Ustaw" at the frequency the panel already shows is one refresh that changes
// nothing; a command the panel ignores, sent the same way, is the cost of the
// sending itself.
void refresh_unchanged(const App& app) {
    auto round_trip = [&](int id) {
        auto t0 = Clock::now();
        DWORD_PTR r = 0;
        SendMessageTimeoutW(app.panel(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0, SMTO_NORMAL, 30000, &r);
        return ms_since(t0) * 1e3;
    };
    std::vector<double> refresh, ignored;
    for (int run = 0; run < 51; ++run) {
        refresh.push_back(round_trip(40014));
        ignored.push_back(round_trip(40999));
    }
    std::printf("Panel refresh with nothing changed (\"Ustaw\" at the shown frequency, 51 runs, us)\n");
    std::printf("%-34s %9s %9s %9s %9s\n", "", "min", "median", "mean", "max");
    for (auto [name, v] : {std::pair{"\"Ustaw\" command", refresh}, std::pair{"ignored command", ignored}}) {
        Stats st = stats(v);
        std::printf("%-34s %9.1f %9.1f %9.1f %9.1f\n", name, st.min, st.median, st.mean, st.max);
    }
    std::printf("%-34s %9s %9.1f\n\n", "refresh (median difference)", "",
                stats(refresh).median - stats(ignored).median);
}

void generuj_latency() {
    Scratch s("bench.generuj");
    App app(s);
    std::vector<int> values;
    for (int i = 0; i < 2000; ++i)
        values.push_back(i % 256);
    ready(app, s, values);
    app.type(40017, "1000000");
    app.click(40014);
    refresh_unchanged(app);
    Offset o = synchronise(s, GetDlgItem(app.panel(), 40003), 40);

    std::vector<double> latency, to_baud, baud_to_write;
    for (int run = 0; run < 60; ++run) {
        size_t writes = s.calls("FT_Write").size(), bauds = s.calls("FT_SetBaudRate").size();
        int64_t t0 = ns_now();
        DWORD_PTR r = 0;
        SendMessageTimeoutW(GetDlgItem(app.panel(), 40019), BM_CLICK, 0, 0, SMTO_NORMAL, 30000, &r);
        auto w = s.calls("FT_Write");
        auto b = s.calls("FT_SetBaudRate");
        if (w.size() != writes + 1 || b.size() != bauds + 1 || w.back().data.size() != 2000) continue;
        int64_t click = t0 + o.high; // on the chip's clock
        latency.push_back((w.back().ns - click) / 1e3);
        to_baud.push_back((b.back().ns - click) / 1e3);
        baud_to_write.push_back((w.back().ns - b.back().ns) / 1e3);
    }
    app.press(2);
    app.wait_exit();

    // The chip is idle, so the first byte goes on the pins when the write begins.
    std::printf("\"Generuj\" to the first byte on the pins (2000 samples at 1 MHz, %zu runs, us)\n",
                latency.size());
    std::printf("clocks matched on 40 \"Krok\" clicks (bracket %.1f us wide; the tight side used)\n",
                (o.high - o.low) / 1e3);
    std::printf("%-34s %9s %9s %9s %9s\n", "", "min", "median", "mean", "max");
    for (auto [name, v] :
         {std::pair{"click -> first byte", latency}, std::pair{"click -> FT_SetBaudRate", to_baud},
          std::pair{"FT_SetBaudRate -> FT_Write", baud_to_write}}) {
        Stats st = stats(v);
        std::printf("%-34s %9.1f %9.1f %9.1f %9.1f\n", name, st.min, st.median, st.mean, st.max);
    }
    std::printf("\n");
}

void timer_spread() {
    Scratch s("bench.timer");
    App app(s);
    std::vector<int> values;
    for (int i = 0; i < 256; ++i)
        values.push_back(i); // every step changes the pins
    ready(app, s, values);
    app.type(40011, "20");
    app.click(40012);
    app.click(40009);
    app.wait_until([&] { return s.written().size() >= 203; }, "203 ticks");
    app.click(40010);
    app.press(2);
    app.wait_exit();

    // The chip's pin changes, from the first tick on: 201 consecutive ones give 200 periods.
    auto pins = s.pins();
    auto writes = s.calls("FT_Write");
    std::vector<double> vcd, log;
    size_t first = 0;
    while (first < pins.size() && pins[first].value != 1)
        ++first;
    for (size_t i = first + 1; i < pins.size() && vcd.size() < 200; ++i)
        vcd.push_back((pins[i].ns - pins[i - 1].ns) / 1e6);
    for (size_t i = 1; i < writes.size() && log.size() < 200; ++i)
        log.push_back((writes[i].ns - writes[i - 1].ns) / 1e6);
    std::printf("Step timer at 20 ms, periods between ticks (ms)\n");
    std::printf("%-22s %6s %8s %8s %8s %8s %8s\n", "", "n", "min", "median", "mean", "max", "sd");
    for (auto [name, v] : {std::pair{"VCD pin changes", vcd}, std::pair{"log FT_Write calls", log}}) {
        Stats st = stats(v);
        std::printf("%-22s %6zu %8.3f %8.3f %8.3f %8.3f %8.3f\n", name, v.size(), st.min, st.median, st.mean,
                    st.max, st.sd);
    }
}

} // namespace

// With arguments, only the named parts run: listing, generuj, timer.
int main(int argc, char** argv) {
    auto wanted = [&](std::string_view part) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (part == argv[i]) return true;
        return false;
    };
    try {
        if (wanted("listing")) listing_rebuild();
        if (std::string why = missing_program(); !why.empty()) {
            std::printf("The program parts are skipped: %s\n", why.c_str());
            return 0;
        }
        if (wanted("generuj")) generuj_latency();
        if (wanted("timer")) timer_spread();
    } catch (const std::exception& e) {
        std::printf("bench failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
