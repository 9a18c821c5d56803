// What the device operations need from the main panel that shows them. The
// user interface implements it with the real windows; tests record the calls.
#pragma once
#include <cstdint>
#include <string>

class PanelHost {
  public:
    virtual ~PanelHost() = default;
    // Modal error box (caption "Błąd", error icon) owned by the panel.
    virtual void show_error(const std::string& text) = 0;
    // The box, then the panel's exit steps: device closed, panel ended,
    // library released, quit posted.
    virtual void fatal_device_error(const std::string& text) = 0;
    virtual void refresh_panel() = 0;                    // odswiez_panel
    virtual void highlight_current_line() = 0;           // odswiez_okno
    virtual void rebuild_listing() = 0;                  // odswiez_tablice of all samples
    virtual void arm_step_timer(uint32_t period_ms) = 0; // SetTimer(ID_TIMER): arms or restarts
    virtual void kill_step_timer() = 0;
    virtual bool loop_checked() = 0;                                  // the "Pętla" check box
    virtual void show_measured_duration(const std::string& text) = 0; // field 40020
    virtual void show_step_period(uint32_t period_ms) = 0;            // field 40011
};
