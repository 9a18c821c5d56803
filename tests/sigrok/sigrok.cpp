/*
 * Runs sigrok-cli to turn a VCD file into raw one-byte samples and compares them with an expected
 * waveform. read_vcd converts the file and strips the leading META lines, taking the sample rate
 * from them; it returns either samples or an error. differences checks the capture's length, then
 * checks each waveform value at the middle of its span. runs folds samples into runs of equal
 * values. On Windows the command goes through a Unix shell with converted paths; elsewhere it goes
 * through std::system.
 */
#include "sigrok.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

#include <cmath>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace sigrok {

namespace {

#if defined(_WIN32)
std::string unix_path(const std::filesystem::path& path) {
    return wine_unix_path(path);
}

// Each argument is wrapped in single quotes so that spaces in paths survive the shell, and all
// output is discarded.
int run(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    std::string command = "/usr/bin/sigrok-cli";
    for (const std::string& a : args)
        command += " '" + a + "'";
    return run_unix_shell(command + " >/dev/null 2>&1", folder, "sigrok-run", 60000);
}
#else
std::string unix_path(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).string();
}

int run(const std::vector<std::string>& args, const std::filesystem::path&) {
    std::string line = "/usr/bin/sigrok-cli";
    for (const std::string& a : args)
        line += " '" + a + "'";
    line += " 2>/dev/null";
    return std::system(line.c_str());
}
#endif

} // namespace

Capture read_vcd(const std::filesystem::path& vcd, int downsample) {
    Capture capture;
    const std::filesystem::path out = vcd.string() + ".bin";
    std::error_code ignored;
    // Removing an old output first means a file left by an earlier run cannot pass the existence
    // check below.
    std::filesystem::remove(out, ignored);
    std::string format = "vcd";
    // For example, downsample 4 gives "vcd:downsample=4"; values of 1 or less leave plain "vcd".
    if (downsample > 1) format += ":downsample=" + std::to_string(downsample);
    int code =
        run({"-I", format, "-i", unix_path(vcd), "-O", "binary", "-o", unix_path(out)}, vcd.parent_path());
    std::string bytes = read_text(out);
    if (code != 0 || !std::filesystem::exists(out)) {
        capture.error = "sigrok-cli failed (exit code " + std::to_string(code) + ")";
        return capture;
    }
    // libsigrok 0.5's binary output begins with its meta packets as text lines.
    size_t at = 0;
    while (bytes.compare(at, 5, "META ") == 0) {
        size_t end = bytes.find('\n', at);
        // A META line without a newline ends the loop and stays in the samples.
        if (end == std::string::npos) break;
        const std::string line = bytes.substr(at, end - at);
        const std::string key = "META samplerate: ";
        // rfind at position 0 tests whether the line starts with the key.
        if (line.rfind(key, 0) == 0) capture.samplerate = std::stoull(line.substr(key.size()));
        at = end + 1;
    }
    capture.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    if (capture.samplerate == 0) capture.error = "sigrok-cli reported no sample rate";
    return capture;
}

std::string differences(const Capture& capture, const std::vector<uint8_t>& waveform, double frequency) {
    if (!capture.error.empty()) return capture.error;
    // For example, a 1 MHz capture of a 1 kHz waveform has 1000 capture samples per waveform
    // sample, so 3 waveform samples expect 3000 within 0.02 * 1000 + 1 = 21.
    const double per_sample = static_cast<double>(capture.samplerate) / frequency;
    const double expected = per_sample * static_cast<double>(waveform.size());
    std::ostringstream why;
    if (std::fabs(static_cast<double>(capture.samples.size()) - expected) > 0.02 * per_sample + 1) {
        why << capture.samples.size() << " samples at " << capture.samplerate << " Hz, expected " << expected;
        return why.str();
    }
    for (size_t i = 0; i < waveform.size(); ++i) {
        // The middle of sample i's span is read to stay clear of its edges: with 1000 per sample,
        // i = 0 reads 500 and i = 2 reads 2500.
        const size_t middle = static_cast<size_t>((static_cast<double>(i) + 0.5) * per_sample);
        if (middle >= capture.samples.size() || capture.samples[middle] != waveform[i]) {
            why << "waveform sample " << i << " is " << int(waveform[i]) << ", sigrok has "
                << (middle < capture.samples.size() ? int(capture.samples[middle]) : -1) << " at its sample "
                << middle;
            return why.str();
        }
    }
    return {};
}

// Neighbouring equal values join one run, so {1, 1, 0} gives runs of value 1 with length 2 and
// value 0 with length 1; empty input gives no runs.
std::vector<Run> runs(const std::vector<uint8_t>& samples) {
    std::vector<Run> out;
    for (uint8_t v : samples) {
        if (out.empty() || out.back().value != v)
            out.push_back({v, 1});
        else
            ++out.back().length;
    }
    return out;
}

} // namespace sigrok
