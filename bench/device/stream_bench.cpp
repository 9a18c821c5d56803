// The streaming player on the virtual chip with its USB limit: a 1 000 000-
// sample counter (read as text) at rates around the limit, the sustained
// output rate and the gaps the player counted beside those in the chip's
// recording; 1000 copies of a 2000-sample waveform; each by overlapped writes
// and by one FT_Write at a time, side by side, and (natively) through the
// system's libftdi1 over vusb; the peak memory of velkaro-cli play for 1 M
// and 16 M samples. Prints figures; not a test.
#include "core/rate.h"
#include "core/sample_stream.h"
#include "device/device_select.h"
#include "device/ftd2xx_module.h"
#include "device/stream_writer.h"
#if !defined(_WIN32)
#include "device/libftdi_table.h"
#endif
#include "tests/stream/recording.h"
#include "tests/support/process.h"
#include "tests/support/rates.h"
#include "tests/support/scratch.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

struct Run {
    StreamReport player;
    RecordingCheck chip;
    double frequency = 0;
};

// Streams `copies` copies of a text waveform to a freshly loaded chip, by
// overlapped writes or by FT_Write.
Run stream(const fs::path& folder, const std::string& text, uint64_t copies, uint32_t frequency,
           bool overlapped_wanted) {
    Run run;
    // A settings file of a new name each run: vusb reads one afresh at the next open.
    static int runs = 0;
    const fs::path settings_file = folder / ("vchip-" + std::to_string(++runs) + ".ini");
    std::ofstream(settings_file) << "[vchip]\nlog=\nvcd=pins\nusb_limit=1\n[vusb]\nlog=\nvcd=pins\n";
    set_environment("VELKARO_VCHIP_SETTINGS", settings_file.string());
    if (!d2xx.ftRelease) reload_virtual_chip(d2xx.ftModule);
    GeneratorState s;
    bool overlapped = false;
    if (!set_rates(s, frequency)) return run;
    if ((overlapped_wanted ? OpenStreamDevice(s, s.predkosc_transmisji_baud, overlapped)
                           : OpenDevice(s, s.predkosc_transmisji_baud)) != 0)
        return run;
    run.frequency = s.predkosc_transmisji_ustawiona;
    StreamSettings settings;
    settings.period_ns = 1e9 / run.frequency;
    settings.overlapped = overlapped;
    WaveformCopies source([&] { return open_text_stream(memory_reader(text.data(), text.size())); }, copies);
    {
        StreamWriter writer(s.ftHandle, settings, stream_chunk_size(run.frequency));
        while (uint8_t* buffer = writer.acquire()) {
            writer.submit(source.read(buffer, writer.chunk_size()));
            if (source.status() != StreamStatus::reading) break;
        }
        writer.close();
        while (!writer.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
        }
        run.player = writer.report();
    }
    close_stream_device(s, overlapped);
    const uint64_t length = source.copy_length();
    run.chip = check_recording(
        read_pins(folder / "pins-VK000001.vcd"), run.player.samples,
        [&](uint64_t i) { return counter(i % length); }, settings.period_ns);
    return run;
}

void print_run(const char* what, const Run& r) {
    const double player_rate =
        static_cast<double>(r.player.samples) * 1e9 / (r.player.end_ns - r.player.first_ns);
    const double chip_rate =
        static_cast<double>(r.player.samples - 1) * 1e9 / (r.chip.last_ns - r.chip.first_ns);
    std::printf("%-22s %9.0f Hz  rate %6.2f %% (chip %6.2f %%)  gaps player %8llu / chip %8llu  "
                "total %9.3f / %9.3f ms  %s\n",
                what, r.frequency, player_rate / r.frequency * 100, chip_rate / r.frequency * 100,
                static_cast<unsigned long long>(r.player.gaps), static_cast<unsigned long long>(r.chip.gaps),
                r.player.gap_ns / 1e6, r.chip.gap_ns / 1e6, r.chip.whole ? "whole" : r.chip.fault.c_str());
}

