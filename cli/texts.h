// The console program's own texts (UTF-8). Every message it shares with the
// program comes from core/messages.h; the labels are the panel's.
#pragma once

inline constexpr const char* cli_usage =
    "Użycie: velkaro-cli POLECENIE [OPCJE]\n"
    "  list [--driver D]                      podłączone układy (numer: SN: numer seryjny: opis)\n"
    "  info PLIK [--freq HZ]                  parametry przebiegu, jak na panelu\n"
    "  play PLIK --freq HZ [--device N] [--repeat N]\n"
    "                                         przebieg szybkozmienny N razy (domyślnie raz)\n"
    "  step PLIK --period MS [--device N] [--loop]\n"
    "                                         praca krokowa co MS ms; Ctrl+C przerywa\n"
    "  set BAJT [--device N]                  ustawia wyjścia D7..D0 (0..255 lub 0x00..0xFF)\n"
    "  get [--device N]                       odczytuje stan wyjść D7..D0\n"
    "  convert WE WY [--freq HZ]              tekst <-> zrzut VCD, według rozszerzeń .txt/.vcd\n"
    "  calibrate [--device N]                 mierzy współczynnik kalibrujący układu\n"
    "Opcje:\n"
    "  --factor X    współczynnik kalibrujący zamiast wsp_kal z pliku Velkaro.ini\n"
    "  --device N    numer układu z listy (domyślnie 0)\n"
    "  --driver D    d2xx (biblioteka FTDI) lub libftdi (libftdi1, Linux); domyślnie d2xx,\n"
    "                gdy jego biblioteka jest dostępna, w przeciwnym razie libftdi\n"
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
// With two drivers found, each listed chip says whose it is.
inline constexpr const char* fmt_driver_mark = " [%s]";
// libftdi1 could not open the chip: why, and what to do.
inline constexpr const char* msg_usb_permission =
    "Brak uprawnień do urządzenia USB. Dodaj regułę udev, np. jako /etc/udev/rules.d/99-velkaro.rules:";
inline constexpr const char* udev_rule =
    "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6001\", MODE=\"0660\", "
    "GROUP=\"plugdev\", TAG+=\"uaccess\"";
inline constexpr const char* msg_udev_reload =
    "Następnie: sudo udevadm control --reload-rules && sudo udevadm trigger, i podłącz układ ponownie.";
inline constexpr const char* msg_usb_busy =
    "Układ jest zajęty: używa go inny program (nie udało się przejąć jego interfejsu USB).";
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
