// The INI reader, the number reader and the rate model on any configuration
// file: a factor always in range, and the first refresh accepts the initial
// frequency.
#include "core/rate.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto value = ini_value(text, "parameters", "wsp_kal"); value && value->size() > 63) std::abort();
    parse_decimal_c_locale(text);

    Calibration c = calibration_from_config(text);
    if (!(c.factor >= 0.005 && c.factor <= 2147.483647)) std::abort();
    if (c.error_message && c.factor != 4.5) std::abort();

    GeneratorState s;
    init_rates(s, c.factor);
    if (check_requested_frequency(s).rejected) std::abort();
    RateTexts t = derive_rates(s);
    if (s.predkosc_transmisji_baud == 0 || t.achieved.empty() || t.estimate.empty()) std::abort();
    return 0;
}
