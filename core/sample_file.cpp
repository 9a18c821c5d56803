#include "sample_file.h"
#include "editing.h"
#include "line_number.h"
#include "messages.h"

#include <algorithm>
#include <cstring>

namespace {

int clamped_count(int32_t count) {
    return std::clamp(count, 0, max_liczba_danych);
}

} // namespace

SampleReadResult read_samples(std::istream& in) {
    SampleReadResult result;
    if (!in) { // a stream that failed before the first read
        result.status = ReadStatus::read_error;
        return result;
    }
    uint8_t current = 0; // a first line without a number gives 0
    LineNumber line;
    bool line_open = false; // characters of a line not yet ended by LF
    char buffer[4096];

    auto end_line = [&] {
        if (line.has_number()) current = line.value();
        result.samples.push_back(current);
        line = LineNumber{};
        line_open = false;
    };

    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            // Any character after the last allowed line starts one sample too many.
            if (!line_open && result.samples.size() == static_cast<size_t>(max_liczba_danych)) {
                result.status = ReadStatus::too_many_samples;
                result.samples.clear();
                return result;
            }
            line_open = true;
            if (buffer[i] == '\n')
                end_line();
            else
                line.feed(buffer[i]);
        }
    }
    if (in.bad()) {
        result.status = ReadStatus::read_error;
        result.samples.clear();
        return result;
    }
    // A last line without a line end still counts; a final line end adds nothing.
    if (line_open) end_line();
    return result;
}

std::string write_samples(const uint8_t* samples, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += "\r\n";
        text += std::to_string(samples[i]);
    }
    return text;
}

void apply_loaded_samples(GeneratorState& s, EditorState& e, const std::vector<uint8_t>& samples) {
    const int n = clamped_count(static_cast<int32_t>(std::min<size_t>(samples.size(), max_liczba_danych)));
    if (n > 0) std::memcpy(s.tablica_z_danymi, samples.data(), static_cast<size_t>(n));
    s.liczba_danych = n;
    s.pozycja_w_tablicy = 0;
    s.PlikZaladowany = 1;
    if (e.waveform_poczatkowaProbka + e.waveformEdytowanaProbka >= n) reset_editor_view(e);
}

std::string read_status_message(ReadStatus status) {
    switch (status) {
    case ReadStatus::too_many_samples:
        return msg_file_too_long;
    case ReadStatus::read_error:
        return msg_file_read_error;
    case ReadStatus::ok:
        break;
    }
    return {};
}
