// Burst timing on the virtual chip: the measured duration of "Generuj" and the
// span of the pins' edges in its VCD, each beside the modelled duration
// (samples / achieved frequency). Prints a table; not a test.
#include "core/rate.h"
#include "core/state.h"
#include "device/device_select.h"
#include "device/ftd2xx_module.h"
#include "device/output.h"
#include "tests/support/pin_record.h"
#include "tests/support/rates.h"
#include "tests/support/scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class QuietPanel : public PanelHost {
  public:
    void show_error(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
    void fatal_device_error(const std::string& text) override {
        std::fprintf(stderr, "fatal: %s\n", text.c_str());
    }
    void refresh_panel() override {}
    void highlight_current_line() override {}
    void rebuild_listing() override {}
    void arm_step_timer(uint32_t) override {}
    void kill_step_timer() override {}
    bool loop_checked() override { return false; }
    void show_measured_duration(const std::string&) override {}
    void show_step_period(uint32_t) override {}
};

struct Row {
    uint32_t requested, baud;
    double achieved, modelled_us, czas_us, span_us, modelled_span_us, return_us;
};

constexpr int samples = 2000;
constexpr const char* serial = "VB000001";
constexpr int tx_buffer = 128; // the virtual chip's default

Row run(uint32_t frequency, const std::filesystem::path& folder) {
    const std::string base = "burst-" + std::to_string(frequency);
    std::ofstream(folder / (base + ".ini"), std::ios::binary)
        << "[vchip]\nlog=" << (folder / (base + ".log")).string() << "\nvcd=" << (folder / base).string()
        << "\n[device0]\nserial=" << serial << "\ndescription=Velkaro bench\ntype=FT232R\n";
    set_environment("VELKARO_VCHIP_SETTINGS", (folder / (base + ".ini")).string());
    if (LoadFTD2XXDLL() != 1) {
        std::fprintf(stderr, "the virtual chip could not be loaded\n");
        std::exit(1);
    }
    reload_virtual_chip(d2xx.ftModule);

    GeneratorState s;
    if (!set_rates(s, frequency)) {
        std::fprintf(stderr, "%u Hz is out of range\n", frequency);
        std::exit(1);
    }
    // Every sample differs from the one before and from the idle 0x00, so each is an edge.
    for (int i = 0; i < samples; ++i)
        s.tablica_z_danymi[i] = i % 2 ? 0x00 : 0xFF;
    s.liczba_danych = samples;

    QuietPanel panel;
    if (OpenDevice(s, step_baud_rate) != 0) std::fprintf(stderr, "open failed: %u\n", s.ftStatus);
    generuj_command(s, panel);
    // The chip's buffer is still going out when the write returns; its edges
    // are already in the VCD.
    close_device(s);
    FreeFTD2XXDLL();

    Row row{frequency, s.predkosc_transmisji_baud, s.predkosc_transmisji_ustawiona, 0, s.czas, 0, 0, 0};
    row.modelled_us = samples * 1e6 / row.achieved;
    // The write returns once all but the chip's buffer has gone out.
    row.return_us = (samples - tx_buffer) * 1e6 / row.achieved;
    row.modelled_span_us = (samples - 1) * 1e6 / row.achieved;
    // The pins' edges, without the idle level the recording starts with.
    std::vector<PinChange> edges = read_pins(folder / (base + "-" + serial + ".vcd"));
    if (!edges.empty() && edges.front().ns == 0) edges.erase(edges.begin());
    if (edges.size() >= 2) row.span_us = static_cast<double>(edges.back().ns - edges.front().ns) / 1000.0;
    if (edges.size() != samples) std::fprintf(stderr, "%u Hz: %zu edges recorded\n", frequency, edges.size());
    return row;
}

} // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "velkaro-burst-bench";
    std::filesystem::create_directories(folder);

    std::printf("%d-sample burst, alternating 0xFF/0x00, calibration %.1f\n", samples,
                default_calibration_factor);
    std::printf("%9s %7s %14s %12s %12s %7s %12s %7s %12s %12s %7s\n", "requested", "baud", "achieved Hz",
                "model us", "czas us", "ratio", "return us", "ratio", "edges us", "model us", "ratio");
    for (uint32_t frequency : {900u, 100000u, 1000000u, 4500000u}) {
        Row r = run(frequency, folder);
        std::printf("%9u %7u %14.5f %12.3f %12.3f %7.4f %12.3f %7.4f %12.3f %12.3f %7.4f\n", r.requested,
                    r.baud, r.achieved, r.modelled_us, r.czas_us, r.czas_us / r.modelled_us, r.return_us,
                    r.czas_us / r.return_us, r.span_us, r.modelled_span_us, r.span_us / r.modelled_span_us);
    }
    std::printf("model: samples / achieved frequency; return: (samples - %d buffered) / achieved frequency;\n"
                "edges: first to last change of the pins in the VCD, modelled as %d sample periods\n",
                tx_buffer, samples - 1);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
