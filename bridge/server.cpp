/*
 * Runs the helper's listening side. listen binds an IPv4 TCP socket and makes a self-pipe; run
 * then polls both and starts a detached thread running serve for each accepted connection. serve
 * admits a connection only if its first frame is a hello carrying the token, and passes every
 * later request to a Session that shares the table and the single chip mutex. sessions_, guarded
 * by sessions_mutex_, lists the live sockets: at shutdown run shuts each one down and waits on
 * sessions_done_ until every serve has erased its own. listen must succeed before run is called,
 * and stop may be called from another thread.
 */
#include "bridge/server.h"
#include "bridge/session.h"
#include "bridge/socket.h"
#include "bridge/token.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace bridge {

namespace {

// A connection has this long to present its token.
constexpr int hello_timeout_s = 5;

// Sets SO_RCVTIMEO so that a blocked recv on this socket fails after `seconds`; a value of 0
// clears the timeout, and reads then wait indefinitely.
void receive_timeout(int socket, int seconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

} // namespace

uint16_t Server::listen(const std::string& host, uint16_t port, std::string& error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton returns 1 only for a dotted numeric IPv4 address; host names are not resolved, so
    // "localhost" is refused.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + host;
        return 0;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // SO_REUSEADDR lets a restarted helper bind the same port while old connections on it are
    // still in TIME_WAIT.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return 0;
    }
    socklen_t size = sizeof address;
    // When port 0 was asked for, the kernel picked the port; getsockname reads it back so the
    // caller can publish the real number.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    // run polls the read end of this pipe, so the byte stop writes to it wakes a blocked poll.
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return 0;
    }
    return ntohs(address.sin_port);
}

void Server::stop() {
    // The flag is set before the write, so a run woken by the byte already sees it; write is one
    // of the calls allowed inside a signal handler.
    stopping_ = true;
    char c = 0;
    [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
}

void Server::run() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Waits with no timeout for a connection or for the wake byte; EINTR from a signal just
        // polls again, and any other error ends accepting.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The wake byte is never read, so after stop the pipe stays readable; the loop condition
        // is what ends the loop.
        if (stopping_ || !(fds[0].revents & POLLIN)) continue;
        int s = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0) continue;
        // The socket is listed under the lock before its thread starts, so run's shutdown reaches
        // it and serve's erase finds it.
        std::lock_guard<std::mutex> lock(sessions_mutex_);
        sessions_.insert(s);
        std::thread([this, s] { serve(s); }).detach();
    }
    ::close(listener_);
    // shutdown makes each session's blocked recv return, so its serve ends, destroys its Session
    // and erases itself; the wait returns once the set is empty.
    std::unique_lock<std::mutex> lock(sessions_mutex_);
    for (int s : sessions_)
        shutdown(s, SHUT_RDWR);
    sessions_done_.wait(lock, [&] { return sessions_.empty(); });
}

// The first frame must arrive within hello_timeout_s and be a hello whose token matches. A
// timeout, a bad frame or a wrong token falls through to the cleanup. After the hello the timeout
// is cleared, because a client may idle between calls. The welcome is a default Reply (call hello,
// status 0). Requests are then answered one at a time, in order; an undecodable frame, a second
// hello or a failed send ends the loop.
void Server::serve(int socket) {
    Stream stream(socket);
    set_no_delay(socket);
    receive_timeout(socket, hello_timeout_s);
    auto body = stream.receive_frame();
    auto hello = body ? decode_request(*body) : std::nullopt;
    // Without the token: closed before any call, and the chip untouched.
    if (hello && hello->call == Call::hello && same_token(hello->token, token_)) {
        receive_timeout(socket, 0);
        Reply welcome;
        if (stream.send_all(encode(welcome))) {
            Session session(table_, chip_); // closes what it opened when it ends
            while (auto frame = stream.receive_frame()) {
                auto request = decode_request(*frame);
                if (!request || request->call == Call::hello) break;
                if (!stream.send_all(encode(session.handle(*request)))) break;
            }
        }
    }
    // Closed while still listed, so its number is not reused by a listed connection.
    std::lock_guard<std::mutex> lock(sessions_mutex_);
    stream.close();
    sessions_.erase(socket);
    sessions_done_.notify_all();
}

} // namespace bridge
