/*
 * Holds the main panel's control handles and keeps the panel in step with the generator state.
 * guiInit must run first: it stores the handles, lifts the listing's text limit and subclasses ten
 * buttons so that enabling them only marks them for repainting. odswiez_panel writes the rate
 * texts and enable states through helpers that touch a control only when what it shows differs;
 * odswiez_tablice rebuilds the listing text and odswiez_okno selects the current line again. widen
 * and narrow convert between the program's UTF-8 texts and the UTF-16 of the W functions.
 */
#include "ui/gui.h"
#include "core/listing.h"
#include "core/messages.h"
#include "core/rate.h"
#include "core/state.h"
#include "resources/resource.h"
#include "ui/listing_view.h"

HWND hDlg_Main;
HWND hButtonManualFtdiOutputControl;
HWND hButtonKrok;
HWND hButtonNaPoczatek;
HWND hButtonAutomatStart;
HWND hButtonAutomatStop;
HWND hButtonGeneruj;
HWND hText_Info;
HWND hText_Okres;
HWND hText_LiczbaProbek;
HWND hText_DlugoscPrzebiegu;
HWND hCheckBox_Negacja;
HWND hCheckBox_Petla;
HWND hButtonZmienPredkosc;
HWND hButtonEdytorGraficzny;
HWND hButtonSaveFile;

// Two passes: the call with no buffer returns the UTF-16 length, and the second fills a string of
// exactly that size; the length is passed explicitly, so no terminator is counted or needed.
std::wstring widen(std::string_view utf8) {
    // Empty input returns at once, since a zero-length conversion call returns 0.
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// The same two passes as widen, from UTF-16 to UTF-8.
std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

void error_box(HWND owner, const std::string& text) {
    MessageBoxW(owner, widen(text).c_str(), widen(caption_error).c_str(), MB_OK | MB_ICONERROR);
}

namespace {

// Holds what SetWindowLongPtrW returned for the last subclassed control; every subclassed control
// forwards its other messages to it.
WNDPROC button_procedure = nullptr;

// A button repaints itself the moment its state changes, before the command goes
// on (a burst's write would wait for nine of them); these buttons are marked for
// repainting instead, and painted when the panel is next idle, as a changed text is.
LRESULT CALLBACK repaint_when_idle(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_ENABLE stops here and never reaches the original procedure; the invalidation leaves the
    // painting to the next WM_PAINT.
    if (message == WM_ENABLE) {
        InvalidateRect(button, nullptr, TRUE);
        return 0;
    }
    return CallWindowProcW(button_procedure, button, message, wParam, lParam);
}

} // namespace

void guiInit(HWND panel) {
    hDlg_Main = panel;
    hButtonManualFtdiOutputControl = GetDlgItem(panel, IDC_RECZNE_STEROWANIE);
    hButtonKrok = GetDlgItem(panel, IDC_KROK);
    hButtonNaPoczatek = GetDlgItem(panel, IDC_NA_POCZATEK);
    hButtonAutomatStart = GetDlgItem(panel, IDC_START);
    hButtonAutomatStop = GetDlgItem(panel, IDC_STOP);
    hButtonGeneruj = GetDlgItem(panel, IDC_GENERUJ);
    hText_Info = GetDlgItem(panel, IDC_LISTING);
    hText_Okres = GetDlgItem(panel, IDC_OKRES);
    hText_LiczbaProbek = GetDlgItem(panel, IDC_LICZBA_PROBEK);
    hText_DlugoscPrzebiegu = GetDlgItem(panel, IDC_DLUGOSC_SZACUNKOWA);
    hCheckBox_Negacja = GetDlgItem(panel, IDC_NEGACJA);
    hCheckBox_Petla = GetDlgItem(panel, IDC_PETLA);
    hButtonZmienPredkosc = GetDlgItem(panel, IDC_USTAW_CZESTOTLIWOSC);
    hButtonEdytorGraficzny = GetDlgItem(panel, IDC_EDYTOR_GRAFICZNY);
    hButtonSaveFile = GetDlgItem(panel, IDC_ZAPISZ_PLIK);
    // 2000 binary lines are 32000 characters; appends must not stop at the
    // control's default limit.
    SendMessageW(hText_Info, EM_SETLIMITTEXT, 0, 0);
    // Ten of the fifteen controls are subclassed; the manual output button and the three text
    // fields keep their own procedures.
    for (HWND button :
         {hButtonNaPoczatek, hButtonAutomatStart, hButtonAutomatStop, hButtonGeneruj, hButtonKrok,
          hCheckBox_Petla, hCheckBox_Negacja, hButtonZmienPredkosc, hButtonEdytorGraficzny, hButtonSaveFile})
        button_procedure = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(repaint_when_idle)));
}

