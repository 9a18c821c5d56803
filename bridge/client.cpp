/*
 * Forwards the program's D2XX calls to the helper over a single stream, one request and one reply
 * at a time, with each public method holding mutex_ throughout. Only the list and open calls run
 * connect(). It looks up the endpoint and sends a hello with the token. Once the helper accepts,
 * it installs the stream and increments generation_. Handles given to the program carry
 * generation_ above the helper's 16-bit handle, and remote() rejects any handle from another
 * generation or a closed stream. exchange() closes the stream on any failed send, undecodable
 * reply or reply to another call, so handle calls fail until a list or open call reconnects.
 */
#include "bridge/client.h"
#include "bridge/endpoint.h"

#include <algorithm>
#include <cstring>

namespace bridge {

namespace {

// Our handles: the connection's number above the helper's handle, so a handle
// of a lost connection is never taken for one of a later connection.
constexpr int handle_bits = 16;
// The static_assert ties max_handle to the low 16 bits, so the mask keeps exactly the helper's
// part: generation 3 and helper handle 5 give 3 << 16 | 5 = 196613, and 196613 & handle_mask gives
// back 5.
constexpr uint64_t handle_mask = max_handle;
static_assert(max_handle == (uint64_t{1} << handle_bits) - 1);

} // namespace

// Function-local static: built on first use, with initialization the language makes thread-safe,
// and shared by every exported entry point.
Client& client() {
    static Client c;
    return c;
}

bool Client::connect() {
    // Closing here lets this call reconnect below at once instead of failing later on the dead
    // stream.
    if (stream_.idle_readable()) stream_.close(); // the helper went away since the last call
    // An open stream is reused with no new hello and no new generation, so handles already given
    // out stay valid.
    if (stream_.open()) return true;
    // Looked up on every attempt, so a token file rewritten by a restarted helper is picked up.
    auto endpoint = find_endpoint();
    if (!endpoint) return false;
    Stream s = connect_to(endpoint->host, endpoint->port);
    if (!s.open()) return false;
    Request hello;
    hello.token = endpoint->token;
    if (!s.send_all(encode(hello))) return false;
    auto body = s.receive_frame();
    if (!body) return false;
    auto reply = decode_reply(*body);
    // The helper must answer the hello itself with FT_OK. A refused token gives false, which the
    // list calls report as no devices and open reports as FT_DEVICE_NOT_FOUND.
    if (!reply || reply->call != Call::hello || reply->status != FT_OK) return false;
    stream_ = std::move(s);
    // Counting from 0, the first connection is generation 1, and every handle made under an
    // earlier generation now fails in remote().
    ++generation_;
    return true;
}

Client::Exchange Client::exchange(const Request& request) {
    Exchange x;
    if (!stream_.open()) return x;
    // Past this point any failure means the stream was in use and has been closed, while down only
    // means nothing was sent.
    x.link = Link::lost;
    if (!stream_.send_all(encode(request))) {
        stream_.close();
        return x;
    }
    auto body = stream_.receive_frame();
    auto reply = body ? decode_reply(*body) : std::nullopt;
    // A reply to another call means the two sides are out of step, so the stream cannot carry
    // further requests.
    if (!reply || reply->call != request.call) {
        stream_.close();
        return x;
    }
    x.link = Link::ok;
    x.reply = std::move(*reply);
    return x;
}

// Example: with generation_ 2, handle 0x20005 maps to helper handle 5. After a reconnect
// (generation 3), or once the stream is closed, it maps to nothing.
std::optional<uint64_t> Client::remote(FT_HANDLE handle) const {
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    if (!stream_.open() || value >> handle_bits != generation_ || (value & handle_mask) == 0)
        return std::nullopt;
    return value & handle_mask;
}

FT_HANDLE Client::local(uint64_t remote_handle) const {
    // Callers pass only helper handles from 1 to handle_mask, so the helper's bits cannot spill
    // into the generation.
    return reinterpret_cast<FT_HANDLE>(static_cast<uintptr_t>(generation_ << handle_bits | remote_handle));
}

FT_STATUS Client::create_device_info_list(uint32_t* count) {
    if (!count) return FT_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex_);
    *count = 0;
    // A missing helper is not an error here: the program sees zero devices, as on a machine with
    // none plugged in.
    if (!connect()) return FT_OK;
    Request r;
    r.call = Call::create_device_info_list;
    Exchange x = exchange(r);
    if (x.link != Link::ok) return FT_IO_ERROR;
    // On a helper error, count stays 0 and the helper's status is returned unchanged.
    if (x.reply.status == FT_OK) *count = x.reply.count;
    return x.reply.status;
}

FT_STATUS Client::get_device_info_list(FT_DEVICE_LIST_INFO_NODE* nodes, uint32_t* count) {
    if (!nodes || !count) return FT_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex_);
    *count = 0;
    if (!connect()) return FT_OK;
    Request r;
    r.call = Call::get_device_info_list;
    Exchange x = exchange(r);
    if (x.link != Link::ok) return FT_IO_ERROR;
    if (x.reply.status != FT_OK) return x.reply.status;
    // Every node in the reply is written into nodes, so the caller's array must hold as many
    // entries as the reply carries.
    for (size_t i = 0; i < x.reply.nodes.size(); ++i) {
        const Node& from = x.reply.nodes[i];
        FT_DEVICE_LIST_INFO_NODE& to = nodes[i];
        to.Flags = from.flags;
        to.Type = from.type;
        to.ID = from.id;
        to.LocId = from.locid;
        // Both text fields are copied byte for byte at the destination field's full size, with no
        // terminator added here.
        std::memcpy(to.SerialNumber, from.serial.data(), sizeof to.SerialNumber);
        std::memcpy(to.Description, from.description.data(), sizeof to.Description);
        // A helper handle of 0, or one too large to pack with the generation, is reported as
        // nullptr rather than as a handle remote() would reject.
        to.ftHandle = from.handle != 0 && from.handle <= handle_mask ? local(from.handle) : nullptr;
    }
    *count = static_cast<uint32_t>(x.reply.nodes.size());
    return FT_OK;
}

