// The graphical editor window and its picture.
#pragma once
#include "core/state.h"
#include <windows.h>
#include <cstdint>

constexpr int wykresWindowSizeX = 950;
constexpr int wykresWindowSizeY = 730;
constexpr int wykresWysokoscProbki = 40;
constexpr int wykresDlugoscProbki = 25;
constexpr int wykresPoczatekX = 60;
constexpr int wykresPoczatekY = 10;

// The part of the picture copied to the window, and where it goes.
constexpr int picture_shown_width = 870;
constexpr int picture_shown_height = 390;
constexpr int picture_client_x = 35;
constexpr int picture_client_y = 5;

extern HWND hWnd_Waveform;
extern HWND hEdit_WaveformLiczbeProbek;
extern HWND hButton_WaveformZmienLiczbeProbek;
extern HWND hButton_WaveformOdswiezGlownyPanel;
extern HWND hButton_WaveformExit;
extern HBITMAP hbmSterowanie;

// Creates the hidden editor window and its controls, loads the key legend.
void WaveformEditWindow_Create(HINSTANCE instance);

// Draws the editor picture into window (always hWnd_Waveform).
void RysujSzkielet(HWND window, int first, const uint8_t* samples, int count);

// The off-screen part of the picture (grid, labels, traces, cursor), drawn into
// a 950 x 730 picture; RysujSzkielet copies it to the window.
void draw_editor_picture(HDC picture, int first, const uint8_t* samples, int count,
                         const EditorState& cursor);

// WM_ERASEBKGND of the editor window: erases all but the picture and the key
// legend, which every redraw covers in full (erasing them would flicker).
// Returns 1 (background erased).
LRESULT erase_editor_background(HWND window, HDC dc);
