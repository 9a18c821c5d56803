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
// Z:\work\x -> /work/x: Wine maps the Unix root to drive Z.
std::string unix_path(const std::filesystem::path& path) {
    std::string p = std::filesystem::absolute(path).generic_string();
    if (p.size() >= 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':') p = p.substr(2);
    return p;
}

// Wine starts a Unix program but gives no handle to wait on or exit code: a
// shell script runs it and leaves its exit code in a file, which is awaited.
int run(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    const std::filesystem::path script = folder / "sigrok-run.sh", status = folder / "sigrok-run.status";
    std::error_code ignored;
    std::filesystem::remove(status, ignored);
    std::string text = "/usr/bin/sigrok-cli";
    for (const std::string& a : args)
        text += " '" + a + "'";
    text += " >/dev/null 2>&1; echo $? >'" + unix_path(status) + ".tmp' && mv '" + unix_path(status) +
            ".tmp' '" + unix_path(status) + "'\n";
    std::ofstream(script, std::ios::binary) << text;
    std::wstring line = L"Z:\\bin\\sh ";
    for (char c : unix_path(script))
        line += static_cast<wchar_t>(static_cast<unsigned char>(c));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!start_process(nullptr, line, FALSE, nullptr, startup, process)) return -1;
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (!std::filesystem::exists(status)) {
        if (GetTickCount64() > deadline) return -2;
        Sleep(10);
    }
    int code = -3;
    std::ifstream(status) >> code;
    return code;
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
    std::filesystem::remove(out, ignored);
    std::string format = "vcd";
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
        if (end == std::string::npos) break;
        const std::string line = bytes.substr(at, end - at);
        const std::string key = "META samplerate: ";
        if (line.rfind(key, 0) == 0) capture.samplerate = std::stoull(line.substr(key.size()));
        at = end + 1;
    }
    capture.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    if (capture.samplerate == 0) capture.error = "sigrok-cli reported no sample rate";
    return capture;
}

std::string differences(const Capture& capture, const std::vector<uint8_t>& waveform, double frequency) {
    if (!capture.error.empty()) return capture.error;
    const double per_sample = static_cast<double>(capture.samplerate) / frequency;
    const double expected = per_sample * static_cast<double>(waveform.size());
    std::ostringstream why;
    if (std::fabs(static_cast<double>(capture.samples.size()) - expected) > 0.02 * per_sample + 1) {
        why << capture.samples.size() << " samples at " << capture.samplerate << " Hz, expected " << expected;
        return why.str();
    }
    for (size_t i = 0; i < waveform.size(); ++i) {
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
