// Every fixed text the program shows, in UTF-8. The user interface converts
// them to UTF-16 for the wide Win32 functions.
#pragma once

// This is the shared caption of the error texts that follow.
inline constexpr const char* caption_error = "Błąd";

// Start-up
inline constexpr const char* msg_class_registration = "Błąd rejestracji klasy okna";
inline constexpr const char* msg_main_window_creation = "Błąd utworzenia głównego okna programu";
inline constexpr const char* msg_editor_window_creation = "Błąd otwarcia okna edytora graficznego";
// This text is shown when the device library cannot be loaded at start-up.
inline constexpr const char* msg_library_missing = "Nie można załadować biblioteki FTD2XX.dll";
// Takes one %s, the calibration text as it was read. The message says that 4.5 is used in its
// place.
inline constexpr const char* fmt_bad_calibration =
    "Nieprawidłowy współczynnik kalibrujący w pliku Velkaro.ini: %s - przyjęto 4.5";

// Sampling rate
inline constexpr const char* fmt_frequency_range_error = "Częstotliwość próbkowania musi być z zakresu od %d do %d";
// Both frequency range texts take two %d arguments, the lower bound first and then the upper.
inline constexpr const char* fmt_frequency_range_label = "Zadana częstotliwość próbkowania w Hz (od %d do %d)";

// Sample files
inline constexpr const char* title_open_file = "Otwórz plik";
inline constexpr const char* title_save_file = "Zapisz plik";
inline constexpr const char* filter_text_files = "Pliki tekstowe (*.txt)";
inline constexpr const char* filter_all_files = "Wszystkie pliki";
inline constexpr const char* filter_vcd_files = "Zrzut zmian wartości (*.vcd)";
inline constexpr const char* msg_file_open_error = "Błąd otwarcia pliku";
// The count of 2000 is part of the text and is not passed as a format argument.
inline constexpr const char* msg_file_too_long = "Plik zawiera więcej niż 2000 próbek";
inline constexpr const char* msg_file_read_error = "Błąd odczytu pliku";
inline constexpr const char* msg_file_write_error = "Błąd zapisu pliku";

// Editing
inline constexpr const char* fmt_max_sample_count = "Maksymalna liczba próbek wynosi %d";

// Device selection and output
inline constexpr const char* msg_device_detection_error = "Błąd w procedurze wykrycia podłączonych urządzeń";
inline constexpr const char* msg_no_device = "Nie wykryto FT232RL lub FT245RL";
// Takes one %d argument, the number of devices detected.
inline constexpr const char* fmt_device_dialog_caption = "Wybierz urządzenie - liczba wykrytych urządzeń: %d";
inline constexpr const char* msg_device_list_error = "Błąd w procedurze pobierania numeru seryjnego urządzenia";
// The literal spans two source lines but is a single string.
inline constexpr const char* msg_device_open_error =
    "Błąd otwarcia urządzenia - sprawdź czy urządzenie jest podłączone";
// This text tells the user to choose a device when none is open.
inline constexpr const char* msg_device_not_open = "Urządzenie nie jest otwarte - wybierz urządzenie";
inline constexpr const char* msg_baud_rate_error = "Błąd ustawienia prędkości transmisji";
inline constexpr const char* msg_write_error = "Błąd zapisu danej do urządzenia";
inline constexpr const char* msg_read_error = "Błąd odczytu danej z urządzenia";
// The 20 ms minimum is fixed in the text and is not passed as a format argument.
inline constexpr const char* msg_min_step_period = "Minimalny okres próbkowania wynosi 20 ms";
