/*
 * Runs the velkaro-bridge helper as a child process for tests, then reads back what it left in its
 * own folder. The constructor writes the virtual chip's settings into a fresh folder and spawns
 * the helper with standard output sent to a file and a settings variable naming that folder. It
 * then polls until the token file appears and parses it into `file`. The log and pin readers and
 * `connect` all depend on that folder and on the port from the token file. The destructor kills
 * and reaps the process before deleting the folder, and `bridge_library` loads the bridge's D2XX
 * library once and binds its entry points.
 */
#include "support.h"
#include "tests/support/pin_record.h"
#include "tests/support/scratch.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace bridge_test {

Helper::Helper(const std::string& settings) {
    folder = fresh_folder("velkaro-bridge");
    // The caller's settings text follows the fixed [vchip] lines, so it can add keys to that
    // section or open new ones; the log name is relative, and log_text reads it back as vchip.log.
    std::ofstream(folder / "vchip.ini") << "[vchip]\nlog=vchip.log\nvcd=vchip.vcd\n" << settings;
    const std::string exe = (program_folder() / "velkaro-bridge").string();
    const std::string token = (folder / bridge::token_file_name).string();
    const std::string env_settings = "VELKARO_VCHIP_SETTINGS=" + (folder / "vchip.ini").string();
    // Port 0 lets the system choose a free port; the real one is known only from the token file.
    std::vector<std::string> args = {exe, "--listen", "127.0.0.1:0", "--token-file", token};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {env_settings};
    // The child gets this process's environment minus any inherited VELKARO_VCHIP_SETTINGS, so the
    // entry pointing at this folder is the only one it sees.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("VELKARO_VCHIP_SETTINGS=", 0) != 0) env_text.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 is redirected; the helper's standard error stays shared with the test.
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "helper.out").c_str(), O_WRONLY | O_CREAT, 0600);
    // pid_ is set only when the spawn succeeds; a throw here ends the constructor, so the
    // destructor never runs for this object.
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + exe);
    posix_spawn_file_actions_destroy(&actions);
    // Polls every 2 ms for up to 20 s; the token file's presence is taken as the sign that the
    // helper is ready.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(token)) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("no token file from the helper");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto parsed = bridge::parse_token_file(read_text(token));
    if (!parsed) throw std::runtime_error("unreadable token file");
    file = *parsed;
}

// wait() leaves pid_ at -1, so a test that already reaped the process skips the kill here.
Helper::~Helper() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// pid_ is left as it is; call wait() afterwards to reap the process and read its status.
void Helper::kill(int signal) {
    ::kill(pid_, signal);
}

// Returns the raw waitpid status, to be read with WIFEXITED and the like; once pid_ is -1, later
// calls return 0.
int Helper::wait() {
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

std::string Helper::log_text() const {
    return read_text(folder / "vchip.log");
}

// Each line keeps what follows its first space, e.g. "0.5 FT_Open(index=0) = 0" gives
// "FT_Open(index=0) = 0"; a line with no space stays whole, since npos + 1 wraps to 0.
std::vector<std::string> Helper::calls() const {
    std::vector<std::string> out;
    std::istringstream in(log_text());
    for (std::string line; std::getline(in, line);)
        out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

std::vector<uint8_t> Helper::pins(const std::string& serial) const {
    return pin_values(read_pins(folder / ("vchip-" + serial + ".vcd")));
}

// With welcomed null nothing is read back; otherwise it is true only when a frame arrives,
// decodes, is a hello reply and has status 0.
bridge::Stream Helper::connect(const bridge::Token& token, bool* welcomed) const {
    bridge::Stream s = bridge::connect_to("127.0.0.1", file.port);
    bridge::Request hello;
    hello.token = token;
    s.send_all(bridge::encode(hello));
    if (welcomed) {
        auto body = s.receive_frame();
        auto reply = body ? bridge::decode_reply(*body) : std::nullopt;
        *welcomed = reply && reply->call == bridge::Call::hello && reply->status == 0;
    }
    return s;
}

const D2xxTable& bridge_library() {
    // The function-local static is built once; if the lambda throws, the next call tries again.
    // The module is never closed, so the bound pointers stay valid.
    static const D2xxTable table = [] {
        D2xxTable t;
        void* module = dlopen((program_folder().parent_path() / "bridge" / "libftd2xx.so").c_str(),
                              RTLD_NOW | RTLD_LOCAL);
        if (!module) throw std::runtime_error(dlerror());
        if (!bind_entry_points(module, t)) throw std::runtime_error("an entry point is missing");
        return t;
    }();
    return table;
}

// Overwrites any existing XDG_RUNTIME_DIR of this process and removes the other two variables, so
// that only the helper folder's token file is left to be found.
void use_token_file_of(const Helper& helper) {
    setenv("XDG_RUNTIME_DIR", helper.folder.c_str(), 1);
    unsetenv("VELKARO_BRIDGE_TOKEN");
    unsetenv("VELKARO_BRIDGE_ADDRESS");
}

} // namespace bridge_test
