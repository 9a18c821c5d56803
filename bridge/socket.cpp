/*
 * Wraps a platform socket in a move-only Stream that owns it, holding -1 when closed, and moves
 * the bridge's length-prefixed frames over it with blocking send and recv loops. receive_frame
 * reads the four-byte header, asks body_length whether the announced size is within bounds, and
 * then reads exactly that many bytes. On Windows, Winsock is started once, lazily, by connect_to;
 * elsewhere, sends pass MSG_NOSIGNAL. connect_to returns a closed Stream on any failure, so
 * callers test open().
 */
#include "bridge/socket.h"

#include <algorithm>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace bridge {

namespace {

#if defined(_WIN32)
using native_socket = SOCKET;
// Winsock sends raise no signal when the peer is gone, so no flag is needed on Windows.
constexpr int send_flags = 0;
bool started() {
    // The static initializer runs WSAStartup once per process, thread-safely, and every later call
    // returns that first result.
    static const bool ok = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ok;
}
void close_socket(intptr_t s) {
    closesocket(static_cast<SOCKET>(s));
}
#else
using native_socket = int;
// A peer gone must fail the send, not end the process.
constexpr int send_flags = MSG_NOSIGNAL;
bool started() {
    return true;
}
void close_socket(intptr_t s) {
    ::close(static_cast<int>(s));
}
#endif

} // namespace

// Closes the socket this Stream held before taking the other's, and marks the other closed so that
// only one destructor closes the socket; moving onto itself does nothing.
Stream& Stream::operator=(Stream&& other) noexcept {
    if (this != &other) {
        close();
        socket_ = other.socket_;
        other.socket_ = -1;
    }
    return *this;
}

bool Stream::send_all(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (open() && done < bytes.size()) {
        // Each send call gets at most 1 MiB, so the length passed always fits the int cast.
        const size_t chunk = std::min<size_t>(bytes.size() - done, 1 << 20);
        auto n =
            ::send(static_cast<native_socket>(socket_), reinterpret_cast<const char*>(bytes.data() + done),
                   static_cast<int>(chunk), send_flags);
        // A zero or negative result fails the whole send; any bytes already sent are not taken
        // back.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    // Returns open() rather than true, so sending an empty vector over a closed Stream still
    // reports failure.
    return open();
}

bool Stream::receive_all(uint8_t* into, size_t n) {
    size_t done = 0;
    while (open() && done < n) {
        auto got = ::recv(static_cast<native_socket>(socket_), reinterpret_cast<char*>(into + done),
                          static_cast<int>(n - done), 0);
        // 0 means the peer closed; -1 covers errors and, where SO_RCVTIMEO is set, an expired
        // timeout.
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return open();
}

std::optional<std::vector<uint8_t>> Stream::receive_frame() {
    std::array<uint8_t, frame_header_size> header{};
    if (!receive_all(header.data(), header.size())) return std::nullopt;
    auto length = body_length(header);
    // An out-of-bounds length is refused before the body vector is allocated.
    if (!length) return std::nullopt;
    std::vector<uint8_t> body(*length);
    if (!receive_all(body.data(), body.size())) return std::nullopt;
    return body;
}

// Polls with a zero timeout and returns true when data, a close or an error is pending; a failing
// poll or select also returns true.
bool Stream::idle_readable() {
    if (!open()) return false;
#if defined(_WIN32)
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(socket_), &readable);
    timeval now{};
    // Winsock ignores the first argument of select.
    return select(0, &readable, nullptr, nullptr, &now) != 0;
#else
    pollfd p{static_cast<int>(socket_), POLLIN, 0};
    return poll(&p, 1, 0) != 0;
#endif
}

void Stream::close() {
    if (socket_ != -1) close_socket(socket_);
    socket_ = -1;
}

void set_no_delay(intptr_t s) {
    int on = 1;
    setsockopt(static_cast<native_socket>(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
               sizeof on);
}

Stream connect_to(const std::string& host, uint16_t port) {
    if (!started()) return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return {};
    native_socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#if defined(_WIN32)
    if (s == INVALID_SOCKET) return {};
#else
    if (s < 0) return {};
#endif
    // Wrapped before connect, so the early return on a failed connect closes the socket through
    // the destructor.
    Stream stream(static_cast<intptr_t>(s));
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    set_no_delay(static_cast<intptr_t>(s));
    return stream;
}

} // namespace bridge
