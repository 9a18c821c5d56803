// The helper's listening side: accepts connections, lets in only those that
// open with the token, and serves each on its own thread through a D2XX table.
#pragma once
#include "bridge/protocol.h"
#include "device/ftd2xx_module.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

namespace bridge {

class Server {
  public:
    Server(const D2xxTable& table, const Token& token) : table_(table), token_(token) {}
    // Binds and listens; the port actually bound (port 0 picks a free one), or 0 with `error` set.
    uint16_t listen(const std::string& host, uint16_t port, std::string& error);
    // Accepts until stop(); then ends every connection and waits for their threads.
    void run();
    // Safe from a signal handler's thread of control (only sets a flag and wakes run()).
    void stop();

  private:
    void serve(int socket);
    const D2xxTable& table_;
    const Token token_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::mutex chip_; // one library call at a time
    std::mutex sessions_mutex_;
    std::condition_variable sessions_done_;
    std::set<int> sessions_;
};

} // namespace bridge
