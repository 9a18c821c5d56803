// The bridge's wire format: one request and one reply per forwarded D2XX call,
// each a frame of a 4-byte little-endian body length and the body. A body
// starts with the protocol version and the call; every size is bounded, and a
// decoder takes exactly one well-formed body or nothing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bridge {

inline constexpr uint8_t protocol_version = 1;
inline constexpr size_t token_size = 32;
inline constexpr uint32_t max_data = 65536;    // bytes of one write or read message
inline constexpr uint32_t max_nodes = 64;      // devices in one list reply
inline constexpr uint64_t max_handle = 0xFFFF; // the helper's handles are 1..max_handle
inline constexpr size_t frame_header_size = 4;
inline constexpr size_t max_body = 16 + max_data + 8;

using Token = std::array<uint8_t, token_size>;

// The call of a message; a reply carries the call it answers. `hello` opens a
// connection with the token.
enum class Call : uint8_t {
    hello = 0,
    create_device_info_list = 1,
    get_device_info_list = 2,
    open = 3,
    set_bit_mode = 4,
    set_baud_rate = 5,
    write = 6,
    read = 7,
    close = 8,
};

struct Request {
    Call call = Call::hello;
    Token token{};              // hello
    int32_t index = 0;          // open
    uint64_t handle = 0;        // calls on an open device
    uint8_t mask = 0, mode = 0; // set_bit_mode
    uint32_t value = 0;         // set_baud_rate: baud; read: bytes wanted
    std::vector<uint8_t> data;  // write
};

struct Node {
    uint32_t flags = 0, type = 0, id = 0, locid = 0;
    std::array<char, 16> serial{};
    std::array<char, 64> description{};
    uint64_t handle = 0;
};

struct Reply {
    Call call = Call::hello;
    uint32_t status = 0;
    uint32_t count = 0;        // create_device_info_list: devices; write: bytes written
    uint64_t handle = 0;       // open
    std::vector<Node> nodes;   // get_device_info_list
    std::vector<uint8_t> data; // read
};

// Whole frames, header included. The request's and reply's sizes must be
// within the bounds above (the encoders do not check them).
std::vector<uint8_t> encode(const Request& request);
std::vector<uint8_t> encode(const Reply& reply);

// The body length a frame header announces, or nothing when it is out of bounds.
std::optional<size_t> body_length(std::span<const uint8_t, frame_header_size> header);

std::optional<Request> decode_request(std::span<const uint8_t> body);
std::optional<Reply> decode_reply(std::span<const uint8_t> body);

} // namespace bridge
