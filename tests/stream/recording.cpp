#include "recording.h"

#include <fstream>
#include <map>

std::vector<PinChange> read_recording(const std::filesystem::path& vcd) {
    std::ifstream in(vcd, std::ios::binary);
    std::vector<PinChange> changes;
    std::map<std::string, int> pin_of;
    std::string token;
    uint8_t level = 0;
    int64_t t = 0;
    bool changed = false;
    auto flush = [&] {
        if (changed) changes.push_back({t, level});
        changed = false;
    };
    while (in >> token) {
        if (token == "$var") {
            std::string kind, width, id, name;
            in >> kind >> width >> id >> name;
            if (width == "1" && name.size() == 2 && name[0] == 'D') pin_of[id] = name[1] - '0';
        } else if (token[0] == '#') {
            flush();
            t = std::stoll(token.substr(1));
        } else if ((token[0] == '0' || token[0] == '1') && pin_of.count(token.substr(1))) {
            const int k = pin_of[token.substr(1)];
            level = static_cast<uint8_t>((level & ~(1 << k)) | ((token[0] - '0') << k));
            changed = true;
        }
    }
    flush();
    return changes;
}

RecordingCheck check_recording(const std::vector<PinChange>& changes, uint64_t count,
                               const std::function<uint8_t(uint64_t)>& sample, double period_ns,
                               int64_t from_ns) {
    RecordingCheck r;
    if (count == 0) return r;
    size_t at = 0;
    while (at < changes.size() && (changes[at].t < from_ns || changes[at].level != sample(0)))
        ++at;
    if (at == 0 || at == changes.size()) {
        r.fault = "the first sample is not in the recording";
        return r;
    }
    r.first_ns = static_cast<double>(changes[at].t);
    // Runs of equal samples are one change each.
    uint64_t i = 0;
    while (i < count) {
        const uint8_t value = sample(i);
        uint64_t run = 1;
        while (i + run < count && sample(i + run) == value)
            ++run;
        if (at >= changes.size() || changes[at].level != value) {
            r.fault = "sample " + std::to_string(i) + " (" + std::to_string(value) + ") not where expected";
            return r;
        }
        r.last_ns = static_cast<double>(changes[at].t) + static_cast<double>(run - 1) * period_ns;
        if (at + 1 < changes.size() && i + run < count) {
            const double held = static_cast<double>(changes[at + 1].t - changes[at].t);
            const double pause = held - static_cast<double>(run) * period_ns;
            if (pause > period_ns / 2) {
                ++r.gaps;
                r.gap_ns += pause;
            } else if (pause < -period_ns / 2) {
                r.fault = "sample " + std::to_string(i) + " shorter than its periods";
                return r;
            }
        }
        i += run;
        ++at;
    }
    r.after = at < changes.size() ? changes[at].level : changes[at - 1].level;
    r.whole = true;
    return r;
}
