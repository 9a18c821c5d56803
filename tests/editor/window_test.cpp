// The editor window as WaveformEditWindow_Create makes it, and RysujSzkielet on it.
#include "support.h"
#include "ui/waveform.h"
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stand-in for the program's window procedure: painting and erasing as the
// editor needs them.
LRESULT CALLBACK editor_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Paints with RysujSzkielet from the global editor and generator state, and sends background
    // erasing for the editor window only to erase_editor_background. All other messages go to
    // DefWindowProcW.
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hWnd_Waveform, &ps);
        RysujSzkielet(hWnd_Waveform, editor_state.waveform_poczatkowaProbka, generator_state.tablica_z_danymi,
                      generator_state.liczba_danych);
        EndPaint(hWnd_Waveform, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // The erase function's result becomes the message result; the erase test expects 1 from
        // it.
        if (window == hWnd_Waveform) return erase_editor_background(window, reinterpret_cast<HDC>(wparam));
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Drains the queue so that paint, show and destroy messages are handled before a test checks
// anything.
void pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The zeroed buffer gives an empty string when the window has no text; longer text is cut to 255
// characters.
std::wstring text_of(HWND w) {
    wchar_t buf[256] = {};
    GetWindowTextW(w, buf, 256);
    return buf;
}

// Only nulls the globals and destroys nothing, so TearDown destroys the window first. The failure
// test relies on these globals starting out null.
void forget_editor() {
    hWnd_Waveform = hEdit_WaveformLiczbeProbek = hButton_WaveformZmienLiczbeProbek = nullptr;
    hButton_WaveformOdswiezGlownyPanel = hButton_WaveformExit = nullptr;
    hbmSterowanie = nullptr;
}

class EditorWindow : public testing::Test {
  protected:
    // WaveformEditWindow_Create makes its window from this class, so the class is registered
    // first. The failure test leaves it unregistered so that creation fails.
    void SetUp() override {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = editor_proc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        c.lpszClassName = L"Klasa Okienka";
        ASSERT_TRUE(RegisterClassExW(&c));
        // Both states are reset so that each test starts with no samples and the editor state at
        // its defaults.
        generator_state = {};
        editor_state = {};
        WaveformEditWindow_Create(GetModuleHandleW(nullptr));
        ASSERT_TRUE(hWnd_Waveform);
    }
    void TearDown() override {
        // The window is destroyed and its messages pumped before the class is unregistered,
        // because unregistering fails while windows of the class still exist.
        DestroyWindow(hWnd_Waveform);
        DeleteObject(hbmSterowanie);
        forget_editor();
        pump();
        UnregisterClassW(L"Klasa Okienka", GetModuleHandleW(nullptr));
    }
    void show() {
        ShowWindow(hWnd_Waveform, SW_SHOW);
        UpdateWindow(hWnd_Waveform);
        pump();
    }
    // Only the first samples.size() entries are overwritten; later entries keep whatever they held
    // before.
    void load(std::initializer_list<uint8_t> samples) {
        std::copy(samples.begin(), samples.end(), generator_state.tablica_z_danymi);
        generator_state.liczba_danych = int(samples.size());
    }
    // Makes the same call that WM_PAINT makes, but on demand.
    void redraw() {
        RysujSzkielet(hWnd_Waveform, editor_state.waveform_poczatkowaProbka, generator_state.tablica_z_danymi,
                      generator_state.liczba_danych);
    }
};

TEST_F(EditorWindow, IsAHiddenPlainWindowOfItsSize) {
    EXPECT_FALSE(IsWindowVisible(hWnd_Waveform));
    EXPECT_EQ(text_of(hWnd_Waveform), L"Edytor graficzny");
    LONG style = GetWindowLongW(hWnd_Waveform, GWL_STYLE);
    // None of these bits may be set: the window has no system menu, no size frame, no minimise or
    // maximise box, and is neither a child nor a popup.
    EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CHILD | WS_POPUP),
              0);
    EXPECT_TRUE(GetWindowLongW(hWnd_Waveform, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(GetWindow(hWnd_Waveform, GW_OWNER), nullptr);
    EXPECT_EQ(GetMenu(hWnd_Waveform), nullptr);
    RECT r;
    GetWindowRect(hWnd_Waveform, &r);
    // Both sizes are of the whole window, frame included, because GetWindowRect is used.
    EXPECT_EQ(r.right - r.left, 950);
    EXPECT_EQ(r.bottom - r.top, 730);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectW(hbmSterowanie, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 222);
    EXPECT_EQ(bm.bmHeight, 200);
}

// style holds bits that must be set. not_style marks bits that must match style exactly. kept
// points at the global that must hold this control.
struct ControlRow {
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style, not_style, ex_style;
    int x, y, w, h;
    HWND* kept;
};

TEST_F(EditorWindow, HasItsNineControlsInOrder) {
    const DWORD base = WS_CHILD | WS_VISIBLE;
    // Rows follow the child windows from GW_CHILD onwards, through GW_HWNDNEXT.
    const ControlRow rows[] = {
        {L"Static", L"Liczba próbek", base | SS_LEFT, SS_TYPEMASK, 0, 95, 404, 100, 20, nullptr},
        {L"Static", L"Przesuwanie okna edycyjnego", base | SS_LEFT, SS_TYPEMASK, 0, 330, 485, 200, 20,
         nullptr},
        {L"Static", L"Przesuwanie wykresu", base | SS_LEFT, SS_TYPEMASK, 0, 330, 535, 200, 20, nullptr},
        {L"Static", L"Ustawianie całego kanału (0, 1, negacja)", base | SS_LEFT, SS_TYPEMASK, 0, 330, 585,
         300, 20, nullptr},
        {L"Static", L"Zmiana poziomu edytowanego bitu", base | SS_LEFT, SS_TYPEMASK, 0, 330, 635, 300, 20,
         nullptr},
        {L"Edit", L"", base | WS_BORDER | ES_NUMBER, ES_AUTOHSCROLL | ES_MULTILINE, WS_EX_CLIENTEDGE, 200,
         402, 55, 22, &hEdit_WaveformLiczbeProbek},
        {L"Button", L"Zmień", base | BS_PUSHBUTTON, BS_TYPEMASK, 0, 265, 400, 70, 25,
         &hButton_WaveformZmienLiczbeProbek},
        {L"Button", L"Odśwież główny panel", base | BS_PUSHBUTTON, BS_TYPEMASK, 0, 730, 580, 180, 25,
         &hButton_WaveformOdswiezGlownyPanel},
        {L"Button", L"Wyjście", base | BS_PUSHBUTTON, BS_TYPEMASK, 0, 730, 630, 150, 25,
         &hButton_WaveformExit},
    };
    HWND c = GetWindow(hWnd_Waveform, GW_CHILD);
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "control " << (&row - rows));
        ASSERT_TRUE(c);
        wchar_t cls[32];
        GetClassNameW(c, cls, 32);
        EXPECT_EQ(lstrcmpiW(cls, row.cls), 0);
        EXPECT_EQ(text_of(c), row.text);
        DWORD style = GetWindowLongW(c, GWL_STYLE);
        EXPECT_EQ(style & row.style, row.style);
        // For a Static, SS_TYPEMASK masked with the style must equal SS_LEFT exactly. For the
        // Edit, neither ES_AUTOHSCROLL nor ES_MULTILINE may be set.
        EXPECT_EQ(style & row.not_style, row.style & row.not_style);
        EXPECT_EQ(GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, row.ex_style);
        RECT r;
        GetWindowRect(c, &r);
        // The rectangle comes in screen coordinates and is mapped into the editor's client
        // coordinates, so it can be compared with the creation positions.
        MapWindowPoints(nullptr, hWnd_Waveform, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, row.x);
        EXPECT_EQ(r.top, row.y);
        EXPECT_EQ(r.right - r.left, row.w);
        EXPECT_EQ(r.bottom - r.top, row.h);
        EXPECT_EQ(GetDlgCtrlID(c), 0);
        EXPECT_EQ(SendMessageW(c, WM_GETFONT, 0, 0), 0); // the system's default font
        if (row.kept) {
            EXPECT_EQ(*row.kept, c);
        }
        c = GetWindow(c, GW_HWNDNEXT);
    }
    // After the ninth control there must be no further child window.
    EXPECT_EQ(c, nullptr);
}

