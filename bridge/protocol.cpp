/*
 * Turns requests and replies into length-prefixed frames and back. Writer appends little-endian
 * fields after a zeroed header and fills in the body length in frame(); body_length reads that
 * header back and bounds it. A body starts with the protocol version and a call byte, which
 * replies mark with reply_flag, and a reply then carries a status before the call's own fields.
 * Reader latches the first read past the end. Both decoders reject a wrong version, an unknown
 * call, a length field that disagrees with the bytes left, or leftover bytes.
 */
#include "bridge/protocol.h"

#include <algorithm>

namespace bridge {

namespace {

constexpr uint8_t reply_flag = 0x80;
// Four u32 fields, a 16-byte serial, a 64-byte description and a u64 handle: 104 bytes per node.
constexpr size_t node_size = 4 * 4 + 16 + 64 + 8;

class Writer {
  public:
    // Starts with frame_header_size zero bytes, which frame() overwrites with the body length.
    Writer() : out_(frame_header_size, 0) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u32(uint32_t v) {
        // Little-endian: 0x11223344 goes out as 44 33 22 11.
        for (int s = 0; s < 32; s += 8)
            out_.push_back(static_cast<uint8_t>(v >> s));
    }
    void u64(uint64_t v) {
        // Low half first, matching Reader::u64.
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    std::vector<uint8_t> frame() {
        // The header counts only the body: a 10-byte body puts 10 in the lowest header byte and 0
        // in the rest.
        const size_t n = out_.size() - frame_header_size;
        for (size_t i = 0; i < frame_header_size; ++i)
            out_[i] = static_cast<uint8_t>(n >> (8 * i));
        // out_ is moved out, so each Writer builds one frame.
        return std::move(out_);
    }

  private:
    std::vector<uint8_t> out_;
};

// Reads fields in order; any read past the end marks the body as malformed.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    // Returns 0 after a failed read, so callers check ok() or done() rather than the value.
    uint8_t u8() { return take(1) ? in_[pos_ - 1] : 0; }
    uint32_t u32() {
        if (!take(4)) return 0;
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | in_[pos_ - 4 + i];
        return v;
    }
    uint64_t u64() {
        // Kept as its own statement so the low half is read first. In a single expression the two
        // u32() calls could run in either order.
        uint64_t lo = u32();
        return lo | static_cast<uint64_t>(u32()) << 32;
    }
    void bytes(void* p, size_t n) {
        if (take(n)) std::copy_n(in_.data() + pos_ - n, n, static_cast<uint8_t*>(p));
    }
    size_t left() const { return in_.size() - pos_; }
    // Everything read, nothing left over.
    bool done() const { return ok_ && pos_ == in_.size(); }
    bool ok() const { return ok_; }

