// A blocking TCP connection carrying the bridge's frames: Winsock on Windows,
// BSD sockets elsewhere.
#pragma once
#include "bridge/protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bridge {

class Stream {
  public:
    Stream() = default;
    explicit Stream(intptr_t socket) : socket_(socket) {}
    ~Stream() { close(); }
    Stream(Stream&& other) noexcept : socket_(other.socket_) { other.socket_ = -1; }
    Stream& operator=(Stream&& other) noexcept;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool open() const { return socket_ != -1; }
    intptr_t native() const { return socket_; }
    bool send_all(const std::vector<uint8_t>& bytes);
    bool receive_all(uint8_t* into, size_t n);
    // One frame's body; nothing when the peer closed, the read failed or the
    // announced length is out of bounds.
    std::optional<std::vector<uint8_t>> receive_frame();
    // Between calls the helper sends nothing: anything to read then (its
    // closing included) means the connection is of no more use.
    bool idle_readable();
    void close();

  private:
    intptr_t socket_ = -1;
};

// A connection to a numeric IPv4 address; closed when nothing listens there.
Stream connect_to(const std::string& host, uint16_t port);
// Turns off the small-packet delay: every frame is a whole message.
void set_no_delay(intptr_t socket);

} // namespace bridge
