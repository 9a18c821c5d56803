// velkaro-bridge: serves the D2XX calls of the bridge library (FTD2XX.dll under
// Wine) through a native driver. Listens on 127.0.0.1 unless told otherwise and
// lets in only connections that present the token it leaves in a file for its
// user alone.
#include "bridge/drivers.h"
#include "bridge/endpoint.h"
#include "bridge/server.h"
#include "bridge/token.h"
#include "device/driver.h"
#include "device/ftd2xx_module.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

const char* const usage =
    "usage: velkaro-bridge [--listen ADDR:PORT] [--token-file PATH] [--driver d2xx|libftdi]\n"
    "  --listen      where to listen (default 127.0.0.1:52150; port 0: any free port).\n"
    "                Another address than 127.0.0.1 lets other machines reach the chip:\n"
    "                only for a chip on another machine, on a network you trust.\n"
    "  --token-file  where to write the token (default $XDG_RUNTIME_DIR/velkaro-bridge.token)\n"
    "  --driver      the library that reaches the chip, as velkaro-cli names it\n";

// Set only after the token file is written, so a signal arriving before that finds nothing to
// stop.
bridge::Server* running = nullptr;

void on_signal(int) {
    // The handler only asks the server to stop. main then removes the token file and releases the
    // driver once run() returns.
    if (running) running->stop();
}

bool random_token(bridge::Token& token) {
    size_t done = 0;
    while (done < token.size()) {
        // getrandom may fill fewer bytes than asked, so the loop continues from done. A zero or
        // negative result gives up.
        ssize_t n = getrandom(token.data() + done, token.size() - done, 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Readable by its owner only from the moment it exists; replaced in one step.
bool write_token_file(const std::string& path, const std::string& text) {
    std::string temporary = path + ".new";
    // Removes any leftover temporary file, which O_EXCL would otherwise refuse.
    unlink(temporary.c_str());
    // O_EXCL and O_NOFOLLOW refuse a file or symlink already at the temporary path, and mode 0600
    // applies from creation.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok =
        fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close is checked too, and its failure fails the write even when every byte went out.
    ok = close(fd) == 0 && ok;
    // rename replaces the file in one step, so a reader sees the old token or the new one, never a
    // partial file.
    if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

int fail(const std::string& message, int code) {
    std::fprintf(stderr, "velkaro-bridge: %s\n", message.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", token_path;
    std::optional<std::string> wanted_driver;
    uint16_t port = bridge::default_port;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Every option except help takes a value, so a final argument without one is reported
        // here.
        if (i + 1 >= argc) return fail(a + " needs a value or is unknown\n" + usage, 1);
        std::string v = argv[++i];
        if (a == "--listen") {
            if (!bridge::parse_address(v, host, port)) return fail("not ADDR:PORT: " + v, 1);
        } else if (a == "--token-file") {
            token_path = v;
        } else if (a == "--driver") {
            wanted_driver = v;
        } else {
            return fail("unknown option " + a + "\n" + usage, 1);
        }
    }
    if (token_path.empty()) {
        const std::optional<std::string> path = bridge::default_token_path();
        if (!path) return fail("XDG_RUNTIME_DIR is not set; give --token-file PATH", 1);
        token_path = *path;
    }

    std::string error;
    auto driver = bridge::choose_driver(wanted_driver, error);
    // Exit code 3 sets a missing driver library apart from the other failures, which use 1.
    if (!driver) return fail(error, 3);

    bridge::TokenFile file;
    if (!random_token(file.token)) return fail("no random numbers for the token", 1);
    bridge::Server server(d2xx, file.token);
    // With port 0 the system picks a free port. The real port is returned, and 0 means failure
    // with the reason in error.
    file.port = server.listen(host, port, error);
    if (file.port == 0) return fail(error, 1);
    // Written only after listening succeeded, so the file carries the real port.
    if (!write_token_file(token_path, bridge::format_token_file(file)))
        return fail("cannot write the token file " + token_path + ": " + std::strerror(errno), 1);

    running = &server;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A client that disconnects mid-reply then yields a write error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    std::printf("velkaro-bridge: listening on %s:%u, driver %s, token in %s\n", host.c_str(), file.port,
                driver->c_str(), token_path.c_str());
    if (host != "127.0.0.1")
        std::printf("velkaro-bridge: reachable from other machines: whoever has the token drives the chip\n");
    // Flushed so the listening line appears at once even when stdout is a pipe.
    std::fflush(stdout);
    server.run();
    // Removing the token file leaves clients no stale token to find.
    unlink(token_path.c_str());
    release_driver();
    return 0;
}