// Reads the picture back from the screen: the picture's shown part at client
// (35, 5) and the legend at (87, 470), each pixel as drawn off-screen.
TEST_F(EditorWindow, RedrawPutsPictureAndLegendInPlace) {
    show();
    load({0x01, 0x00, 0x01, 0xF0});
    editor_state = {0, 2, 6};
    SetWindowTextW(hEdit_WaveformLiczbeProbek, L"1500"); // typed, not applied
    RECT client;
    GetClientRect(hWnd_Waveform, &client);
    // The legend reaches down to client y 670, which is 470 + 200.
    ASSERT_GE(client.bottom, 670);
    Picture screen(client.right, client.bottom);
    HDC dc = GetDC(hWnd_Waveform); // red everywhere first, so every pixel compared was drawn
    HBRUSH red_brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &client, red_brush);
    DeleteObject(red_brush);
    ReleaseDC(hWnd_Waveform, dc);

    redraw();
    read_client(hWnd_Waveform, screen);

    Picture expected(wykresWindowSizeX, wykresWindowSizeY);
    // The reference picture is drawn off-screen from the same samples and cursor. The loops below
    // require the screen to match it pixel for pixel.
    draw_editor_picture(expected.dc(), 0, generator_state.tablica_z_danymi, 4, editor_state);
    Picture legend(222, 200);
    // hbmSterowanie is copied through a temporary DC into a 32-bit Picture, so its pixels can be
    // compared with at(). It is selected out again before the DC is deleted.
    HDC legend_dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(legend_dc, hbmSterowanie);
    BitBlt(legend.dc(), 0, 0, 222, 200, legend_dc, 0, 0, SRCCOPY);
    SelectObject(legend_dc, old);
    DeleteDC(legend_dc);
    GdiFlush();

    int wrong = 0;
    for (int y = 0; y < 390; ++y)
        for (int x = 0; x < 870; ++x)
            wrong += screen.at(x + 35, y + 5) != expected.at(x, y);
    EXPECT_EQ(wrong, 0) << "pixels of the picture not at client (35, 5)";
    // These red points, just outside the picture, show it covers exactly client x 35..904 and y
    // 5..394.
    EXPECT_EQ(screen.at(34, 200), red); // nothing beside it
    EXPECT_EQ(screen.at(35 + 870, 200), red);
    EXPECT_EQ(screen.at(200, 395), red);
    wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 222; ++x)
            wrong += screen.at(x + 87, y + 470) != legend.at(x, y);
    EXPECT_EQ(wrong, 0) << "pixels of the legend not at client (87, 470)";
    // The legend covers client x 87..308 and y 470..669, and the point just left of it stays red.
    EXPECT_EQ(screen.at(86, 500), red);
    // The redraw writes the sample count, 4, into the edit box over the typed 1500.
    EXPECT_EQ(text_of(hEdit_WaveformLiczbeProbek), L"4");
}

