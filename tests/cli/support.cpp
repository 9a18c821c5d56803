/*
 * Starts the CLI program as a child process in a CliFolder's scratch folder, with its standard
 * output and error sent to the files cli-stdout and cli-stderr there. After the program ends, both
 * files are read back into a CliRun, together with the exit code and, off Windows, the peak
 * memory. start launches the child and finish waits for it and collects the results. run calls
 * them back to back, while run_and_interrupt_when polls a ready check between the two calls and
 * then sends SIGINT.
 */
#include "support.h"
#include "tests/support/pin_record.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path cli_program() {
#if defined(_WIN32)
    return program_folder() / "velkaro-cli.exe";
#else
    return program_folder() / "velkaro-cli";
#endif
}

// A started process whose output goes to two files.
struct Child {
#if defined(_WIN32)
    // Filled by start_process. finish waits on hProcess and closes both handles; if hProcess is
    // still null it skips all of that, leaving the code at -1.
    PROCESS_INFORMATION info{};
#else
    // Stays -1 when fork fails, so finish skips wait4. The child sees 0 but never returns from
    // start, since it ends in execv or _exit.
    pid_t pid = -1;
#endif
};

// True only when the first argument is one of the six names: {"play", "x"} matches, while
// {"--help", "play"} and an empty list do not.
bool device_command(const std::vector<std::string>& args) {
    for (const char* command : {"list", "play", "step", "set", "get", "calibrate"})
        if (!args.empty() && args[0] == command) return true;
    return false;
}

Child start(const fs::path& dir, const std::vector<std::string>& given, Via via) {
    std::vector<std::string> args = given;
    // The option goes after the caller's arguments, on a copy, so `given` is left as passed.
    if (via == Via::libftdi && device_command(args)) {
        args.push_back("--driver");
        args.push_back("libftdi");
    }
    Child child;
    const fs::path out = dir / "cli-stdout", err = dir / "cli-stderr";
#if defined(_WIN32)
    std::wstring command = L"\"" + cli_program().wstring() + L"\"";
    for (const std::string& a : args) {
        // With input length -1 the null-buffer call counts the terminating null, so the string
        // gets n - 1 characters. An empty argument gives n == 1, an empty string and no second
        // call.
        int n = MultiByteToWideChar(CP_UTF8, 0, a.c_str(), -1, nullptr, 0);
        std::wstring wide(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
        if (n > 1) MultiByteToWideChar(CP_UTF8, 0, a.c_str(), -1, wide.data(), n);
        command += L" \"" + wide + L"\"";
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // CREATE_ALWAYS empties output left by an earlier run in the same folder. The sharing flags
    // let the test read the file while the child still writes it.
    HANDLE out_file = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err_file = CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_file;
    startup.hStdError = err_file;
    start_process(nullptr, command, TRUE, dir.c_str(), startup, child.info);
    CloseHandle(out_file);
    CloseHandle(err_file);
#else
    // Everything inside the pid 0 branch runs only in the child, so the environment change, chdir
    // and descriptor changes leave the test process alone.
    child.pid = fork();
    if (child.pid == 0) {
        // vusb stands in for the system's libusb under the system's libftdi1.
        if (via != Via::d2xx) setenv("LD_LIBRARY_PATH", (program_folder().parent_path() / "vusb").c_str(), 1);
        // Exit codes 126 (folder not entered) and 127 (exec failed) reach CliRun::code like any
        // other exit.
        if (chdir(dir.c_str()) != 0) _exit(126);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::string program = cli_program().string();
        // argv[0] is the program path. execv takes non-const char*, so the arguments are copied
        // into strings that live until execv replaces the process.
        std::vector<char*> argv{program.data()};
        std::vector<std::string> copies(args);
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
#endif
    return child;
}

CliRun finish(const fs::path& dir, Child& child) {
    CliRun run;
#if defined(_WIN32)
    if (child.info.hProcess) {
        WaitForSingleObject(child.info.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(child.info.hProcess, &code);
        run.code = static_cast<int>(code);
        CloseHandle(child.info.hProcess);
        CloseHandle(child.info.hThread);
    }
#else
    int status = 0;
    struct rusage usage {};
    // The code is set only for a normal exit, so a child ended by a signal, such as an unhandled
    // SIGINT, leaves it at -1. ru_maxrss is the peak resident size, in kilobytes on Linux, and
    // stays 0 if wait4 fails.
    if (child.pid > 0 && wait4(child.pid, &status, 0, &usage) == child.pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.peak_kb = usage.ru_maxrss;
#endif
    run.out = read_text(dir / "cli-stdout");
    run.err = read_text(dir / "cli-stderr");
    return run;
}

} // namespace

const char* via_name(Via via) {
    return via == Via::d2xx ? "d2xx" : via == Via::libftdi ? "libftdi" : "both";
}

CliFolder::CliFolder(const std::string& vchip_settings, Via via) : via(via) {
    dir = fresh_folder("velkaro-cli");
    write("vchip.ini", folder_settings(vchip_settings, cli_serial, "Velkaro CLI test"));
    set_environment("VELKARO_VCHIP_SETTINGS", (dir / "vchip.ini").string());
}

CliFolder::~CliFolder() {
    std::error_code ignored;
    // The error_code overload reports failure in `ignored` instead of throwing, so a folder that
    // can't be removed never throws out of the destructor.
    fs::remove_all(dir, ignored);
}

CliRun CliFolder::run(const std::vector<std::string>& args) const {
    Child child = start(dir, args, via);
    return finish(dir, child);
}

#if !defined(_WIN32)
CliRun CliFolder::run_and_interrupt(const std::vector<std::string>& args, const std::string& wait_for) const {
    // find runs on the whole file on each poll, so the awaited text may arrive over several
    // writes.
    return run_and_interrupt_when(args,
                                  [&] { return read("cli-stdout").find(wait_for) != std::string::npos; });
}

CliRun CliFolder::run_and_interrupt_when(const std::vector<std::string>& args,
                                         const std::function<bool()>& ready) const {
    Child child = start(dir, args, via);
    // Generous: only a hung program reaches it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polling every 10 ms; once the deadline passes SIGINT is sent anyway, and the run ends with
    // whatever was written.
    while (!ready() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(child.pid, SIGINT);
    return finish(dir, child);
}
#endif

void CliFolder::write(const std::string& name, const std::string& bytes) const {
    // Binary mode writes the bytes without line-end translation, and the temporary stream flushes
    // and closes at the end of the statement.
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string CliFolder::read(const std::string& name) const {
    return read_text(dir / name);
}

std::vector<uint8_t> CliFolder::pins(const std::string& serial) const {
    return pin_values(read_pins(recording(serial)));
}

// A trailing \r is dropped, so CRLF and LF text give the same lines. For example, "a\n\nb" gives
// three lines with an empty middle one, a final line without a line end still counts, and "" gives
// none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    return result;
}
