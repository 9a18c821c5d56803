/*
 * Carries out one connection's requests against the D2XX table, each one under the shared chip
 * mutex so that only one library call runs at a time across all connections. handle first resolves
 * the connection's number for calls that act on an open device, then dispatches on the call and
 * fills a Reply that echoes the request's call. Opened devices live in open_, keyed by numbers
 * handed out from 1 upward and never reused; the destructor closes every device still there.
 * largest_list is shared by all sessions, so a list read on any connection is sized from the
 * largest count that any create call reported.
 */
#include "bridge/session.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace bridge {

namespace {

// The largest device count the library reported: a device list read later
// must have room for every node the library writes.
std::atomic<uint32_t> largest_list{0};

} // namespace

// Takes the chip lock like any other call, so closing the leftover devices cannot interleave with
// another session's library call.
Session::~Session() {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto& [id, handle] : open_)
        table_.ft_Close(handle);
}

// Returns null for a number this session never opened or has already closed, and handle turns that
// into FT_INVALID_HANDLE.
FT_HANDLE Session::find(uint64_t id) const {
    auto it = open_.find(id);
    return it == open_.end() ? nullptr : it->second;
}

Reply Session::handle(const Request& q) {
    Reply r;
    r.call = q.call;
    // The lock is held for the whole reply, covering both the table call and the copying of its
    // results.
    std::lock_guard<std::mutex> lock(lock_);
    FT_HANDLE h = nullptr;
    // Calls that act on an open device are refused here, before any library call, when their
    // number is not in open_.
    switch (q.call) {
    case Call::set_bit_mode:
    case Call::set_baud_rate:
    case Call::write:
    case Call::read:
    case Call::close:
        h = find(q.handle);
        if (!h) {
            r.status = FT_INVALID_HANDLE;
            return r;
        }
        break;
    default:
        break;
    }
    switch (q.call) {
    case Call::hello:
        r.status = FT_OK;
        break;
    case Call::create_device_info_list: {
        uint32_t n = 0;
        r.status = table_.ft_CreateDeviceInfoList(&n);
        if (r.status == FT_OK) {
            r.count = n;
            uint32_t seen = largest_list.load();
            // Raises largest_list to n unless a larger value is already stored; a failed exchange
            // reloads `seen` and the loop tries again. For example, seen 2 and n 5 stores 5, while
            // seen 7 and n 5 leaves 7.
            while (n > seen && !largest_list.compare_exchange_weak(seen, n)) {
            }
        }
        break;
    }
    case Call::get_device_info_list: {
        // Sized one node beyond the larger of largest_list and max_nodes: a largest count of 3
        // gives 65 nodes, and 100 gives 101.
        std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(std::max(largest_list.load(), max_nodes) + 1);
        uint32_t n = static_cast<uint32_t>(nodes.size());
        r.status = table_.ft_GetDeviceInfoList(nodes.data(), &n);
        if (r.status != FT_OK) break;
        // The reply carries at most max_nodes nodes, and never more than the buffer held, whatever
        // count the library returned.
        n = std::min({n, max_nodes, static_cast<uint32_t>(nodes.size())});
        for (uint32_t i = 0; i < n; ++i) {
            const FT_DEVICE_LIST_INFO_NODE& from = nodes[i];
            Node to;
            to.flags = from.Flags;
            to.type = from.Type;
            to.id = from.ID;
            to.locid = from.LocId;
            std::memcpy(to.serial.data(), from.SerialNumber, to.serial.size());
            std::memcpy(to.description.data(), from.Description, to.description.size());
            // A node carries this connection's own number only when this session opened that
            // device; otherwise its handle stays 0, so library handles and other sessions' numbers
            // are never exposed.
            for (const auto& [id, handle] : open_)
                if (from.ftHandle != nullptr && handle == from.ftHandle) to.handle = id;
            r.nodes.push_back(to);
        }
        break;
    }
    case Call::open:
        // Numbers stop at max_handle, so once that many devices have been opened on one
        // connection, further opens fail without calling the library.
        if (next_id_ > max_handle) {
            r.status = FT_INSUFFICIENT_RESOURCES;
            break;
        }
        r.status = table_.ft_Open(q.index, &h);
        if (r.status == FT_OK) {
            // Numbers only grow, so a closed number is never given to a later device on this
            // connection.
            r.handle = next_id_++;
            open_[r.handle] = h;
        }
        break;
    case Call::set_bit_mode:
        r.status = table_.ft_SetBitMode(h, q.mask, q.mode);
        break;
    case Call::set_baud_rate:
        r.status = table_.ft_SetBaudRate(h, q.value);
        break;
    case Call::write: {
        uint32_t written = 0;
        std::vector<uint8_t> data = q.data;
        r.status = table_.ft_Write(h, data.data(), static_cast<uint32_t>(data.size()), &written);
        // Clamped to the bytes offered, so the reply never reports more bytes written than were
        // sent.
        r.count = std::min(written, static_cast<uint32_t>(data.size()));
        break;
    }
    case Call::read: {
        // The buffer is sized to the bytes wanted, then cut back to the count the library
        // reported, capped at that size.
        std::vector<uint8_t> data(q.value);
        uint32_t got = 0;
        r.status = table_.ft_Read(h, data.data(), q.value, &got);
        data.resize(std::min(got, q.value));
        r.data = std::move(data);
        break;
    }
    case Call::close:
        // The number is dropped even when the close fails, so the destructor will not close that
        // library handle again.
        r.status = table_.ft_Close(h);
        open_.erase(q.handle);
        break;
    }
    return r;
}

} // namespace bridge
