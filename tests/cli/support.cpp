#include "support.h"

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path program_folder() {
#if defined(_WIN32)
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(std::wstring(path, n)).parent_path();
#else
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return fs::path(std::string(path, n > 0 ? static_cast<size_t>(n) : 0)).parent_path();
#endif
}

fs::path cli_program() {
#if defined(_WIN32)
    return program_folder() / "velkaro-cli.exe";
#else
    return program_folder() / "velkaro-cli";
#endif
}

void set_environment(const char* name, const std::string& value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A started process whose output goes to two files.
struct Child {
#if defined(_WIN32)
    PROCESS_INFORMATION info{};
#else
    pid_t pid = -1;
#endif
};

bool device_command(const std::vector<std::string>& args) {
    for (const char* command : {"list", "play", "step", "set", "get", "calibrate"})
        if (!args.empty() && args[0] == command) return true;
    return false;
}

Child start(const fs::path& dir, const std::vector<std::string>& given, Via via) {
    std::vector<std::string> args = given;
    if (via == Via::libftdi && device_command(args)) {
        args.push_back("--driver");
        args.push_back("libftdi");
    }
    Child child;
    const fs::path out = dir / "cli-stdout", err = dir / "cli-stderr";
#if defined(_WIN32)
    std::wstring command = L"\"" + cli_program().wstring() + L"\"";
    for (const std::string& a : args) {
        int n = MultiByteToWideChar(CP_UTF8, 0, a.c_str(), -1, nullptr, 0);
        std::wstring wide(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
        if (n > 1) MultiByteToWideChar(CP_UTF8, 0, a.c_str(), -1, wide.data(), n);
        command += L" \"" + wide + L"\"";
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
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
    CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &startup,
                   &child.info);
    CloseHandle(out_file);
    CloseHandle(err_file);
#else
    child.pid = fork();
    if (child.pid == 0) {
        // vusb stands in for the system's libusb under the system's libftdi1.
        if (via != Via::d2xx) setenv("LD_LIBRARY_PATH", (program_folder().parent_path() / "vusb").c_str(), 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        std::string program = cli_program().string();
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
    if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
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
    std::random_device random;
    dir = fs::temp_directory_path() / ("velkaro-cli-" + std::to_string(random()));
    fs::create_directories(dir);
    std::string ini = "[vusb]\nlog=vusb.log\nvcd=pins\n[vchip]\nlog=vchip.log\nvcd=pins\n";
    if (size_t at = vchip_settings.find("[vchip]"); at != std::string::npos)
        ini += vchip_settings.substr(0, at) + vchip_settings.substr(at + 7);
    else
        ini += vchip_settings;
    if (vchip_settings.find("[device") == std::string::npos)
        ini += std::string("\n[device0]\nserial=") + cli_serial + "\ndescription=Velkaro CLI test\n";
    write("vchip.ini", ini);
    set_environment("VELKARO_VCHIP_SETTINGS", (dir / "vchip.ini").string());
}

CliFolder::~CliFolder() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

CliRun CliFolder::run(const std::vector<std::string>& args) const {
    Child child = start(dir, args, via);
    return finish(dir, child);
}

#if !defined(_WIN32)
CliRun CliFolder::run_and_interrupt(const std::vector<std::string>& args, const std::string& wait_for) const {
    Child child = start(dir, args, via);
    // Generous: only a hung program reaches it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read("cli-stdout").find(wait_for) == std::string::npos &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(child.pid, SIGINT);
    return finish(dir, child);
}
#endif

void CliFolder::write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string CliFolder::read(const std::string& name) const {
    return read_text(dir / name);
}

std::vector<uint8_t> CliFolder::pins(const std::string& serial) const {
    // The pins' level after each time stamp that changed them, from the wires D0..D7.
    std::istringstream vcd(read("pins-" + serial + ".vcd"));
    std::vector<uint8_t> values;
    std::map<std::string, int> pin_of;
    std::string token;
    uint8_t level = 0;
    bool changed = false;
    auto flush = [&] {
        if (changed) values.push_back(level);
        changed = false;
    };
    while (vcd >> token) {
        if (token == "$var") {
            std::string kind, width, id, name;
            vcd >> kind >> width >> id >> name;
            if (width == "1" && name.size() == 2 && name[0] == 'D') pin_of[id] = name[1] - '0';
        } else if (token[0] == '#') {
            flush();
        } else if ((token[0] == '0' || token[0] == '1') && pin_of.count(token.substr(1))) {
            const int k = pin_of[token.substr(1)];
            level = static_cast<uint8_t>((level & ~(1 << k)) | ((token[0] - '0') << k));
            changed = true;
        }
    }
    flush();
    return values;
}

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