  private:
    bool take(size_t n) {
        // Compares n with the bytes left rather than adding it to pos_, which cannot overflow.
        // Once a take fails, every later take fails too.
        if (!ok_ || n > in_.size() - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool known(uint8_t call) {
    // Accepts every value up to Call::close, which is right only while close is the
    // highest-numbered call and every value below it is a call.
    return call <= static_cast<uint8_t>(Call::close);
}

} // namespace

std::vector<uint8_t> encode(const Request& r) {
    Writer w;
    w.u8(protocol_version);
    w.u8(static_cast<uint8_t>(r.call));
    switch (r.call) {
    case Call::hello:
        w.bytes(r.token.data(), r.token.size());
        break;
    case Call::create_device_info_list:
    case Call::get_device_info_list:
        break;
    case Call::open:
        // A negative index travels as its two's-complement u32, and decode_request casts it back.
        w.u32(static_cast<uint32_t>(r.index));
        break;
    case Call::set_bit_mode:
        w.u64(r.handle);
        w.u8(r.mask);
        w.u8(r.mode);
        break;
    case Call::set_baud_rate:
    // These two calls share a layout: the handle, then a u32.
    case Call::read:
        w.u64(r.handle);
        w.u32(r.value);
        break;
    case Call::write:
        w.u64(r.handle);
        // Length prefix, which decode_request checks against the bytes left.
        w.u32(static_cast<uint32_t>(r.data.size()));
        w.bytes(r.data.data(), r.data.size());
        break;
    case Call::close:
        w.u64(r.handle);
        break;
    }
    return w.frame();
}

std::vector<uint8_t> encode(const Reply& r) {
    Writer w;
    w.u8(protocol_version);
    // The reply flag in the call byte lets decode_reply tell a reply from a request.
    w.u8(static_cast<uint8_t>(static_cast<uint8_t>(r.call) | reply_flag));
    // Every reply carries a status, even for calls with no further fields.
    w.u32(r.status);
    switch (r.call) {
    case Call::create_device_info_list:
    case Call::write:
        w.u32(r.count);
        break;
    case Call::get_device_info_list:
        w.u32(static_cast<uint32_t>(r.nodes.size()));
        for (const Node& n : r.nodes) {
            w.u32(n.flags);
            w.u32(n.type);
            w.u32(n.id);
            w.u32(n.locid);
            w.bytes(n.serial.data(), n.serial.size());
            w.bytes(n.description.data(), n.description.size());
            w.u64(n.handle);
        }
        break;
    case Call::open:
        w.u64(r.handle);
        break;
    case Call::read:
        w.u32(static_cast<uint32_t>(r.data.size()));
        w.bytes(r.data.data(), r.data.size());
        break;
    case Call::hello:
    case Call::set_bit_mode:
    case Call::set_baud_rate:
    case Call::close:
        break;
    }
    return w.frame();
}

std::optional<size_t> body_length(std::span<const uint8_t, frame_header_size> header) {
    size_t n = 0;
    for (size_t i = frame_header_size; i-- > 0;)
        n = n << 8 | header[i];
    // A body needs at least the version and call bytes, and one longer than max_body is refused.
    if (n < 2 || n > max_body) return std::nullopt;
    return n;
}

std::optional<Request> decode_request(std::span<const uint8_t> body) {
    Reader in(body);
    if (in.u8() != protocol_version) return std::nullopt;
    const uint8_t call = in.u8();
    // ok() catches a body too short to hold the call byte.
    if (!in.ok() || !known(call)) return std::nullopt;
    Request r;
    r.call = static_cast<Call>(call);
    switch (r.call) {
    case Call::hello:
        in.bytes(r.token.data(), r.token.size());
        break;
    case Call::create_device_info_list:
    case Call::get_device_info_list:
        break;
    case Call::open:
        r.index = static_cast<int32_t>(in.u32());
        break;
    case Call::set_bit_mode:
        r.handle = in.u64();
        r.mask = in.u8();
        r.mode = in.u8();
        break;
    case Call::set_baud_rate:
        r.handle = in.u64();
        r.value = in.u32();
        break;
    case Call::read:
        r.handle = in.u64();
        r.value = in.u32();
        // Reads of more than max_data are refused, the same limit the client splits its reads by.
        if (r.value > max_data) return std::nullopt;
        break;
    case Call::write: {
        r.handle = in.u64();
        const uint32_t n = in.u32();
        // The length must equal exactly what remains, so neither short nor padded data passes.
        if (n > max_data || n != in.left()) return std::nullopt;
        r.data.resize(n);
        in.bytes(r.data.data(), n);
        break;
    }
    case Call::close:
        r.handle = in.u64();
        break;
    }
    // A field read past the end, or bytes left over, rejects the whole request.
    if (!in.done()) return std::nullopt;
    return r;
}

std::optional<Reply> decode_reply(std::span<const uint8_t> body) {
    Reader in(body);
    if (in.u8() != protocol_version) return std::nullopt;
    const uint8_t tag = in.u8();
    // A tag without the reply flag, such as a request sent back, is refused.
    if (!in.ok() || !(tag & reply_flag) || !known(tag & ~reply_flag)) return std::nullopt;
    Reply r;
    r.call = static_cast<Call>(tag & ~reply_flag);
    r.status = in.u32();
    switch (r.call) {
    case Call::create_device_info_list:
    case Call::write:
        r.count = in.u32();
        break;
    case Call::get_device_info_list: {
        const uint32_t n = in.u32();
        // n is bounded first and must then account for every remaining byte; 2 nodes need exactly
        // 208.
        if (n > max_nodes || n * node_size != in.left()) return std::nullopt;
        r.nodes.resize(n);
        for (Node& node : r.nodes) {
            node.flags = in.u32();
            node.type = in.u32();
            node.id = in.u32();
            node.locid = in.u32();
            in.bytes(node.serial.data(), node.serial.size());
            in.bytes(node.description.data(), node.description.size());
            node.handle = in.u64();
        }
        break;
    }
    case Call::open:
        r.handle = in.u64();
        break;
    case Call::read: {
        const uint32_t n = in.u32();
        // Same exact-length rule as for write requests, bounded by max_data.
        if (n > max_data || n != in.left()) return std::nullopt;
        r.data.resize(n);
        in.bytes(r.data.data(), n);
        break;
    }
    case Call::hello:
    case Call::set_bit_mode:
    case Call::set_baud_rate:
    case Call::close:
        break;
    }
    if (!in.done()) return std::nullopt;
    return r;
}

} // namespace bridge
