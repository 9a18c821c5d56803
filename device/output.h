// Playing the waveform out: the burst, single steps and automatic stepping,
// and the step period.
#pragma once
#include "core/state.h"
#include "device/panel_host.h"
#include <cstdint>

void generuj_command(GeneratorState& s, PanelHost& panel);     // "Generuj"
int krok(GeneratorState& s, PanelHost& panel);                 // one step; 1 written, 0 not
void krok_command(GeneratorState& s, PanelHost& panel);        // "Krok"
void start_command(GeneratorState& s, PanelHost& panel);       // "Start"
void stop_command(GeneratorState& s, PanelHost& panel);        // "Stop"
void na_poczatek_command(GeneratorState& s, PanelHost& panel); // "Na początek"
void timer_tick(GeneratorState& s, PanelHost& panel);          // WM_TIMER
// The step period "Ustaw": entered is the field read as an unsigned number.
void step_period_command(GeneratorState& s, PanelHost& panel, uint32_t entered);
