// The program's "Zapisz dane do pliku" as a dump, judged by sigrok-cli (the
// reader under PulseView): every sample at its time, across the rate range.
#include "fixture.h"
#include "sigrok.h"

#include <cstdlib>

namespace e2e {
namespace {

class Sigrok : public E2e {};

TEST_F(Sigrok, SavedDumpsGiveTheSamplesBackAtEveryRate) {
    launch();
    std::vector<int> values;
    for (int i = 0; i < 300; ++i)
        values.push_back((i / 3 * 37 + 11) % 256); // runs of three
    ready(values);
    const std::vector<uint8_t> waveform(values.begin(), values.end());
    for (const char* requested : {"900", "10000", "123456", "1000000", "3000000", "4500000"}) {
        app().type(frequency_field, requested);
        app().click(frequency_set);
        const double achieved = std::strtod(app().text(achieved_field).c_str(), nullptr);
        const std::string name = std::string("wave-") + requested + ".vcd";
        app().click(save_file);
        app().file_dialog("Zapisz plik", scratch().path(name));
        EXPECT_FALSE(app().has_box());
        sigrok::Capture c = sigrok::read_vcd(std::filesystem::path(scratch().path(name)));
        EXPECT_EQ(sigrok::differences(c, waveform, achieved), "") << requested << " Hz";
    }
    exit_program();
}

} // namespace
} // namespace e2e
