// The texts of the pattern generators (UTF-8): refusals of a generator argument, of its
// timing and of the length, and the lines that report what was generated.
#pragma once

// A refused generator argument: the argument, then what is wrong.
inline constexpr const char* fmt_argument_refused = "Generator %s: %s";
// Filled with the kind name as typed; the list names the same kinds as the parser's table.
inline constexpr const char* fmt_unknown_kind =
    "nieznany rodzaj %s (dozwolone: const, clock, pulse, counter, random, bits, uart, spi, i2c)";
// The key texts take the key as typed.
inline constexpr const char* fmt_unknown_key = "nieznany klucz %s";
inline constexpr const char* fmt_repeated_key = "klucz %s podany dwukrotnie";
inline constexpr const char* fmt_key_missing_value = "brak wartości klucza %s (klucz=wartość)";
inline constexpr const char* fmt_missing_key = "brak wymaganego klucza %s";
// The pin refusals take the key and the value. fmt_bad_pin quotes the whole value, fmt_one_pin
// covers a range given where one pin is needed, and fmt_reversed_range covers a range whose first
// pin is higher.
inline constexpr const char* fmt_bad_pin = "%s=%s: wyprowadzenie poza zakresem D0..D7";
inline constexpr const char* fmt_one_pin = "%s=%s: potrzebne jedno wyprowadzenie D0..D7";
inline constexpr const char* fmt_reversed_range = "%s=%s: odwrócony zakres (najpierw niższe wyprowadzenie)";
// Key, value, then a range text such as '(0..100)', '0..255' or '0..1000 s'.
inline constexpr const char* fmt_key_out_of_range = "%s=%s: wartość poza zakresem %s";
inline constexpr const char* fmt_not_a_number = "%s=%s: to nie jest liczba";
inline constexpr const char* fmt_key_bad_choice = "%s=%s: dozwolone %s";
// Cross-key refusals raised by check_together, with no placeholders.
inline constexpr const char* msg_data_and_hex = "podano jednocześnie data i hex";
inline constexpr const char* msg_no_data = "brak danych: podaj data albo hex";
inline constexpr const char* fmt_bad_hex = "hex=%s: potrzebne pary cyfr szesnastkowych";
inline constexpr const char* fmt_bad_bits = "bits=%s: potrzebne cyfry 0 i 1";
inline constexpr const char* fmt_bad_format =
    "format=%s: potrzebne 5-8 bitów danych, N/E/O i 1 lub 2 bity stopu (np. 8N1)";
// The pin number is filled in as %d after the D, so it prints as D0..D7.
inline constexpr const char* fmt_shared_pin = "wyprowadzenie D%d użyte w dwóch rolach";
// The byte in two hex digits, then the data bit count.
inline constexpr const char* fmt_byte_too_wide = "bajt 0x%02X nie mieści się w %d bitach danych";

// Timing at the achieved frequency.
inline constexpr const char* fmt_timing_refused = "Generator %s: przy %s Hz %s; %s";
// Each timing reason carries the measured value with two decimals; %% prints a literal percent
// sign.
inline constexpr const char* fmt_half_period_too_short = "mniej niż 2 próbki na pół okresu (%.2f)";
inline constexpr const char* fmt_bit_too_short = "mniej niż 2 próbki na bit (%.2f)";
// The 5 and 2 percent here match max_period_error and max_bit_error in generator_timing.cpp.
inline constexpr const char* fmt_period_error = "błąd okresu %.2f %% (dopuszczalne 5 %%)";
inline constexpr const char* fmt_bit_error = "błąd czasu bitu %.2f %% (dopuszczalne 2 %%)";
// Both values are sample counts, passed as long long for %lld.
inline constexpr const char* fmt_width_not_representable =
    "szerokość impulsu %lld próbek przy okresie %lld próbek";
inline constexpr const char* fmt_delay_not_below_period =
    "opóźnienie %lld próbek nie krótsze niż okres %lld próbek";
inline constexpr const char* fmt_duty_not_representable =
    "wypełnienie %.2f %% nieosiągalne przy okresie %lld próbek";
inline constexpr const char* fmt_nearest_usable = "najbliższe użyteczne częstotliwości: %s";
// The typed --freq value, then the achieved frequency already formatted with five decimals. Two of
// these are joined by msg_usable_separator.
inline constexpr const char* fmt_usable_frequency = "--freq %u (%s Hz)";
inline constexpr const char* msg_usable_separator = " i ";
inline constexpr const char* msg_no_usable_frequency = "żadna częstotliwość z zakresu nie wystarcza";

// Length.
inline constexpr const char* fmt_length_too_long_periods =
    "Najkrótsza długość mieszcząca całe okresy wszystkich generatorów to %s próbek, więcej niż 2000; "
    "podaj długość opcją --samples";
inline constexpr const char* msg_length_unknown =
    "Generator random nie ma okresu: podaj długość opcją --samples";
// Both counts are long long: the waveform length and the limit it passed.
inline constexpr const char* fmt_length_over_limit = "Przebieg miałby %lld próbek, więcej niż %lld";
inline constexpr const char* fmt_length_warning =
    "Uwaga: przebieg ma %lld próbek, a panel programu wczytuje najwyżej 2000";

// What was generated, one line per generator.
inline constexpr const char* fmt_report_constant = "%s: stałe 0x%02X";
// In the reports, frequencies and times arrive as text, sample counts as long long, and errors and
// duty as doubles printed with three decimals.
inline constexpr const char* fmt_report_clock =
    "%s: %s Hz (zadane %s Hz, błąd %.3f %%), okres %lld próbek, wypełnienie %.3f %%";
inline constexpr const char* fmt_report_pulse = "%s: okres %lld próbek (%s s), impuls %lld próbek (%s s)";
inline constexpr const char* fmt_report_counter = "%s: okres %lld próbek";
inline constexpr const char* fmt_report_random = "%s: ziarno %u";
inline constexpr const char* fmt_report_bits = "%s: okres %lld próbek";
inline constexpr const char* fmt_report_uart =
    "%s: %.3f próbek na bit, błąd czasu bitu %.3f %%, %d ramek od próbki %lld do %lld";
inline constexpr const char* fmt_report_synchronous =
    "%s: %s Hz (zadane %s Hz, błąd %.3f %%), okres %lld próbek, od próbki %lld do %lld";
