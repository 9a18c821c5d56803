// The dump reader on any bytes, at a frequency picked by the first byte: no
// more than 2000 samples, nothing on refusal, and what it reads writes back as
// a dump and reads again unchanged.
#include "core/vcd.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr double frequencies[] = {900.0, 1234567.0, 3000000.0,    4500000.0,
                                             1.0,   1000.0,    1102040.81633};
    if (size == 0) return 0;
    const double f = frequencies[data[0] % (sizeof frequencies / sizeof frequencies[0])];
    SampleReadResult r = read_vcd(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), f);
    if (r.status != ReadStatus::ok) {
        if (!r.samples.empty()) std::abort();
        return 0;
    }
    if (r.samples.size() > static_cast<size_t>(max_liczba_danych)) std::abort();

    const int count = static_cast<int>(r.samples.size());
    SampleReadResult back = read_vcd(write_vcd(r.samples.data(), count, f), f);
    if (back.status != ReadStatus::ok || back.samples != r.samples) std::abort();
    return 0;
}
