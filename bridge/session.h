// One connection's calls, carried out through a D2XX table. The connection
// sees only the handles it opened, as small numbers; the library's own
// handles never leave the helper, and what the connection left open is closed
// with it.
#pragma once
#include "bridge/protocol.h"
#include "device/ftd2xx_module.h"

#include <map>
#include <mutex>

namespace bridge {

class Session {
  public:
    // Calls into the table hold the lock: one call at a time over all connections.
    Session(const D2xxTable& table, std::mutex& lock) : table_(table), lock_(lock) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The reply to a decoded request other than hello.
    Reply handle(const Request& request);

  private:
    FT_HANDLE find(uint64_t id) const;
    const D2xxTable& table_;
    std::mutex& lock_;
    std::map<uint64_t, FT_HANDLE> open_; // our number -> the library's handle
    uint64_t next_id_ = 1;
};

} // namespace bridge
