// The console program's own texts (UTF-8). Every message it shares with the
// program comes from core/messages.h; the labels are the panel's.
#pragma once

inline constexpr const char* cli_usage =
    "Użycie: velkaro-cli POLECENIE [OPCJE]\n"
    "  list                                   podłączone układy (numer: SN: numer seryjny: opis)\n"
    "  info PLIK [--freq HZ]                  parametry przebiegu, jak na panelu\n"
    "  play PLIK --freq HZ [--device N] [--repeat N | --loop] [--idle BAJT] [--strict]\n"
    "                                         przebieg dowolnej długości N razy bez przerw (domyślnie\n"
    "                                         raz) lub do Ctrl+C; --idle: stan wyjść przed i po;\n"
    "                                         --strict: przerwa w wyjściu jest błędem (kod 3)\n"
    "  step PLIK --period MS [--device N] [--loop]\n"
    "                                         praca krokowa co MS ms; Ctrl+C przerywa\n"
    "  set BAJT [--device N]                  ustawia wyjścia D7..D0 (0..255 lub 0x00..0xFF)\n"
    "  get [--device N]                       odczytuje stan wyjść D7..D0\n"
    "  convert WE WY [--freq HZ]              tekst <-> zrzut VCD, według rozszerzeń .txt/.vcd\n"
    "  calibrate [--device N]                 mierzy współczynnik kalibrujący układu\n"
    "Opcje:\n"
    "  --factor X    współczynnik kalibrujący zamiast wsp_kal z pliku Velkaro.ini\n"
    "  --device N    numer układu z listy (domyślnie 0)\n"
    "Kody wyjścia: 0 wykonano, 1 błędne wywołanie, 2 błąd pliku, 3 błąd urządzenia.\n";

// Labels of the panel's fields.
inline constexpr const char* label_sample_count = "Liczba próbek przebiegu:";
inline constexpr const char* label_baud_rate = "Prędkość transmisji w bodach:";
inline constexpr const char* label_achieved = "Ustawiona częstotliwość próbkowania w Hz:";
inline constexpr const char* label_estimate = "Szacunkowa długość przebiegu:";
inline constexpr const char* label_measured = "Zmierzona długość przebiegu:";

// "Zadana częstotliwość próbkowania w Hz (od 900 do 4500000): 1000000" is the
// range label and the accepted frequency.

inline constexpr const char* fmt_device_line = "%d: %s";
// A written or read byte: the pins from D7 to D0, hexadecimal, decimal.
inline constexpr const char* fmt_port_state = "D7..D0: %s (0x%02X, %u)";
inline constexpr const char* fmt_step_sample = "Próbka %d: %u (0x%02X)";
inline constexpr const char* msg_interrupted =
    "Przerwano: wyjścia pozostają w stanie ostatniej zapisanej próbki";
inline constexpr const char* msg_empty_waveform = "Plik nie zawiera próbek";
inline constexpr const char* fmt_converted = "Zapisano %d próbek: %s";

inline constexpr const char* fmt_calibration_point = "%u bodów: %.1f próbek/s, współczynnik %.4f";
inline constexpr const char* fmt_calibration_result =
    "Zmierzony współczynnik kalibrujący: %.4f (rozrzut ±%.4f, %.3f %%)";
inline constexpr const char* msg_calibration_ini = "Do pliku Velkaro.ini, w sekcji [parameters]:";
inline constexpr const char* fmt_calibration_line = "wsp_kal=%.4f";

// The streaming player.
inline constexpr const char* msg_usb_limit = "above about 1 MS/s the chip can only be fed in bursts";
inline constexpr const char* fmt_read_error_line = "%s (wiersz %llu)";
inline constexpr const char* fmt_played = "Odtworzono próbek: %llu";
inline constexpr const char* fmt_sustained = "Średnia częstotliwość wyjścia w Hz: %.1f (%.2f %% ustawionej)";
inline constexpr const char* fmt_gaps = "Przerwy w wyjściu: %llu, łącznie %s";
inline constexpr const char* msg_strict_gap = "Przerwa w wyjściu: układ nie nadążył z próbkami (--strict)";
inline constexpr const char* fmt_interrupted_idle = "Przerwano: wyjścia w stanie spoczynku 0x%02X";
inline constexpr const char* fmt_progress = "%llu%s próbek, %.1f s, pozostało %s, przerwy: %llu";
