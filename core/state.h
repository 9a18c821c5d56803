// The program-wide state of the generator and of the graphical editor.
#pragma once
#include <cstdint>

constexpr int max_liczba_danych = 2000;
constexpr uint32_t baud_min = 200;
constexpr uint32_t baud_max = 1000000;
constexpr unsigned ID_TIMER = 1;

constexpr uint32_t initial_baud_rate = 200;
constexpr uint32_t initial_step_period_ms = 500;
constexpr uint32_t min_step_period_ms = 20;
constexpr uint32_t step_baud_rate = 9600;
constexpr double default_calibration_factor = 4.5;

// Display modes of the listing; each is also the length of one listing line.
constexpr int32_t display_hex = 10;
constexpr int32_t display_decimal = 11;
constexpr int32_t display_binary = 16;

// Flags are 32-bit integers holding 0 or 1.
struct GeneratorState {
    uint8_t tablica_z_danymi[max_liczba_danych] = {};
    int32_t liczba_danych = 0;
    int32_t pozycja_w_tablicy = 0;
    int32_t tryb_wyswietlania_danych = 0;
    double wspolczynnik_kalibrujacy = 0.0;
    uint32_t predkosc_transmisji_baud = initial_baud_rate;
    uint32_t czestotliwosc = 0;
    uint32_t predkosc_transmisji_zadana = 0;
    uint32_t f_min = 0;
    uint32_t f_max = 0;
    double predkosc_transmisji_ustawiona = 0.0;
    double czas = 0.0;
    uint32_t okres_probkowania = initial_step_period_ms;
    int32_t TimerOn = 0;
    int32_t generowanie = 0;
    int32_t petla = 0;
    int32_t PlikZaladowany = 0;
    int32_t UrzadzenieOtwarte = 0;
    int32_t DeviceIsOpen = 0;
    int32_t iDevice = 0;
    void* ftHandle = nullptr; // FT_HANDLE
    uint32_t ftStatus = 0;    // FT_STATUS
    uint8_t Value = 0;
    // A failed step's report is on screen: timer ticks skip their step meanwhile,
    // so repeated failures never stack reports.
    int32_t step_failure_shown = 0;
};

constexpr int wykresLiczbaProbek = 32;

struct EditorState {
    int32_t waveform_poczatkowaProbka = 0;
    int32_t waveformEdytowanaProbka = 0;
    int32_t waveformEdytowanyBit = 0;
};

// The one instance of each, for the life of the process.
extern GeneratorState generator_state;
extern EditorState editor_state;
