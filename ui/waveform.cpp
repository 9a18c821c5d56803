// The graphical editor window: its creation and its picture.
#include "ui/waveform.h"
#include "core/messages.h"
#include <string>

// Handles shared through the header; child() parents every control to hWnd_Waveform, so that
// handle must be set before any control is made.
HWND hWnd_Waveform;
HWND hEdit_WaveformLiczbeProbek;
HWND hButton_WaveformZmienLiczbeProbek;
HWND hButton_WaveformOdswiezGlownyPanel;
HWND hButton_WaveformExit;
// Null when the legend resource fails to load; legend_size then reports 0 x 0 and RysujSzkielet
// skips the legend blit.
HBITMAP hbmSterowanie;

namespace {

// The first call measures the length including the terminator, so the string holds n - 1
// characters and the second call writes the terminator into the string's own end slot; n of 0 (bad
// input) or 1 (empty text) gives an empty string.
std::wstring widen(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    return out;
}

// Each control is a visible child of hWnd_Waveform with no control ID, so it is told apart by its
// handle.
HWND child(DWORD ex_style, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h,
           HINSTANCE instance) {
    return CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, hWnd_Waveform,
                           nullptr, instance, nullptr);
}

// Where the picture and the key legend lie in the client area.
constexpr RECT picture_on_client{picture_client_x, picture_client_y, picture_client_x + picture_shown_width,
                                 picture_client_y + picture_shown_height};
// Top-left of the legend in client coordinates, shared by the blit in RysujSzkielet and the clip
// in erase_editor_background.
constexpr int legend_x = 87;
constexpr int legend_y = 470;

SIZE legend_size() {
    BITMAP bm{};
    if (!hbmSterowanie || !GetObjectW(hbmSterowanie, sizeof bm, &bm)) return {0, 0};
    return {bm.bmWidth, bm.bmHeight};
}

// Left edge of column j and top edge of row r in picture coordinates, e.g. grid_x(2) = 60 + 25 * 2
// = 110 and grid_y(8) = 10 + 40 * 8 = 330, the bottom of the eighth row.
int grid_x(int j) {
    return wykresPoczatekX + wykresDlugoscProbki * j;
}
int grid_y(int r) {
    return wykresPoczatekY + wykresWysokoscProbki * r;
}

void line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// The caller owns the font and deletes it once it is no longer selected; escapement is in tenths
// of a degree, so 900 turns the text upright.
HFONT arial(int height, int weight, int escapement) {
    return CreateFontW(height, 0, escapement, escapement, weight, FALSE, FALSE, FALSE, EASTEUROPE_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       L"Arial");
}

void label(HDC dc, int x, int y, const std::wstring& text) {
    TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

// The fonts are selected over one another and all four are deleted only after the original font is
// back; column labels count from 1, so first = 10 labels the columns 11, 12, and so on.
void draw_labels(HDC dc, int first) {
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, OPAQUE);

    HFONT digits = arial(20, FW_DONTCARE, 0);
    HGDIOBJ old_font = SelectObject(dc, digits);
    // One row label per bit of a sample, 0 to 7, 40 pixels apart.
    for (int k = 0; k < 8; ++k)
        label(dc, 45, 20 + wykresWysokoscProbki * k, std::to_wstring(k));

    HFONT turned = arial(20, FW_NORMAL, 900);
    SelectObject(dc, turned);
    label(dc, 10, 170, L"Kanał");

    HFONT small = arial(12, FW_DONTCARE, 0);
    SelectObject(dc, small);
    for (int j = 0; j < wykresLiczbaProbek; ++j)
        label(dc, 72 + wykresDlugoscProbki * j, 340, std::to_wstring(first + j + 1));

    HFONT bold = arial(20, FW_SEMIBOLD, 0);
    SelectObject(dc, bold);
    label(dc, 460, 360, L"Próbka");

    SelectObject(dc, old_font);
    for (HFONT f : {digits, turned, small, bold})
        DeleteObject(f);
}

} // namespace

