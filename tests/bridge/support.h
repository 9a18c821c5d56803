// The helper as a separate process over the virtual chip (settings, log and
// pin recording in a fresh folder), and the bridge library bound as a program
// binds its D2XX library.
#pragma once
#include "bridge/socket.h"
#include "bridge/token.h"
#include "device/ftd2xx_module.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bridge_test {

class Helper {
  public:
    // Starts velkaro-bridge on a free port of 127.0.0.1 with these [vchip] and
    // chip settings; waits until its token file is there.
    explicit Helper(const std::string& settings = "");
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    void kill(int signal);
    // Waits for the process to end; its exit status.
    int wait();

    std::filesystem::path folder;
    bridge::TokenFile file;
    std::string log_text() const;
    std::vector<std::string> calls() const; // the log's lines without their times
    // The bytes on D0..D7 after each change, from the pin recording.
    std::vector<uint8_t> pins(const std::string& serial = "VK000001") const;
    // A connection that has said hello with this token (and read the answer when there is one).
    bridge::Stream connect(const bridge::Token& token, bool* welcomed = nullptr) const;

  private:
    pid_t pid_ = -1;
};

// The bridge library (libftd2xx.so of the bridge folder), bound into a table.
const D2xxTable& bridge_library();

// Points the bridge library at the helper through $XDG_RUNTIME_DIR alone.
void use_token_file_of(const Helper& helper);

} // namespace bridge_test
