// The console program's own texts (UTF-8). Every message it shares with the
// program comes from core/messages.h; the labels are the panel's.
#pragma once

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

// Usage errors: one line naming the word, then where to find help.
inline constexpr const char* msg_no_command = "Brak polecenia";
inline constexpr const char* fmt_unknown_command = "Nieznane polecenie: %s";
inline constexpr const char* fmt_unknown_option = "Nieznana opcja %s";
inline constexpr const char* fmt_did_you_mean = "%s; czy chodziło o %s?";
inline constexpr const char* fmt_option_not_taken = "Polecenie %s nie przyjmuje opcji %s";
inline constexpr const char* fmt_option_repeated = "Opcja %s podana więcej niż raz";
inline constexpr const char* fmt_missing_option = "Brak wymaganej opcji %s";
inline constexpr const char* fmt_missing_value = "Brak wartości opcji %s";
inline constexpr const char* fmt_flag_with_value = "Opcja %s nie przyjmuje wartości";
inline constexpr const char* fmt_missing_argument = "Brak wymaganego argumentu %s";
inline constexpr const char* fmt_extra_argument = "Nadmiarowy argument: %s";
inline constexpr const char* fmt_out_of_range = "Wartość %s poza zakresem %s";
inline constexpr const char* fmt_option_out_of_range = "Wartość %s opcji %s poza zakresem %s";
inline constexpr const char* fmt_bad_number = "Nieprawidłowa liczba: %s";
inline constexpr const char* fmt_option_bad_number = "Nieprawidłowa liczba w opcji %s: %s";
inline constexpr const char* fmt_bad_choice = "Nieprawidłowa wartość: %s";
inline constexpr const char* fmt_option_bad_choice = "Nieprawidłowa wartość opcji %s: %s";
inline constexpr const char* fmt_allowed_choices = "%s (dozwolone: %s)";
inline constexpr const char* fmt_help_pointer = "Pomoc: velkaro-cli %s";

// Help.
inline constexpr const char* msg_usage_head = "Użycie: velkaro-cli POLECENIE [ARGUMENTY] [OPCJE]";
inline constexpr const char* fmt_command_usage = "Użycie: velkaro-cli %s";
inline constexpr const char* msg_options_head = "Opcje:";
inline constexpr const char* msg_help_option = "ten opis; po poleceniu: opis polecenia z przykładem";
inline constexpr const char* msg_version_option = "wersja programu";
inline constexpr const char* msg_required = "wymagana";
inline constexpr const char* fmt_example = "Przykład: %s";
inline constexpr const char* msg_exit_codes =
    "Kody wyjścia: 0 wykonano, 1 błędne wywołanie, 2 błąd pliku, 3 błąd urządzenia.";
inline constexpr const char* fmt_version = "velkaro-cli %s";
