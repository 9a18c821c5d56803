// Every command and option of velkaro-cli, in one place: the parser, the help,
// the error messages and the bash completion all follow these tables.
// An option is one row of option_table (its value's field in Arguments picks
// how the value is read); a command is one row of command_table, its
// enumerator in Command, its case in run_command, and its name in the
// `taken_by` sets of the options it takes.
#include "cli/arguments.h"
#include "core/generator_timing.h"
#include "device/driver.h"

namespace {

using C = Command;

// The commands that open a chip.
constexpr CommandSet device_commands{C::play, C::step, C::set, C::get, C::calibrate};
// Every enumerator of Command except help; --factor is the only option taken by this set.
constexpr CommandSet all_commands{C::list, C::info,    C::play,      C::step, C::set,
                                  C::get,  C::convert, C::calibrate, C::gen};

// The one required file of info, play and step. texts appends the word to Arguments::files, so
// those commands find it at files[0]. convert and gen use the same appending rule, which is why
// convert reads WE from files[0] and WY from files[1], while gen's WY lands in files[0] and its
// GENERATOR words go to generators.
const PositionalRule waveform_file{"PLIK", texts(&Arguments::files), PositionalRule::one,
                                   "plik z próbkami: tekst lub zrzut .vcd"};

} // namespace

// Each row holds the command's name as typed, its enumerator, its positionals in the order they
// are read, a one-line summary and an example for help. The vector is built once, on the first
// call, and lives until the program ends, so the returned reference stays valid for every caller.
const std::vector<CommandRule>& command_table() {
    // gen's GENERATOR is one_or_more, so at least one generator word is needed. help's POLECENIE
    // is optional and leaves topic unset when it is absent.
    static const std::vector<CommandRule> table{
        {"list", C::list, {}, "podłączone układy (numer: SN: numer seryjny: opis)", "velkaro-cli list"},
        {"info",
         C::info,
         {waveform_file},
         "parametry przebiegu, jak na panelu",
         "velkaro-cli info wave.txt --freq 1000000"},
        {"play",
         C::play,
         {waveform_file},
         "przebieg dowolnej długości strumieniem: N razy (domyślnie raz) lub do Ctrl+C",
         "velkaro-cli play wave.txt --freq 1000000 --repeat 3"},
        {"step",
         C::step,
         {waveform_file},
         "praca krokowa co MS ms; Ctrl+C przerywa",
         "velkaro-cli step wave.txt --period 100 --loop"},
        {"set",
         C::set,
         {{"BAJT", byte_value(&Arguments::byte), PositionalRule::one, "stan wyjść: 0..255 lub 0x00..0xFF"}},
         "ustawia wyjścia D7..D0",
         "velkaro-cli set 0xA5"},
        {"get", C::get, {}, "odczytuje stan wyjść D7..D0", "velkaro-cli get --device 1"},
        {"convert",
         C::convert,
         {{"WE", texts(&Arguments::files), PositionalRule::one, "plik czytany: tekst lub zrzut .vcd"},
          {"WY", texts(&Arguments::files), PositionalRule::one, "plik zapisywany: .vcd lub tekst"}},
         "tekst <-> zrzut VCD, według rozszerzeń .txt/.vcd",
         "velkaro-cli convert wave.txt wave.vcd --freq 1000000"},
        {"calibrate", C::calibrate, {}, "mierzy współczynnik kalibrujący układu", "velkaro-cli calibrate"},
        {"gen",
         C::gen,
         {{"WY", texts(&Arguments::files), PositionalRule::one, "plik zapisywany: .vcd lub tekst"},
          {"GENERATOR", texts(&Arguments::generators), PositionalRule::one_or_more,
           "RODZAJ:klucz=wartość,... (const, clock, pulse, counter, random, bits, uart, spi, i2c)"}},
         "tworzy przebieg z generatorów; późniejsze nadpisują wcześniejsze na wspólnych wyprowadzeniach",
         "velkaro-cli gen wave.txt --freq 1000000 clock:pin=D0,hz=100000 counter:pins=D4-D7,every=10"},
        {"help",
         C::help,
         {{"POLECENIE", text(&Arguments::topic), PositionalRule::optional, "polecenie do opisania"}},
         "opis polecenia z przykładem",
         "velkaro-cli help play"},
    };
    return table;
}

// Rows hold the name, value rule, usage name, taken_by, required_by and description. The value
// rule's field type decides how the word is read and whether it is checked against low..high or
// against choices. --freq is taken by four commands but required only by play and gen, so info and
// convert, when it is left out, use whatever frequency init_rates sets.
const std::vector<OptionRule>& option_table() {
    // --device accepts 0..2147483647, the whole non-negative int range, and --samples is capped at
    // max_generated_samples cast to int. --driver is taken by list and by each command in
    // device_commands, while --device is taken by device_commands only, since list shows the chips
    // at every index.
    static const std::vector<OptionRule> table{
        // name, value, in the usage, taken by, required by, description
        {"--freq",
         text(&Arguments::freq),
         "HZ",
         {C::info, C::play, C::convert, C::gen},
         {C::play, C::gen},
         "częstotliwość próbkowania w Hz"},
        {"--period",
         text(&Arguments::period),
         "MS",
         {C::step},
         {C::step},
         "okres pracy krokowej w ms (od 20)"},
        {"--device",
         whole(&Arguments::device, 0, 2147483647),
         "N",
         device_commands,
         {},
         "numer układu z listy (domyślnie 0)"},
        {"--driver",
         choice(&Arguments::driver, driver_names),
         "D",
         {C::list, C::play, C::step, C::set, C::get, C::calibrate},
         {},
         "d2xx (biblioteka FTDI) lub libftdi (libftdi1, Linux); bez niej d2xx, gdy jest jego biblioteka"},
        {"--samples",
         whole(&Arguments::samples, 1, static_cast<int>(max_generated_samples)),
         "N",
         {C::gen},
         {},
         "długość przebiegu w próbkach (domyślnie z generatorów)"},
        {"--repeat",
         whole(&Arguments::repeat, 1, 1000000),
         "N",
         {C::play},
         {},
         "ile razy, kopia za kopią bez przerwy (domyślnie raz)"},
        {"--loop",
         flag(&Arguments::loop),
         "",
         {C::step, C::play},
         {},
         "od pierwszej próbki po ostatniej, do Ctrl+C"},
        {"--idle",
         byte_value(&Arguments::idle),
         "BAJT",
         {C::play},
         {},
         "stan wyjść przed pierwszą próbką i po ostatniej (0..255 lub 0x00..0xFF)"},
        {"--strict", flag(&Arguments::strict), "", {C::play}, {}, "przerwa w wyjściu jest błędem (kod 3)"},
        {"--factor",
         real(&Arguments::factor, 0.005, 2147.483647),
         "X",
         all_commands,
         {},
         "współczynnik kalibrujący zamiast wsp_kal z pliku Velkaro.ini"},
    };
    return table;
}
