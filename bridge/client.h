// The D2XX side of the bridge: the calls the program makes, forwarded one
// request and one reply at a time over one connection to the helper.
// - No helper (or a refused token): an empty device list, FT_Open fails.
// - The connection lost during a call: that call fails with FT_IO_ERROR, as an
//   unplugged chip does, and so does every later call on a handle of that
//   connection (FT_Close releases it with FT_OK).
#pragma once
#include "bridge/socket.h"
#include "device/d2xx.h"

#include <mutex>

namespace bridge {

class Client {
  public:
    FT_STATUS create_device_info_list(uint32_t* count);
    FT_STATUS get_device_info_list(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count);
    FT_STATUS open(int index, FT_HANDLE* handle);
    FT_STATUS set_bit_mode(FT_HANDLE handle, uint8_t mask, uint8_t mode);
    FT_STATUS set_baud_rate(FT_HANDLE handle, uint32_t baud);
    FT_STATUS write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written);
    FT_STATUS read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* got);
    FT_STATUS close(FT_HANDLE handle);

  private:
    enum class Link { down, lost, ok };
    struct Exchange {
        Link link = Link::down;
        Reply reply;
    };
    // Connects when there is no connection (only for calls without a handle).
    bool connect();
    Exchange exchange(const Request& request);
    // The helper's handle behind one of ours; nothing when it belongs to an
    // earlier connection or was never given out.
    std::optional<uint64_t> remote(FT_HANDLE handle) const;
    FT_HANDLE local(uint64_t remote_handle) const;

    std::mutex mutex_;
    Stream stream_;
    uint64_t generation_ = 0; // counts connections; part of every handle
};

Client& client();

} // namespace bridge
