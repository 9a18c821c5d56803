// The sample file reader on any bytes: never more than 2000 samples, nothing
// on refusal, and what it reads writes back and reads again unchanged.
#include "core/sample_file.h"

#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    SampleReadResult r = read_samples(in);
    if (r.status != ReadStatus::ok) {
        if (!r.samples.empty() || r.status != ReadStatus::too_many_samples) std::abort();
        return 0;
    }
    if (r.samples.size() > static_cast<size_t>(max_liczba_danych)) std::abort();

    std::istringstream again(write_samples(r.samples.data(), static_cast<int>(r.samples.size())));
    SampleReadResult back = read_samples(again);
    if (back.status != ReadStatus::ok || back.samples != r.samples) std::abort();

    GeneratorState s;
    EditorState e{1999, 31, 7};
    apply_loaded_samples(s, e, r.samples);
    if (s.liczba_danych != static_cast<int32_t>(r.samples.size())) std::abort();
    // A cursor left beyond the new data is brought back by a view reset.
    if (s.liczba_danych > 0 && e.waveform_poczatkowaProbka + e.waveformEdytowanaProbka >= s.liczba_danych)
        std::abort();
    return 0;
}