namespace {

// Only what differs is set: Wine repaints a control on every text set, changed or not.
void show_text(HWND control, const std::string& utf8) {
    std::wstring text = widen(utf8);
    wchar_t shown[256];
    // At most 255 characters are read back, so a text longer than that never matches and is set
    // each time.
    int n = GetWindowTextW(control, shown, 256);
    if (static_cast<size_t>(n) == text.size() && text.compare(0, text.size(), shown, n) == 0) return;
    SetWindowTextW(control, text.c_str());
}

void show_enabled(HWND control, bool on) {
    // Both sides are negated to compare as booleans, since IsWindowEnabled returns a BOOL;
    // EnableWindow runs only on a change, so an unchanged state sends no WM_ENABLE.
    if (!IsWindowEnabled(control) != !on) EnableWindow(control, on);
}

} // namespace

// The window argument is ignored: every refresh acts on hDlg_Main, whichever window calls.
void odswiez_panel(HWND) {
    GeneratorState& s = generator_state;
    HWND panel = hDlg_Main;
    FrequencyCheck check = check_requested_frequency(s);
    // A refused frequency is written into the field and reported; once the modal box closes,
    // show_text below puts texts.frequency into the same field.
    if (check.rejected) {
        SetDlgItemInt(panel, IDC_CZESTOTLIWOSC, check.rejected_value, FALSE);
        error_box(panel, check.message);
    }
    RateTexts texts = derive_rates(s);
    show_text(GetDlgItem(panel, IDC_ZAKRES), texts.range_label);
    show_text(GetDlgItem(panel, IDC_CZESTOTLIWOSC), texts.frequency);
    show_text(hText_LiczbaProbek, texts.sample_count);
    show_text(GetDlgItem(panel, IDC_USTAWIONA_CZESTOTLIWOSC), texts.achieved);
    show_text(hText_DlugoscPrzebiegu, texts.estimate);

    // Each control's state comes from panel_enabling alone and is applied only where it differs
    // from what is shown.
    PanelEnabling e = panel_enabling(s);
    show_enabled(hButtonNaPoczatek, e.na_poczatek);
    show_enabled(hButtonAutomatStart, e.start);
    show_enabled(hButtonAutomatStop, e.stop);
    show_enabled(hButtonGeneruj, e.generuj);
    show_enabled(hButtonKrok, e.krok);
    show_enabled(hCheckBox_Petla, e.petla);
    show_enabled(hCheckBox_Negacja, e.negacja);
    show_enabled(hButtonZmienPredkosc, e.ustaw_czestotliwosc);
    show_enabled(hButtonEdytorGraficzny, e.edytor);
    show_enabled(hButtonSaveFile, e.zapisz);
}

void odswiez_tablice(const uint8_t* data, int count) {
    // One text set: per-line appends cost time growing with the square of the text.
    SetWindowTextW(hText_Info,
                   widen(listing_text(data, count, generator_state.tryb_wyswietlania_danych)).c_str());
    // A new text loses the old selection, so the current line is selected again.
    odswiez_okno();
}

void odswiez_okno() {
    // The selection follows the current sample position and the same display mode the listing text
    // was built with.
    show_listing_selection(hText_Info, listing_selection(generator_state.pozycja_w_tablicy,
                                                         generator_state.tryb_wyswietlania_danych));
}

LRESULT AppendWindowText(HWND window, const wchar_t* text) {
    // The caret is put after the last character and EM_REPLACESEL inserts there without an undo
    // entry; whatever the user had selected is replaced by that caret position.
    int n = GetWindowTextLengthW(window);
    SendMessageW(window, EM_SETSEL, n, n);
    return SendMessageW(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}