// With the client area filled red first, red left after erasing marks the kept rectangles and the
// window colour marks erased ground. The kept points are corners and insides of the picture and
// legend; each erased point lies just outside one of their edges.
TEST_F(EditorWindow, EraseSparesPictureAndLegend) {
    show();
    RECT client;
    GetClientRect(hWnd_Waveform, &client);
    HDC dc = GetDC(hWnd_Waveform);
    HBRUSH red_brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &client, red_brush);
    DeleteObject(red_brush);
    EXPECT_EQ(erase_editor_background(hWnd_Waveform, dc), 1);
    ReleaseDC(hWnd_Waveform, dc);
    Picture screen(client.right, client.bottom);
    read_client(hWnd_Waveform, screen);
    COLORREF c = GetSysColor(COLOR_WINDOW);
    // GetSysColor returns 0x00BBGGRR, so the bytes are reordered into the 0xRRGGBB that at()
    // returns.
    uint32_t background = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
    for (POINT kept : {POINT{35, 5}, POINT{904, 394}, POINT{500, 200}, POINT{87, 470}, POINT{308, 669}})
        EXPECT_EQ(screen.at(kept.x, kept.y), red) << kept.x << "," << kept.y;
    for (POINT erased : {POINT{34, 5}, POINT{905, 200}, POINT{500, 395}, POINT{86, 500}, POINT{309, 600},
                         POINT{200, 670}, POINT{client.right - 1, client.bottom - 1}})
        EXPECT_EQ(screen.at(erased.x, erased.y), background) << erased.x << "," << erased.y;
}

