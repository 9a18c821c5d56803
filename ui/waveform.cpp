// Placeholder until the editor window is built: a hidden window of the class.
#include "ui/waveform.h"

HWND hWnd_Waveform;
HWND hEdit_WaveformLiczbeProbek;
HWND hButton_WaveformZmienLiczbeProbek;
HWND hButton_WaveformOdswiezGlownyPanel;
HWND hButton_WaveformExit;
HBITMAP hbmSterowanie;

void WaveformEditWindow_Create(HINSTANCE instance) {
    hWnd_Waveform = CreateWindowExW(WS_EX_CLIENTEDGE, L"Klasa Okienka", L"Edytor graficzny", WS_OVERLAPPED,
                                    CW_USEDEFAULT, CW_USEDEFAULT, wykresWindowSizeX, wykresWindowSizeY, nullptr,
                                    nullptr, instance, nullptr);
}

void RysujSzkielet(HWND, int, const uint8_t*, int) {}

void draw_editor_picture(HDC, int, const uint8_t*, int, const EditorState&) {}
