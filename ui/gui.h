// The main panel's control handles and its refresh operations.
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>
#include <string_view>

// The panel itself: refreshes reach it whichever window asks.
extern HWND hDlg_Main;

extern HWND hButtonManualFtdiOutputControl;
extern HWND hButtonKrok;
extern HWND hButtonNaPoczatek;
extern HWND hButtonAutomatStart;
extern HWND hButtonAutomatStop;
extern HWND hButtonGeneruj;
extern HWND hText_Info;
extern HWND hText_Okres;
extern HWND hText_LiczbaProbek;
extern HWND hText_DlugoscPrzebiegu;
extern HWND hCheckBox_Negacja;
extern HWND hCheckBox_Petla;
extern HWND hButtonZmienPredkosc;
extern HWND hButtonEdytorGraficzny;
extern HWND hButtonSaveFile;

// Stores the panel and the handles of its fifteen controls.
void guiInit(HWND panel);

// The panel's fields from the rate model, then its enable rules.
void odswiez_panel(HWND window);
// Rebuilds the listing from count samples, then highlights the current line.
void odswiez_tablice(const uint8_t* data, int count);
// Selects the line of the current sample and scrolls it to the top.
void odswiez_okno();
// Appends text at the end of an edit control.
LRESULT AppendWindowText(HWND window, const wchar_t* text);

// The program's texts are UTF-8; the W functions take UTF-16.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

// Modal error box: caption "Błąd", error icon.
void error_box(HWND owner, const std::string& text);