// The window lacks WS_VISIBLE, so it starts hidden; if creation fails, an error box is shown, the
// message loop is asked to quit and no controls are made.
void WaveformEditWindow_Create(HINSTANCE instance) {
    hWnd_Waveform = CreateWindowExW(WS_EX_CLIENTEDGE, L"Klasa Okienka", L"Edytor graficzny", WS_OVERLAPPED,
                                    CW_USEDEFAULT, CW_USEDEFAULT, wykresWindowSizeX, wykresWindowSizeY,
                                    nullptr, nullptr, instance, nullptr);
    if (!hWnd_Waveform) {
        MessageBoxW(nullptr, widen(msg_editor_window_creation).c_str(), widen(caption_error).c_str(),
                    MB_ICONERROR);
        PostQuitMessage(0);
        return;
    }
    child(0, L"STATIC", L"Liczba próbek", SS_LEFT, 95, 404, 100, 20, instance);
    child(0, L"STATIC", L"Przesuwanie okna edycyjnego", SS_LEFT, 330, 485, 200, 20, instance);
    child(0, L"STATIC", L"Przesuwanie wykresu", SS_LEFT, 330, 535, 200, 20, instance);
    child(0, L"STATIC", L"Ustawianie całego kanału (0, 1, negacja)", SS_LEFT, 330, 585, 300, 20, instance);
    child(0, L"STATIC", L"Zmiana poziomu edytowanego bitu", SS_LEFT, 330, 635, 300, 20, instance);
    hEdit_WaveformLiczbeProbek =
        child(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_BORDER | ES_LEFT | ES_NUMBER, 200, 402, 55, 22, instance);
    hButton_WaveformZmienLiczbeProbek =
        child(0, L"BUTTON", L"Zmień", BS_PUSHBUTTON, 265, 400, 70, 25, instance);
    hButton_WaveformOdswiezGlownyPanel =
        child(0, L"BUTTON", L"Odśwież główny panel", BS_PUSHBUTTON, 730, 580, 180, 25, instance);
    hButton_WaveformExit = child(0, L"BUTTON", L"Wyjście", BS_PUSHBUTTON, 730, 630, 150, 25, instance);
    hbmSterowanie = LoadBitmapW(instance, MAKEINTRESOURCEW(1201));
}