FT_STATUS Client::open(int index, FT_HANDLE* handle) {
    if (!handle) return FT_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike the list calls, open reports a missing or refusing helper as no such device.
    if (!connect()) return FT_DEVICE_NOT_FOUND;
    Request r;
    r.call = Call::open;
    r.index = index;
    Exchange x = exchange(r);
    if (x.link != Link::ok) return FT_IO_ERROR;
    if (x.reply.status != FT_OK) return x.reply.status;
    // A zero handle would be rejected by remote(), and one above 16 bits would overwrite
    // generation bits.
    if (x.reply.handle == 0 || x.reply.handle > handle_mask) {
        stream_.close(); // a handle we cannot give out: the helper is not one we understand
        return FT_IO_ERROR;
    }
    *handle = local(x.reply.handle);
    return FT_OK;
}

FT_STATUS Client::set_bit_mode(FT_HANDLE handle, uint8_t mask, uint8_t mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto h = remote(handle);
    // Handle calls never connect, so a handle from a lost or earlier connection fails at once
    // without a round trip.
    if (!h) return FT_IO_ERROR;
    Request r;
    r.call = Call::set_bit_mode;
    r.handle = *h;
    r.mask = mask;
    r.mode = mode;
    Exchange x = exchange(r);
    return x.link == Link::ok ? x.reply.status : FT_IO_ERROR;
}

FT_STATUS Client::set_baud_rate(FT_HANDLE handle, uint32_t baud) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto h = remote(handle);
    if (!h) return FT_IO_ERROR;
    Request r;
    r.call = Call::set_baud_rate;
    r.handle = *h;
    r.value = baud;
    Exchange x = exchange(r);
    return x.link == Link::ok ? x.reply.status : FT_IO_ERROR;
}

// Longer writes go as several messages, each answered once the helper's write returned.
FT_STATUS Client::write(FT_HANDLE handle, const void* data, uint32_t n, uint32_t* written) {
    // data may be null only when n is 0.
    if (!written || (!data && n > 0)) return FT_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex_);
    *written = 0;
    auto h = remote(handle);
    if (!h) return FT_IO_ERROR;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    // The do-while means a write of 0 bytes still sends one empty request and returns the helper's
    // status.
    do {
        // Example with n = 2 * max_data + 10: three requests of max_data, max_data and 10 bytes,
        // max_data being the most decode_request accepts.
        const uint32_t chunk = std::min(n - done, max_data);
        Request r;
        r.call = Call::write;
        r.handle = *h;
        r.data.assign(bytes + done, bytes + done + chunk);
        Exchange x = exchange(r);
        if (x.link != Link::ok) return FT_IO_ERROR;
        // A count above what was sent cannot be true, so the stream is closed.
        if (x.reply.count > chunk) {
            stream_.close();
            return FT_IO_ERROR;
        }
        done += x.reply.count;
        *written = done;
        // Stops at the first error or short write, with *written already holding the bytes the
        // helper accepted.
        if (x.reply.status != FT_OK || x.reply.count < chunk) return x.reply.status;
    } while (done < n);
    return FT_OK;
}

FT_STATUS Client::read(FT_HANDLE handle, void* data, uint32_t n, uint32_t* got) {
    if (!got || (!data && n > 0)) return FT_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(mutex_);
    *got = 0;
    auto h = remote(handle);
    if (!h) return FT_IO_ERROR;
    auto* bytes = static_cast<uint8_t*>(data);
    uint32_t done = 0;
    do {
        const uint32_t chunk = std::min(n - done, max_data);
        Request r;
        r.call = Call::read;
        r.handle = *h;
        // value carries how many bytes to read, at most max_data.
        r.value = chunk;
        Exchange x = exchange(r);
        if (x.link != Link::ok) return FT_IO_ERROR;
        if (x.reply.data.size() > chunk) {
            stream_.close();
            return FT_IO_ERROR;
        }
        // The size check above keeps done plus the reply's size within n, so the copy stays inside
        // the caller's buffer.
        std::copy(x.reply.data.begin(), x.reply.data.end(), bytes + done);
        done += static_cast<uint32_t>(x.reply.data.size());
        *got = done;
        // A short read ends the call with the helper's status and *got below n.
        if (x.reply.status != FT_OK || x.reply.data.size() < chunk) return x.reply.status;
    } while (done < n);
    return FT_OK;
}

FT_STATUS Client::close(FT_HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto h = remote(handle);
    if (!h) return FT_OK; // its connection is gone, and the helper closed it then
    Request r;
    r.call = Call::close;
    r.handle = *h;
    Exchange x = exchange(r);
    return x.link == Link::ok ? x.reply.status : FT_IO_ERROR;
}

} // namespace bridge
