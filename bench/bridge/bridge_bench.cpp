// Figures of the bridge (not a test): the time a D2XX call takes through the
// bridge library and velkaro-bridge beside the same call on the virtual chip
// directly, and a burst's measured duration both ways.
// Run it from the native build: build/native/vchip-run/bridge_bench
#include "tests/bridge/support.h"
#include "tests/support/scratch.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace bridge_test;
using Clock = std::chrono::steady_clock;

namespace {

// The virtual chip in this process, without log or pin recording (so both
// ways pay only for the chip model).
D2xxTable direct_library(const std::filesystem::path& settings) {
    // The settings path is put in the environment before the library is loaded, so the chip in it
    // finds the quiet settings whenever it reads them.
    setenv("VELKARO_VCHIP_SETTINGS", settings.c_str(), 1);
    D2xxTable t;
    // RTLD_NOW reports a missing symbol here rather than at its first call; RTLD_LOCAL keeps this
    // copy's D2XX symbols from resolving references in libraries loaded later.
    void* module = dlopen((program_folder() / "libftd2xx.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module || !bind_entry_points(module, t)) {
        // dlerror describes only a failed dlopen, so a loaded module that lacks an entry point
        // gets its own message.
        std::fprintf(stderr, "%s\n", module ? "an entry point is missing" : dlerror());
        std::exit(1);
    }
    return t;
}

FT_HANDLE open_chip(const D2xxTable& t, uint32_t baud) {
    uint32_t n = 0;
    FT_HANDLE h = nullptr;
    // The checks run left to right and stop at the first failure, so with no device listed ft_Open
    // is never tried. Bit mode 1 with mask 0xFF drives all eight pins as outputs in asynchronous
    // bit-bang.
    if (t.ft_CreateDeviceInfoList(&n) != FT_OK || n == 0 || t.ft_Open(0, &h) != FT_OK ||
        t.ft_SetBitMode(h, 0xFF, 1) != FT_OK || t.ft_SetBaudRate(h, baud) != FT_OK) {
        std::fprintf(stderr, "no chip to open\n");
        std::exit(1);
    }
    return h;
}

struct Spread {
    double median, p99;
};

// Sorts a copy, and v must not be empty. With 5000 values the median is v[2500] and p99 is
// v[4950]; with 30 values p99 is v[29], the slowest run.
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]};
}

// Each call is timed on its own, in microseconds, so every figure also carries one std::function
// call, the same for both ways.
std::vector<double> timed(int runs, const std::function<void()>& call) {
    std::vector<double> us;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        call();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return us;
}

} // namespace

int main() {
    // Empty log and vcd values turn both off; the helper and the direct chip get the same text.
    const std::string quiet = "log=\nvcd=\n";
    Helper helper(quiet);
    std::filesystem::path settings = helper.folder / "direct.ini";
    std::ofstream(settings) << "[vchip]\n" << quiet;
    const D2xxTable direct = direct_library(settings);
    use_token_file_of(helper);
    const D2xxTable& bridged = bridge_library();

    constexpr int runs = 5000;
    std::printf("Time per D2XX call, %d calls each (us)\n", runs);
    std::printf("%-34s %10s %10s %10s %10s %12s %12s\n", "", "direct med", "direct p99", "bridge med",
                "bridge p99", "added med", "added p99");
    FT_HANDLE hd = open_chip(direct, 1000000), hb = open_chip(bridged, 1000000);
    uint8_t byte = 0x55;
    // The rows share these through their captures, and each call overwrites n with its count.
    uint32_t n = 0;
    struct Row {
        const char* name;
        std::function<void(const D2xxTable&, FT_HANDLE)> call;
    };
    const Row rows[] = {
        {"FT_SetBaudRate", [](const D2xxTable& t, FT_HANDLE h) { t.ft_SetBaudRate(h, 1000000); }},
        {"FT_Write, 1 byte", [&](const D2xxTable& t, FT_HANDLE h) { t.ft_Write(h, &byte, 1, &n); }},
        {"FT_Read, 1 byte", [&](const D2xxTable& t, FT_HANDLE h) { t.ft_Read(h, &byte, 1, &n); }},
        {"FT_CreateDeviceInfoList", [&](const D2xxTable& t, FT_HANDLE) { t.ft_CreateDeviceInfoList(&n); }},
    };
    // The added columns subtract the direct figures from the bridged ones: a difference of
    // medians, not a median of differences.
    for (const Row& r : rows) {
        Spread d = spread(timed(runs, [&] { r.call(direct, hd); }));
        Spread b = spread(timed(runs, [&] { r.call(bridged, hb); }));
        std::printf("%-34s %10.1f %10.1f %10.1f %10.1f %12.1f %12.1f\n", r.name, d.median, d.p99, b.median,
                    b.p99, b.median - d.median, b.p99 - d.p99);
    }

    // A burst as "Generuj" writes it: 2000 samples at 1 MHz (baud 222222), timed around the write.
    std::vector<uint8_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i);
    std::printf("\nBurst of 2000 samples at 1 MHz (baud 222222, factor 4.5), measured around FT_Write\n"
                "from an idle chip, 30 runs (ms)\n");
    std::printf("%-34s %10s %10s\n", "", "median", "p99");
    for (auto [name, t, h] : {std::tuple{"direct", &direct, hd}, std::tuple{"bridge", &bridged, hb}}) {
        // 222222 × 4.5 ≈ 1 000 000, the burst's 1 MHz sample rate.
        t->ft_SetBaudRate(h, 222222);
        std::vector<double> ms;
        for (int run = 0; run < 30; ++run) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // each burst from an idle chip
            // timed returns microseconds; dividing by 1000 gives milliseconds.
            ms.push_back(timed(1, [&] { t->ft_Write(h, samples.data(), 2000, &n); })[0] / 1000);
        }
        Spread s = spread(ms);
        std::printf("%-34s %10.3f %10.3f\n", name, s.median, s.p99);
    }
    std::printf(
        "(the model's duration: 2000 / 1 MHz = 2.000 ms, less the chip's 128-byte buffer: 1.872 ms)\n");
    direct.ft_Close(hd);
    bridged.ft_Close(hb);
    return 0;
}