// The whole 950 x 730 bitmap is filled first so nothing of an earlier picture remains; grid,
// labels, traces and cursor then follow, each drawn over the last.
void draw_editor_picture(HDC picture, int first, const uint8_t* samples, int count,
                         const EditorState& cursor) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT all{0, 0, wykresWindowSizeX, wykresWindowSizeY};
    FillRect(picture, &all, white);
    DeleteObject(white);

    HPEN grid = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN marker = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    HGDIOBJ old_pen = SelectObject(picture, grid);
    for (int r = 0; r <= 8; ++r)
        line(picture, grid_x(0), grid_y(r), grid_x(wykresLiczbaProbek), grid_y(r));
    for (int j = 0; j <= wykresLiczbaProbek; ++j) {
        line(picture, grid_x(j), grid_y(0), grid_x(j), grid_y(8));
        // The blue marker sits on the column line just after the last sample, e.g. count = 30 and
        // first = 20 mark j = 10; it is left out when that line is outside the view.
        if (first + j == count) {
            SelectObject(picture, marker);
            line(picture, grid_x(j), grid_y(0), grid_x(j), grid_y(8));
            SelectObject(picture, grid);
        }
    }

    draw_labels(picture, first);

    HPEN trace = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    SelectObject(picture, trace);
    // The loop stops at count, so columns past the last sample stay empty, and a negative first
    // draws no traces.
    for (int j = 0; first >= 0 && j < wykresLiczbaProbek && first + j < count; ++j) {
        for (int k = 0; k < 8; ++k) {
            // A high level lies 12 pixels below the row's top and a low one on its bottom line:
            // for row 0 that is y = 22 and y = 50.
            int high = grid_y(k) + 12, low = grid_y(k + 1);
            // Plain ints: g++ 12 at -O1 and above drops the rising edge when
            // these levels are bools compared with !=.
            int level = samples[first + j] >> k & 1;
            int y = level ? high : low;
            line(picture, grid_x(j), y, grid_x(j + 1), y);
            // Edges only between two samples in view: none on column line 0.
            if (j > 0 && (samples[first + j - 1] >> k & 1) != level)
                line(picture, grid_x(j), level ? low : high, grid_x(j), y);
        }
    }

    HPEN green = CreatePen(PS_SOLID, 3, RGB(0, 255, 0));
    // The box is drawn only when there are samples; p is used directly as a column of the view and
    // b as a row.
    if (count > 0) {
        SelectObject(picture, green);
        int b = cursor.waveformEdytowanyBit, p = cursor.waveformEdytowanaProbka;
        MoveToEx(picture, grid_x(p), grid_y(b), nullptr);
        LineTo(picture, grid_x(p + 1), grid_y(b));
        LineTo(picture, grid_x(p + 1), grid_y(b + 1));
        LineTo(picture, grid_x(p), grid_y(b + 1));
        LineTo(picture, grid_x(p), grid_y(b));
    }

    SelectObject(picture, old_pen);
    for (HPEN p : {grid, marker, trace, green})
        DeleteObject(p);
}

// The legend goes straight onto the window, while the picture is drawn off-screen and only its 870
// x 390 part from the origin is copied to (35, 5); the edit box gets count on each redraw that
// obtains a device context.
void RysujSzkielet(HWND window, int first, const uint8_t* samples, int count) {
    HDC dc = GetDC(window);
    if (dc) {
        if (hbmSterowanie) {
            HDC legend = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(legend, hbmSterowanie);
            SIZE size = legend_size();
            BitBlt(dc, legend_x, legend_y, size.cx, size.cy, legend, 0, 0, SRCCOPY);
            SelectObject(legend, old);
            DeleteDC(legend);
        }

        HDC picture = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, wykresWindowSizeX, wykresWindowSizeY);
        SetWindowTextW(hEdit_WaveformLiczbeProbek, std::to_wstring(count).c_str());
        // If either off-screen object fails, none of the picture is drawn, but whichever one was
        // made is still freed.
        if (picture && bitmap) {
            HGDIOBJ old = SelectObject(picture, bitmap);
            draw_editor_picture(picture, first, samples, count, editor_state);
            BitBlt(dc, picture_client_x, picture_client_y, picture_shown_width, picture_shown_height, picture,
                   0, 0, SRCCOPY);
            SelectObject(picture, old);
        }
        if (bitmap) DeleteObject(bitmap);
        if (picture) DeleteDC(picture);
        ReleaseDC(window, dc);
    }
    // A hidden editor must not take the keyboard from the main panel.
    if (IsWindowVisible(window)) SetFocus(window);
}

LRESULT erase_editor_background(HWND window, HDC dc) {
    RECT client;
    GetClientRect(window, &client);
    // RestoreDC undoes both exclusions, so the clip region of the device context handed in is left
    // as it was.
    int saved = SaveDC(dc);
    // The picture and the legend are drawn over in full by every redraw;
    // erasing them first would make them flicker.
    ExcludeClipRect(dc, picture_on_client.left, picture_on_client.top, picture_on_client.right,
                    picture_on_client.bottom);
    // Without a legend bitmap the excluded rectangle is empty, and everything outside the picture
    // is erased.
    SIZE legend = legend_size();
    ExcludeClipRect(dc, legend_x, legend_y, legend_x + legend.cx, legend_y + legend.cy);
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)));
    RestoreDC(dc, saved);
    return 1;
}
