// Redraw time per key in the editor with 2000 samples loaded, one key at a
// time and in auto-repeat bursts, and the drawing objects before and after.
//   scripts/wine-exec build/windows/bin/editor_bench.exe
#include "core/editing.h"
#include "support.h"
#include "ui/waveform.h"
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

LARGE_INTEGER frequency;

double now_ms() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * double(t.QuadPart) / double(frequency.QuadPart);
}

void redraw() {
    RysujSzkielet(hWnd_Waveform, editor_state.waveform_poczatkowaProbka, generator_state.tablica_z_danymi,
                  generator_state.liczba_danych);
}

// The program's handling of the messages that matter here.
LRESULT CALLBACK editor_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd_Waveform, &ps);
        redraw();
        EndPaint(hWnd_Waveform, &ps);
        return 0;
    }
    case WM_KEYDOWN:
        if (apply_editor_key(generator_state, editor_state, unsigned(wparam))) redraw();
        return 0;
    case WM_ERASEBKGND:
        if (window == hWnd_Waveform) return erase_editor_background(window, reinterpret_cast<HDC>(wparam));
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// 1000 keys: single presses and held keys (auto-repeat bursts) as a user
// would walk and edit a long waveform.
std::vector<std::pair<unsigned, bool>> key_script() {
    struct Run {
        unsigned key;
        int times;
    };
    const Run runs[] = {{key_right, 120}, {key_down, 3},    {key_return, 40},  {key_next, 30},
                        {key_left, 80},   {key_up, 9},      {key_1, 1},        {key_end, 1},
                        {key_prior, 45},  {key_n, 1},       {key_right, 200},  {key_0, 1},
                        {key_home, 1},    {key_next, 62},   {key_return, 100}, {key_left, 150},
                        {key_down, 20},   {key_right, 120}, {key_prior, 14}};
    std::vector<std::pair<unsigned, bool>> keys; // key, auto-repeat
    while (keys.size() < 1000)
        for (const Run& r : runs)
            for (int i = 0; i < r.times && keys.size() < 1000; ++i)
                keys.emplace_back(r.key, i > 0);
    return keys;
}

LPARAM key_lparam(bool repeat) {
    return 1 | (repeat ? 1 << 30 : 0);
}

struct Figures {
    double median, p99, max, mean;
};

Figures figures(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    double sum = 0;
    for (double v : t)
        sum += v;
    return {t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 99 / 100)], t.back(),
            sum / double(t.size())};
}

void print(const char* what, const Figures& f) {
    std::printf("%-44s median %6.3f ms  p99 %6.3f ms  max %6.3f ms  mean %6.3f ms\n", what, f.median, f.p99,
                f.max, f.mean);
}

} // namespace

int main() {
    QueryPerformanceFrequency(&frequency);
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = editor_proc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    c.lpszClassName = L"Klasa Okienka";
    RegisterClassExW(&c);
    WaveformEditWindow_Create(GetModuleHandleW(nullptr));
    if (!hWnd_Waveform) return 1;
    for (int i = 0; i < max_liczba_danych; ++i)
        generator_state.tablica_z_danymi[i] = uint8_t(i * 37 ^ i >> 3);
    generator_state.liczba_danych = max_liczba_danych;
    ShowWindow(hWnd_Waveform, SW_SHOW);
    UpdateWindow(hWnd_Waveform);
    pump();
    redraw();
    unsigned objects_before = gdi_object_count();

    // One key at a time: each key-down handled to the end before the next.
    auto keys = key_script();
    std::vector<double> all, single, repeated;
    for (auto [key, repeat] : keys) {
        double t0 = now_ms();
        SendMessageW(hWnd_Waveform, WM_KEYDOWN, key, key_lparam(repeat));
        double t = now_ms() - t0;
        all.push_back(t);
        (repeat ? repeated : single).push_back(t);
        pump();
    }

    // Bursts: 50 auto-repeats queued at once (a key held while the program
    // was busy), then handled; the time per key of the whole burst.
    std::vector<double> burst;
    for (int b = 0; b < 20; ++b) {
        unsigned key = b % 2 ? key_left : key_right;
        for (int i = 0; i < 50; ++i)
            PostMessageW(hWnd_Waveform, WM_KEYDOWN, key, key_lparam(true));
        double t0 = now_ms();
        pump();
        burst.push_back((now_ms() - t0) / 50);
    }

    // Beside it: the off-screen picture alone, without the window.
    std::vector<double> picture_only;
    {
        Picture off_screen(wykresWindowSizeX, wykresWindowSizeY);
        for (int i = 0; i < 1000; ++i) {
            double t0 = now_ms();
            draw_editor_picture(off_screen.dc(), i % 1968, generator_state.tablica_z_danymi,
                                max_liczba_danych, editor_state);
            GdiFlush();
            picture_only.push_back(now_ms() - t0);
        }
    }
    pump();
    unsigned objects_after = gdi_object_count();

    std::printf("Editor redraw per key, %d samples loaded, %zu keys\n", max_liczba_danych, keys.size());
    print("all keys (key command + redraw)", figures(all));
    print("  single presses", figures(single));
    print("  auto-repeats", figures(repeated));
    print("bursts of 50 queued auto-repeats, per key", figures(burst));
    print("off-screen picture alone", figures(picture_only));
    std::printf("GDI objects before %u, after %u\n", objects_before, objects_after);
    DestroyWindow(hWnd_Waveform);
    return 0;
}
