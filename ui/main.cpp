// The application shell, the main panel and its dialogs.
#include "core/editing.h"
#include "core/messages.h"
#include "core/rate.h"
#include "core/sample_file.h"
#include "core/state.h"
#include "device/device_select.h"
#include "device/ftd2xx_module.h"
#include "device/manual_port.h"
#include "device/output.h"
#include "device/panel_host.h"
#include "resources/resource.h"
#include "ui/gui.h"
#include "ui/sample_io.h"
#include "ui/waveform.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <optional>
#include <string>

// Class of the hidden owner window created in wWinMain, the window that owns the main panel.
const wchar_t NazwaKlasy[] = L"Klasa Okienka";
HWND hwnd;
HICON hIcon;
// Global so wWinMain can return the wParam of the last message after its loop ends.
MSG Komunikat;

LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK DlgProc_Main(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK DlgProc_OpenFtdiDevice(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK DlgProc_ManualFtdiOutputControl(HWND, UINT, WPARAM, LPARAM);
INT_PTR CALLBACK DlgProc_Info(HWND, UINT, WPARAM, LPARAM);

namespace {

// Panel ended, library released, quit posted: the program ends with 0.
void exit_steps(HWND panel) {
    // The device is closed while the library is still loaded; FreeFTD2XXDLL comes after it, and
    // the posted quit ends the loop in wWinMain once the modal panel returns.
    close_device(generator_state);
    EndDialog(panel, 2);
    FreeFTD2XXDLL();
    PostQuitMessage(0);
}

// The device operations' view of the main panel.
class MainPanel : public PanelHost {
  public:
    void show_error(const std::string& text) override { error_box(hDlg_Main, text); }
    // Shows the error, then ends the panel and the program the same way as Cancel does.
    void fatal_device_error(const std::string& text) override {
        error_box(hDlg_Main, text);
        exit_steps(hDlg_Main);
    }
    void refresh_panel() override { odswiez_panel(hDlg_Main); }
    void highlight_current_line() override { odswiez_okno(); }
    void rebuild_listing() override {
        odswiez_tablice(generator_state.tablica_z_danymi, generator_state.liczba_danych);
    }
    // One timer, ID_TIMER, on the panel; SetTimer with the same id replaces the earlier period,
    // and each tick reaches DlgProc_Main as WM_TIMER, which calls timer_tick.
    void arm_step_timer(uint32_t period_ms) override { SetTimer(hDlg_Main, ID_TIMER, period_ms, nullptr); }
    void kill_step_timer() override { KillTimer(hDlg_Main, ID_TIMER); }
    bool loop_checked() override { return IsDlgButtonChecked(hDlg_Main, IDC_PETLA) == BST_CHECKED; }
    void show_measured_duration(const std::string& text) override {
        SetDlgItemTextW(hDlg_Main, IDC_DLUGOSC_ZMIERZONA, widen(text).c_str());
    }
    void show_step_period(uint32_t period_ms) override {
        SetDlgItemInt(hDlg_Main, IDC_OKRES, period_ms, FALSE);
    }
};

// The one PanelHost given to every device command in DlgProc_Main and to begin_device_selection.
MainPanel main_panel;

// Every redraw passes the whole current sample table; only the starting sample varies.
void redraw_editor(int first) {
    RysujSzkielet(hWnd_Waveform, first, generator_state.tablica_z_danymi, generator_state.liczba_danych);
}

// Modal: returns only after the dialog calls EndDialog, and its result is dropped.
void run_dialog(HWND owner, int template_id, DLGPROC procedure) {
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id), owner, procedure, 0);
}

// Rate initialisation: the calibration factor from Velkaro.ini in the current
// directory (not the program's own), then the lowest frequency.
void init_rates_from_config(HWND panel) {
    // Stays empty when the directory path does not fit, config_file_path gives none, the file does
    // not open or a read error occurs; calibration_from_config then gets nullopt.
    std::optional<std::string> ini_text;
    wchar_t directory[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    // When the buffer is too small GetCurrentDirectoryW returns the size it needs, so a length of
    // MAX_PATH or more means no path was read.
    if (length > 0 && length < MAX_PATH) {
        if (std::optional<std::string> path = config_file_path(narrow(directory))) {
            if (FILE* f = _wfopen(widen(*path).c_str(), L"rb")) {
                std::string bytes;
                char buffer[4096];
                size_t n;
                // Reads in 4096-byte pieces until fread returns 0, at end of file or on an error.
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                    bytes.append(buffer, n);
                // A read error drops the partly read bytes, so the calibration is judged as if
                // there were no file.
                if (!std::ferror(f)) ini_text = std::move(bytes);
                std::fclose(f);
            }
        }
    }
    Calibration calibration = calibration_from_config(ini_text);
    // init_rates runs with whatever factor the calibration gives, file or not; the error box, if
    // any, comes only after the rates are set.
    init_rates(generator_state, calibration.factor);
    if (calibration.error_message) error_box(panel, *calibration.error_message);
}

// Pairs of a shown text and a pattern, each ended by a NUL: text, *.txt, all files, *.*, VCD,
// *.vcd; the text files come first, so nFilterIndex 1 picks *.txt.
std::wstring file_filter() {
    std::wstring filter = widen(filter_text_files);
    filter += L'\0';
    filter += L"*.txt";
    filter += L'\0';
    filter += widen(filter_all_files);
    filter += L'\0';
    filter += L"*.*";
    filter += L'\0';
    filter += widen(filter_vcd_files);
    filter += L'\0';
    filter += L"*.vcd";
    filter += L'\0';
    return filter; // the string's own terminator ends the list
}

// The Open and Save dialogs: no owner, 260-character path, "txt" added.
std::optional<std::wstring> ask_file_name(bool save) {
    // Starts empty, so the dialog proposes no file name.
    wchar_t path[260] = L"";
    std::wstring filter = file_filter();
    std::wstring title = widen(save ? title_save_file : title_open_file);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = 260;
    ofn.lpstrTitle = title.c_str();
    // The extension is added only to names typed without one.
    ofn.lpstrDefExt = L"txt";
    // Saving asks before overwriting an existing file; opening accepts only a file that exists.
    ofn.Flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    // Cancel and a dialog failure both give nullopt, and the callers then do nothing.
    if (!chosen) return std::nullopt;
    return std::wstring(path);
}

void load_command(HWND panel) {
    std::optional<std::wstring> path = ask_file_name(false);
    if (!path) return;
    // The reader also gets the baud rate currently set.
    LoadedFile loaded = read_sample_file(*path, generator_state.predkosc_transmisji_ustawiona);
    if (!loaded.opened) {
        error_box(panel, msg_file_open_error);
        return;
    }
    // A refused or failed read changes nothing.
    if (loaded.read.status != ReadStatus::ok) {
        error_box(panel, read_status_message(loaded.read.status));
        return;
    }
    // Samples are applied only after a successful read, then the panel, the listing and the editor
    // are refreshed in that order.
    apply_loaded_samples(generator_state, editor_state, loaded.read.samples);
    odswiez_panel(panel);
    odswiez_tablice(generator_state.tablica_z_danymi, generator_state.liczba_danych);
    redraw_editor(editor_state.waveform_poczatkowaProbka);
}

void save_command(HWND panel) {
    std::optional<std::wstring> path = ask_file_name(true);
    if (!path) return;
    // The file access that save_sample_file writes through.
    Win32SaveFiles files;
    const GeneratorState& s = generator_state;
    SaveResult result = save_sample_file(
        *path, sample_file_bytes(*path, s.tablica_z_danymi, s.liczba_danych, s.predkosc_transmisji_ustawiona),
        files);
    // Any other result shows nothing.
    if (result == SaveResult::open_failed) error_box(panel, msg_file_open_error);
    if (result == SaveResult::write_failed) error_box(panel, msg_file_write_error);
}

void frequency_command(HWND panel) {
    // GetDlgItemInt reads the field as unsigned and gives 0 when it is not a number; odswiez_panel
    // then checks the value and may refuse it.
    generator_state.czestotliwosc = GetDlgItemInt(panel, IDC_CZESTOTLIWOSC, nullptr, FALSE);
    odswiez_panel(panel);
    // The measured duration is cleared on every frequency change.
    SetDlgItemTextW(panel, IDC_DLUGOSC_ZMIERZONA, L"");
}

void display_mode_command(int mode) {
    // Only the listing is rebuilt: the mode changes how samples are written, not the samples
    // themselves.
    generator_state.tryb_wyswietlania_danych = mode;
    odswiez_tablice(generator_state.tablica_z_danymi, generator_state.liczba_danych);
}

void set_small_icon(HWND dialog) {
    // Every dialog shows the icon that wWinMain loads before it opens the first dialog.
    SendMessageW(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
}

// The editor's "Wyjście" and "Odśwież główny panel": the panel follows the edits.
void push_edits_to_panel() {
    GeneratorState& s = generator_state;
    // PlikZaladowany becomes 1 exactly when the edits left at least one sample, and the position
    // returns to the first sample before both refreshes.
    s.PlikZaladowany = s.liczba_danych > 0 ? 1 : 0;
    s.pozycja_w_tablicy = 0;
    odswiez_panel(hDlg_Main);
    odswiez_tablice(s.tablica_z_danymi, s.liczba_danych);
}

void editor_command(HWND control) {
    GeneratorState& s = generator_state;
    // The lParam of WM_COMMAND is the control's handle; a command without one, from a menu or
    // accelerator, is ignored.
    if (!control) return;
    if (control == hButton_WaveformExit) {
        editor_state.waveform_poczatkowaProbka = 0;
        ShowWindow(hWnd_Waveform, SW_HIDE);
        push_edits_to_panel();
    } else if (control == hButton_WaveformZmienLiczbeProbek) {
        // The buffer takes four characters and a terminator, so a longer entry reaches
        // change_sample_count cut to its first four characters.
        wchar_t text[5] = L"";
        GetWindowTextW(hEdit_WaveformLiczbeProbek, text, 5);
        // The refusal box is owned by the editor window, not the panel.
        if (!change_sample_count(s, editor_state, narrow(text))) {
            MessageBoxW(hWnd_Waveform, widen(sample_count_refused_message()).c_str(),
                        widen(caption_error).c_str(), MB_OK | MB_ICONERROR);
        }
        // The editor is redrawn whether the new count was taken or refused.
        redraw_editor(editor_state.waveform_poczatkowaProbka);
    } else if (control == hButton_WaveformOdswiezGlownyPanel) {
        push_edits_to_panel();
        // Focus goes back to the editor, so its WM_KEYDOWN messages keep reaching WndProc.
        SetFocus(hWnd_Waveform);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, PWSTR, int) {
    // The standard control classes are registered before any dialog is created.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = hInstance;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = NazwaKlasy;
    wc.hIconSm = LoadIconW(nullptr, IDI_APPLICATION);
    // A failure shows a warning and ends the program with 1 before any window exists.
    if (!RegisterClassExW(&wc)) {
        MessageBoxW(nullptr, widen(msg_class_registration).c_str(), widen(caption_error).c_str(),
                    MB_OK | MB_ICONWARNING);
        return 1;
    }

    // WS_OVERLAPPED without WS_VISIBLE, 100 by 100, and not shown by this code; it owns the main
    // panel.
    hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, NazwaKlasy, L"Velkaro", WS_OVERLAPPED, CW_USEDEFAULT,
                           CW_USEDEFAULT, 100, 100, nullptr, nullptr, hInstance, nullptr);
    if (!hwnd) {
        MessageBoxW(nullptr, widen(msg_main_window_creation).c_str(), widen(caption_error).c_str(),
                    MB_OK | MB_ICONWARNING);
        return 1;
    }

    hIcon = LoadIconW(hInstance, MAKEINTRESOURCEW(IDI_VELKARO));
    WaveformEditWindow_Create(hInstance);
    // Modal: returns once exit_steps or the library check has ended the panel.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN), hwnd, DlgProc_Main, 0);

    // The panel's exit posted the quit message; it waits here.
    while (GetMessageW(&Komunikat, nullptr, 0, 0) > 0) {
        TranslateMessage(&Komunikat);
        DispatchMessageW(&Komunikat);
    }
    // Every PostQuitMessage here posts 0, so a normal end returns 0.
    return static_cast<int>(Komunikat.wParam);
}

// Serves both windows of the class; painting and keys always act on the editor.
LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint acts on the editor whichever window received WM_PAINT; a different window is
        // validated too, or it would keep receiving WM_PAINT.
        BeginPaint(hWnd_Waveform, &ps);
        redraw_editor(editor_state.waveform_poczatkowaProbka);
        EndPaint(hWnd_Waveform, &ps);
        if (hWnd != hWnd_Waveform) ValidateRect(hWnd, nullptr);
        return 0;
    }
    case WM_ERASEBKGND:
        // The picture is redrawn whole; erasing it first would make it flicker.
        if (hWnd == hWnd_Waveform) return erase_editor_background(hWnd, reinterpret_cast<HDC>(wParam));
        return DefWindowProcW(hWnd, message, wParam, lParam);
    case WM_KEYDOWN:
        // The editor is redrawn only when apply_editor_key returns true.
        if (apply_editor_key(generator_state, editor_state, static_cast<unsigned>(wParam)))
            redraw_editor(editor_state.waveform_poczatkowaProbka);
        return 0;
    case WM_COMMAND:
        editor_command(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_CTLCOLORSTATIC:
        // Static controls get a white background drawn with the stock white brush.
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case WM_CLOSE:
        // DestroyWindow sends WM_DESTROY, which posts the quit message; the control bitmap is
        // freed and its handle cleared, so a second WM_CLOSE deletes nothing twice.
        DestroyWindow(hWnd);
        if (hbmSterowanie) DeleteObject(hbmSterowanie);
        hbmSterowanie = nullptr;
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hWnd, message, wParam, lParam);
    }
}