TEST_F(EditorWindow, ShownEditorTakesTheFocus) {
    show();
    load({1, 2, 3});
    SetFocus(hEdit_WaveformLiczbeProbek);
    ASSERT_EQ(GetFocus(), hEdit_WaveformLiczbeProbek);
    redraw();
    // Redrawing a shown editor moves the focus from the edit box to the editor window.
    EXPECT_EQ(GetFocus(), hWnd_Waveform);
}

TEST_F(EditorWindow, HiddenEditorLeavesTheFocus) {
    HWND other = CreateWindowExW(0, L"STATIC", L"panel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    pump();
    SetFocus(other);
    ASSERT_EQ(GetFocus(), other);
    load({1, 2, 3});
    redraw();
    // The editor was never shown, so the redraw leaves the focus with the other window.
    EXPECT_EQ(GetFocus(), other);
    EXPECT_EQ(text_of(hEdit_WaveformLiczbeProbek), L"3"); // drawn all the same
    DestroyWindow(other);
}

TEST_F(EditorWindow, RedrawsReleaseEveryDrawingObject) {
    show();
    // Multiplying by 37 modulo 256 gives varied bytes, so most columns have edges to draw.
    for (int i = 0; i < max_liczba_danych; ++i)
        generator_state.tablica_z_danymi[i] = uint8_t(i * 37);
    generator_state.liczba_danych = max_liczba_danych;
    // Objects created once, on first use, exist before the baseline is taken, so they are not
    // counted as leaks.
    redraw(); // first use of the fonts and classes
    unsigned before = gdi_object_count();
    HBRUSH probe = CreateSolidBrush(RGB(1, 2, 3)); // the count sees one object more
    EXPECT_EQ(gdi_object_count(), before + 1);
    DeleteObject(probe);
    // The picture's own DC and bitmap are created before the baseline, so they do not count
    // against the loop.
    Picture off_screen(wykresWindowSizeX, wykresWindowSizeY);
    before = gdi_object_count();
    for (int i = 0; i < 300; ++i) {
        editor_state = {i * 7 % 1968, i % 32, i % 8};
        redraw();
        // An off-screen draw with view starts varying over 20 values runs alongside each window
        // redraw.
        draw_editor_picture(off_screen.dc(), 1990 + i % 20, generator_state.tablica_z_danymi,
                            max_liczba_danych, editor_state);
    }
    // Pending paint messages are handled first, so their drawing objects are counted too.
    pump();
    EXPECT_EQ(gdi_object_count(), before);
}

TEST(EditorWindowFailure, ReportsAndQuitsWhenTheWindowCannotBeMade) {
    // This suite registers no class, so WaveformEditWindow_Create cannot make its window.
    forget_editor(); // the class is not registered: creation fails
    std::atomic<bool> done{false};
    std::wstring text, caption;
    bool owned = true;
    // The message box blocks the test's thread, so a second thread polls for it for up to about 5
    // seconds (500 tries of 10 ms). It reads the box's caption and text, then posts OK to close
    // it.
    std::thread closer([&] {
        for (int i = 0; i < 500 && !done; ++i) {
            if (HWND box = FindWindowW(L"#32770", nullptr)) {
                caption = text_of(box);
                text = text_of(GetDlgItem(box, 0xFFFF));
                owned = GetWindow(box, GW_OWNER) != nullptr;
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                return;
            }
            Sleep(10);
        }
    });
    // Returns only after the closer thread has dismissed the error box.
    WaveformEditWindow_Create(GetModuleHandleW(nullptr));
    done = true;
    closer.join();
    EXPECT_EQ(text, L"Błąd otwarcia okna edytora graficznego");
    EXPECT_EQ(caption, L"Błąd");
    EXPECT_FALSE(owned);
    MSG m;
    // After failing, the editor has posted a quit message with exit code 0.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(hWnd_Waveform, nullptr);
    EXPECT_EQ(hEdit_WaveformLiczbeProbek, nullptr);
    EXPECT_EQ(hbmSterowanie, nullptr);
}

// The committed legend bitmap: its format, and ink at each key position of
// its four rows and nowhere else.
TEST(LegendBitmap, HoldsTheKeysOfItsFourRows) {
    FILE* f = std::fopen(LEGEND_BMP, "rb");
    ASSERT_TRUE(f);
    // At most 128 KiB are read; the vector is then trimmed to the bytes actually read.
    std::vector<uint8_t> d(1 << 17);
    d.resize(std::fread(d.data(), 1, d.size(), f));
    std::fclose(f);
    ASSERT_GT(d.size(), 54u);
    auto u32 = [&](size_t at) {
        return uint32_t(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
    };
    auto u16 = [&](size_t at) { return uint16_t(d[at] | d[at + 1] << 8); };
    ASSERT_EQ(d[0], 'B');
    // Standard BMP header offsets: width at 18 and height at 22, where a positive height means
    // rows are stored bottom-up. Bits per pixel are at 28, compression at 30 and palette colours
    // used at 46.
    EXPECT_EQ(u32(18), 222u);
    EXPECT_EQ(u32(22), 200u); // bottom-up
    EXPECT_EQ(u16(28), 8u);
    EXPECT_EQ(u32(30), uint32_t(BI_RGB));
    EXPECT_EQ(u32(46), 236u);
    // Each 8-bit row is padded to a multiple of 4 bytes, so rows of 222 pixels take 224 bytes.
    uint32_t offset = u32(10), stride = (222 + 3) & ~3;
    ASSERT_GE(d.size(), offset + stride * 200);
    // The palette starts at byte 54 with 4 bytes per entry (blue, green, red, reserved), so a
    // little-endian read masked to 24 bits is 0xRRGGBB. Picture row y is stored row 199 - y.
    auto colour = [&](int x, int y) { return u32(54 + 4 * d[offset + (199 - y) * stride + x]) & 0xFFFFFF; };
    EXPECT_EQ(colour(0, 0), white);
    // Row 2 has no key in its first place, and row 3 has one only in its last place.
    const bool key_at[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 1, 1, 1}, {0, 0, 0, 1}};
    for (int row = 0; row < 4; ++row)
        for (int pos = 0; pos < 4; ++pos) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", position " << pos);
            int inked = 0, black_ink = 0;
            // Each place is 46 x 43 = 1978 pixels, so more than 1000 inked means over half of it
            // is covered.
            for (int y = 5 + 49 * row; y < 5 + 49 * row + 43; ++y)
                for (int x = 8 + 53 * pos; x < 8 + 53 * pos + 46; ++x) {
                    inked += colour(x, y) != white;
                    black_ink += colour(x, y) == black;
                }
            EXPECT_EQ(inked > 1000, key_at[row][pos]);   // a key cap fills most of its place
            EXPECT_EQ(black_ink > 20, key_at[row][pos]); // with a legible sign on it
        }
}

} // namespace
