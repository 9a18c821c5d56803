// The streaming readers on any bytes, handed over in small pieces: the same
// samples as the whole-file readers, and a failure exactly where they fail.
#include "core/sample_file.h"
#include "core/sample_stream.h"
#include "core/vcd.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

ByteReader pieces(const std::string& text, size_t piece) {
    size_t at = 0;
    return [&text, piece, at](char* buffer, size_t room) mutable -> long long {
        const size_t n = std::min({room, piece, text.size() - at});
        std::copy_n(text.data() + at, n, buffer);
        at += n;
        return static_cast<long long>(n);
    };
}

std::vector<uint8_t> all_of(SampleStream& stream, size_t step) {
    std::vector<uint8_t> samples(step), out;
    size_t n;
    while ((n = stream.read(samples.data(), step)) > 0 && out.size() <= 4000)
        out.insert(out.end(), samples.begin(), samples.begin() + static_cast<long>(n));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t piece = 1 + size % 7, step = 1 + size % 5;

    std::istringstream in(text);
    SampleReadResult whole = read_samples(in);
    auto stream = open_text_stream(pieces(text, piece));
    std::vector<uint8_t> streamed = all_of(*stream, step);
    if (whole.status == ReadStatus::ok &&
        (streamed != whole.samples || stream->status() != StreamStatus::ended))
        std::abort();

    for (double f : {1e6, 2345678.0}) {
        whole = read_vcd(text, f);
        auto dump = open_vcd_stream(pieces(text, piece), f);
        streamed = all_of(*dump, step);
        if (whole.status == ReadStatus::ok &&
            (streamed != whole.samples || dump->status() != StreamStatus::ended))
            std::abort();
        // Past the cap of all_of the stream is still reading: the failure lies beyond.
        if (whole.status == ReadStatus::read_error && dump->status() == StreamStatus::ended) std::abort();
    }
    return 0;
}