INT_PTR CALLBACK DlgProc_Main(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    GeneratorState& s = generator_state;
    switch (message) {
    case WM_INITDIALOG:
        set_small_icon(hDlg);
        // The rates are set before guiInit and the first refresh, and guiInit must precede
        // odswiez_panel, which uses the handles it stores.
        init_rates_from_config(hDlg);
        guiInit(hDlg);
        // The step period is written once here; later it changes through show_step_period.
        SetWindowTextW(hText_Okres, std::to_wstring(s.okres_probkowania).c_str());
        odswiez_panel(hDlg);
        // The library is loaded only after the panel is filled; without it the error is shown, the
        // panel ends with 2 and the program quits.
        if (!LoadFTD2XXDLL()) {
            error_box(hDlg, msg_library_missing);
            EndDialog(hDlg, 2);
            PostQuitMessage(0);
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            // Escape and the close box send IDCANCEL, which ends the whole program.
            exit_steps(hDlg);
            break;
        case IDC_WYBIERZ_URZADZENIE:
            run_dialog(hDlg, IDD_OPEN_FTDI_DEVICE, DlgProc_OpenFtdiDevice);
            break;
        case IDC_ODCZYTAJ_PLIK:
            load_command(hDlg);
            break;
        case IDC_RECZNE_STEROWANIE:
            run_dialog(hDlg, IDD_MANUAL_FTDI_OUTPUT, DlgProc_ManualFtdiOutputControl);
            break;
        case IDC_KROK:
            krok_command(s, main_panel);
            break;
        case IDC_SZESNASTKOWO:
            display_mode_command(display_hex);
            break;
        case IDC_DZIESIETNIE:
            display_mode_command(display_decimal);
            break;
        case IDC_BINARNIE:
            display_mode_command(display_binary);
            break;
        case IDC_NA_POCZATEK:
            na_poczatek_command(s, main_panel);
            break;
        case IDC_START:
            start_command(s, main_panel);
            break;
        case IDC_STOP:
            stop_command(s, main_panel);
            break;
        case IDC_USTAW_OKRES:
            // A field that is not a number passes 0 to step_period_command.
            step_period_command(s, main_panel, GetDlgItemInt(hDlg, IDC_OKRES, nullptr, FALSE));
            break;
        case IDC_USTAW_CZESTOTLIWOSC:
            frequency_command(hDlg);
            break;
        case IDC_GENERUJ:
            generuj_command(s, main_panel);
            break;
        case IDC_NEGACJA:
            // Negation changes the samples, so the listing and the editor are both redrawn; the
            // panel's rate texts are not refreshed.
            negate_all_samples(s);
            odswiez_tablice(s.tablica_z_danymi, s.liczba_danych);
            redraw_editor(editor_state.waveform_poczatkowaProbka);
            break;
        case IDC_EDYTOR_GRAFICZNY:
            // The editor is shown and painted before its view is reset, then drawn again from
            // sample 0.
            ShowWindow(hWnd_Waveform, SW_SHOW);
            UpdateWindow(hWnd_Waveform);
            reset_editor_view(editor_state);
            redraw_editor(0);
            break;
        case IDC_ZAPISZ_PLIK:
            save_command(hDlg);
            break;
        case IDC_INFO:
            run_dialog(hDlg, IDD_INFO, DlgProc_Info);
            break;
        }
        // Every command, handled or not, returns TRUE.
        return TRUE;
    case WM_TIMER:
        timer_tick(s, main_panel);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK DlgProc_OpenFtdiDevice(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        set_small_icon(hDlg);
        // An error from begin_device_selection closes the dialog at once with result 2, before any
        // line is listed.
        DeviceList list = begin_device_selection(generator_state, main_panel);
        if (list.error) {
            error_box(hDlg, *list.error);
            EndDialog(hDlg, 2);
            return TRUE;
        }
        SetWindowTextW(hDlg, widen(list.caption).c_str());
        HWND box = GetDlgItem(hDlg, IDC_LISTA_URZADZEN);
        for (const std::string& line : list.lines)
            SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(line).c_str()));
        // The first line is preselected, so OK without a click picks the first device listed.
        SendMessageW(box, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            // With nothing selected LB_GETCURSEL gives LB_ERR, -1, and that index goes to
            // choose_device as it is.
            int index = static_cast<int>(SendDlgItemMessageW(hDlg, IDC_LISTA_URZADZEN, LB_GETCURSEL, 0, 0));
            if (std::optional<std::string> error = choose_device(generator_state, index)) {
                error_box(hDlg, *error);
            } else {
                // Only on success are the manual output button enabled, the panel refreshed and
                // the dialog closed with 1; after an error it stays open for another choice.
                EnableWindow(hButtonManualFtdiOutputControl, TRUE);
                odswiez_panel(hDlg_Main);
                EndDialog(hDlg, 1);
            }
            break;
        }
        case IDCANCEL:
            EndDialog(hDlg, 2);
            break;
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK DlgProc_ManualFtdiOutputControl(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        set_small_icon(hDlg);
        // The port is read once on opening; a failure closes the dialog with result 2.
        PortReading reading = open_and_read_port(generator_state);
        if (reading.error) {
            error_box(hDlg, *reading.error);
            EndDialog(hDlg, 2);
            return TRUE;
        }
        // Bit k checks box IDC_PIN_D0 + k, so a reading of 0x05 checks D0 and D2; the eight boxes
        // need consecutive ids.
        for (int k = 0; k < 8; ++k)
            if (reading.value >> k & 1) CheckDlgButton(hDlg, IDC_PIN_D0 + k, BST_CHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            uint8_t value = 0;
            // The reverse mapping: each checked box k sets bit k, D0 the lowest; the dialog stays
            // open after writing, so several values can be sent in turn.
            for (int k = 0; k < 8; ++k)
                if (IsDlgButtonChecked(hDlg, IDC_PIN_D0 + k) == BST_CHECKED)
                    value |= static_cast<uint8_t>(1 << k);
            if (std::optional<std::string> error = write_port(generator_state, value))
                error_box(hDlg, *error);
            break;
        }
        case IDC_WSZYSTKIE_WYSOKI:
        case IDC_WSZYSTKIE_NISKI:
            // Both buttons only set all eight boxes; nothing reaches the port until OK.
            for (int k = 0; k < 8; ++k)
                CheckDlgButton(hDlg, IDC_PIN_D0 + k,
                               LOWORD(wParam) == IDC_WSZYSTKIE_WYSOKI ? BST_CHECKED : BST_UNCHECKED);
            break;
        case IDCANCEL:
            EndDialog(hDlg, 2);
            break;
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK DlgProc_Info(HWND hDlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        set_small_icon(hDlg);
        return TRUE;
    case WM_COMMAND:
        // The close box and Escape send IDCANCEL, which does not close it.
        if (LOWORD(wParam) == IDOK) EndDialog(hDlg, 2);
        return TRUE;
    }
    return FALSE;
}