// velkaro-cli play as its own process; its peak memory in KB.
long play_peak_kb(const fs::path& folder, const fs::path& file) {
    const fs::path cli = program_folder() / "velkaro-cli";
#if defined(_WIN32)
    std::wstring command = L"\"" + cli.wstring() + L".exe\" play \"" + file.wstring() + L"\" --freq 4500000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    SetHandleInformation(null, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.hStdOutput = startup.hStdError = null;
    PROCESS_INFORMATION info{};
    if (!start_process(nullptr, command, TRUE, folder.c_str(), startup, info)) return -1;
    // Read while it runs: some systems report nothing for an ended process.
    SIZE_T peak = 0;
    do {
        PROCESS_MEMORY_COUNTERS memory{};
        if (GetProcessMemoryInfo(info.hProcess, &memory, sizeof memory))
            peak = std::max(peak, std::max(memory.PeakWorkingSetSize, memory.WorkingSetSize));
    } while (WaitForSingleObject(info.hProcess, 10) == WAIT_TIMEOUT);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    CloseHandle(null);
    return static_cast<long>(peak / 1024);
#else
    (void)folder;
    const std::string program = cli.string(), path = file.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("play"),
                            const_cast<char*>(path.c_str()),    const_cast<char*>("--freq"),
                            const_cast<char*>("4500000"),       nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
#endif
}

} // namespace

int main(int, char** argv) {
#if !defined(_WIN32)
    // libftdi1 finds vusb as its libusb only when the process starts with it first in the path.
    const fs::path vusb = program_folder().parent_path() / "vusb";
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (fs::exists(vusb) && (!path || std::string(path).rfind(vusb.string(), 0) != 0)) {
        set_environment("LD_LIBRARY_PATH", vusb.string() + (path ? ":" + std::string(path) : std::string()));
        execv("/proc/self/exe", argv);
    }
#else
    (void)argv;
#endif
    const fs::path folder = fs::temp_directory_path() / "velkaro-stream-bench";
    fs::create_directories(folder);
    // First, while the benchmark is small: a spawned child's peak counts its parent's pages.
    std::printf("peak memory of velkaro-cli play at 4.5 MHz (no log, no recording)\n");
    std::ofstream(folder / "vchip.ini") << "[vchip]\nlog=\nvcd=\n";
    set_environment("VELKARO_VCHIP_SETTINGS", (folder / "vchip.ini").string());
    for (uint64_t samples : {uint64_t{1} << 20, uint64_t{1} << 24}) {
        const fs::path file = folder / "long.txt";
        {
            std::ofstream out(file, std::ios::binary);
            const std::string pair = "1\n2\n";
            for (uint64_t i = 0; i < samples / 2; ++i)
                out << pair;
        }
        std::printf("%10llu samples: %ld KB\n", static_cast<unsigned long long>(samples),
                    play_peak_kb(folder, file));
    }

    std::printf("\n");
    if (!LoadFTD2XXDLL()) {
        std::fprintf(stderr, "no virtual chip beside the benchmark\n");
        return 1;
    }

    std::printf("1 000 000-sample counter, virtual chip with usb_limit = 1\n");
    const std::string million = counter_text(1000000);
    const std::string thousandth = counter_text(2000);
    for (bool overlapped : {true, false}) {
        std::printf("\n%s\n", overlapped ? "overlapped writes, 3 in the driver (as velkaro-cli play)"
                                         : "one FT_Write at a time");
        for (uint32_t f : {100000u, 500000u, 900000u, 2000000u})
            print_run("counter 1 M", stream(folder, million, 1, f, overlapped));
        print_run("2000 x 1000", stream(folder, thousandth, 1000, 500000, overlapped));
    }
    FreeFTD2XXDLL();
#if !defined(_WIN32)
    if (LoadLibftdiTable() == 1) {
        std::printf(
            "\nlibftdi1 over vusb, submitted transfers, 3 at a time (velkaro-cli play --driver libftdi)\n");
        for (uint32_t f : {100000u, 500000u, 900000u, 2000000u})
            print_run("counter 1 M", stream(folder, million, 1, f, true));
        print_run("2000 x 1000", stream(folder, thousandth, 1000, 500000, true));
        FreeFTD2XXDLL();
    }
#endif
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
