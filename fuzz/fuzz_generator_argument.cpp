// The generator-argument parser on any text: a refusal is one line that names the
// argument; an accepted generator drives only its own pins, and 64 samples of it
// come out whole wherever its timing holds at 1 MHz.
#include "core/generator_argument.h"
#include "core/generator_texts.h"
#include "core/generators.h"
#include "core/rate.h"
#include "core/text_format.h"

#include <cstdlib>
#include <string>

namespace {

const GeneratorState& rates_at_1_mhz() {
    static const GeneratorState rates = [] {
        GeneratorState s;
        init_rates(s, 4.5);
        s.czestotliwosc = 1000000;
        check_requested_frequency(s);
        derive_rates(s);
        return s;
    }();
    return rates;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_generator_argument(text);
    if (const std::string* refusal = std::get_if<std::string>(&parsed)) {
        const std::string head = fill_text(fmt_argument_refused, {text, ""});
        if (refusal->compare(0, head.size(), head) != 0) std::abort();
        if (refusal->find('\n', head.size()) != std::string::npos && text.find('\n') == std::string::npos)
            std::abort();
        return 0;
    }
    const GeneratorArgument& g = std::get<GeneratorArgument>(parsed);
    if (g.text != text || g.pins.first < 0 || g.pins.first + g.pins.count > 8) std::abort();
    auto timing = generator_timing(g, rates_at_1_mhz().predkosc_transmisji_ustawiona);
    const GeneratorTiming* t = std::get_if<GeneratorTiming>(&timing);
    if (!t || t->length > 100000) return 0; // refusals search the whole range: covered by the unit tests
    GeneratedWaveform w = generate_waveform({g}, rates_at_1_mhz(), 64);
    if (w.error) return 0;
    if (w.samples.size() != 64) std::abort();
    for (uint8_t v : w.samples)
        if (v & ~driven_pins(g)) std::abort();
    return 0;
}
