// The wire format: every message encodes and decodes to itself; bodies that
// are cut short, too long, of another version or out of bounds are refused.
#include "bridge/protocol.h"
#include "bridge/token.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bridge;

namespace {

// Removes the 4-byte length header and leaves the body that the decoders take.
std::vector<uint8_t> body(const std::vector<uint8_t>& frame) {
    return {frame.begin() + frame_header_size, frame.end()};
}

// Compares every field that `request` can set.
bool same(const Request& a, const Request& b) {
    return a.call == b.call && a.token == b.token && a.index == b.index && a.handle == b.handle &&
           a.mask == b.mask && a.mode == b.mode && a.value == b.value && a.data == b.data;
}

// Fields sit at their edges so that a field carried too narrow would fail the round trip: a
// negative index, a handle wider than 32 bits, and reads and writes of exactly max_data.
Request request(Call call) {
    Request r;
    r.call = call;
    for (size_t i = 0; i < r.token.size(); ++i)
        r.token[i] = call == Call::hello ? static_cast<uint8_t>(i * 7) : 0;
    switch (call) {
    case Call::open:
        r.index = -3;
        break;
    case Call::set_bit_mode:
        r.handle = 0x1234567890ULL, r.mask = 0xFF, r.mode = 1;
        break;
    case Call::set_baud_rate:
        r.handle = 2, r.value = 9600;
        break;
    case Call::read:
        r.handle = 2, r.value = max_data;
        break;
    case Call::write:
        r.handle = 2, r.data.assign(max_data, 0xA5);
        break;
    case Call::close:
        r.handle = 65535;
        break;
    default:
        break;
    }
    return r;
}

Reply reply(Call call) {
    Reply r;
    r.call = call;
    // Status 7 for set_baud_rate checks that a nonzero chip status survives the encoding.
    r.status = call == Call::set_baud_rate ? 7 : 0;
    if (call == Call::create_device_info_list || call == Call::write) r.count = 2000;
    if (call == Call::open) r.handle = 1;
    if (call == Call::read) r.data = {0x00, 0xA5, 0xFF};
    if (call == Call::get_device_info_list) {
        // The list holds exactly max_nodes entries, the largest number a decoder may accept.
        for (uint32_t i = 0; i < max_nodes; ++i) {
            Node n;
            n.flags = i & 1, n.type = 5, n.id = 0x04036001, n.locid = 0x1000 + i, n.handle = i;
            std::memset(n.serial.data(), 'S', n.serial.size()); // full fields, no NUL
            std::memset(n.description.data(), 'D', n.description.size());
            r.nodes.push_back(n);
        }
    }
    return r;
}

const Call all_calls[] = {Call::hello,
                          Call::create_device_info_list,
                          Call::get_device_info_list,
                          Call::open,
                          Call::set_bit_mode,
                          Call::set_baud_rate,
                          Call::write,
                          Call::read,
                          Call::close};

} // namespace

TEST(Protocol, EveryRequestAndReplyRoundTrips) {
    for (Call c : all_calls) {
        SCOPED_TRACE(static_cast<int>(c));
        std::vector<uint8_t> f = encode(request(c));
        // The header must give the body's length, not the length of the whole frame.
        ASSERT_EQ(body_length(std::span<const uint8_t, 4>(f.data(), 4)), f.size() - frame_header_size);
        auto q = decode_request(body(f));
        ASSERT_TRUE(q);
        EXPECT_TRUE(same(*q, request(c)));

        f = encode(reply(c));
        ASSERT_EQ(body_length(std::span<const uint8_t, 4>(f.data(), 4)), f.size() - frame_header_size);
        auto r = decode_reply(body(f));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->call, c);
        EXPECT_EQ(r->status, reply(c).status);
        EXPECT_EQ(r->count, reply(c).count);
        EXPECT_EQ(r->handle, reply(c).handle);
        EXPECT_EQ(r->data, reply(c).data);
        ASSERT_EQ(r->nodes.size(), reply(c).nodes.size());
        for (size_t i = 0; i < r->nodes.size(); ++i) {
            EXPECT_EQ(r->nodes[i].serial, reply(c).nodes[i].serial);
            EXPECT_EQ(r->nodes[i].locid, reply(c).nodes[i].locid);
            EXPECT_EQ(r->nodes[i].handle, reply(c).nodes[i].handle);
        }
    }
}

TEST(Protocol, EveryCutOrLengthenedBodyIsRefused) {
    for (Call c : all_calls) {
        for (bool is_reply : {false, true}) {
            std::vector<uint8_t> b = body(is_reply ? encode(reply(c)) : encode(request(c)));
            auto decodes = [&](const std::vector<uint8_t>& x) {
                return is_reply ? decode_reply(x).has_value() : decode_request(x).has_value();
            };
            // Each shorter length is tried; bodies over 300 bytes (the long write and the node
            // list) are stepped by 97 to keep the test quick.
            for (size_t n = 0; n < b.size(); n += (b.size() > 300 ? 97 : 1))
                EXPECT_FALSE(decodes({b.begin(), b.begin() + n})) << static_cast<int>(c) << " cut to " << n;
            std::vector<uint8_t> longer = b;
            longer.push_back(0);
            EXPECT_FALSE(decodes(longer)) << static_cast<int>(c);
            std::vector<uint8_t> other_version = b;
            // The first byte of every body is the protocol version.
            other_version[0] = protocol_version + 1;
            EXPECT_FALSE(decodes(other_version)) << static_cast<int>(c);
        }
    }
}

struct Refused {
    const char* name;
    std::vector<uint8_t> body;
    bool is_reply;
};

// Writes a 32-bit value little-endian, the same byte order the bodies use for lengths and counts.
std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Protocol, OutOfBoundsAndUnknownAreRefused) {
    // Eight zero bytes stand in for the handle field of write and read requests.
    const std::vector<uint8_t> handle(8, 0);
    // Request codes here are 0 to 8 and reply codes are the same values plus 0x80 (7 and 0x87 for
    // read), so each code is refused on the wrong side.
    const Refused cases[] = {
        {"unknown call", {protocol_version, 9}, false},
        {"reply as request", {protocol_version, 0x81}, false},
        {"request as reply", cat({{protocol_version, 0x01}, le32(0), le32(1)}), true},
        {"unknown reply", cat({{protocol_version, 0x89}, le32(0)}), true},
        {"write longer than bound",
         cat({{protocol_version, 6}, handle, le32(max_data + 1), std::vector<uint8_t>(max_data + 1)}), false},
        {"write shorter than said", cat({{protocol_version, 6}, handle, le32(3), {1, 2}}), false},
        {"read beyond bound", cat({{protocol_version, 7}, handle, le32(max_data + 1)}), false},
        {"read reply beyond bound",
         cat({{protocol_version, 0x87}, le32(0), le32(max_data + 1), std::vector<uint8_t>(max_data + 1)}),
         true},
        {"more nodes than bound", cat({{protocol_version, 0x82}, le32(0), le32(max_nodes + 1)}), true},
        {"node count without nodes", cat({{protocol_version, 0x82}, le32(0), le32(1)}), true},
    };
    for (const Refused& c : cases)
        EXPECT_FALSE(c.is_reply ? decode_reply(c.body).has_value() : decode_request(c.body).has_value())
            << c.name;

    // Read little-endian, 19 00 01 00 is 0x00010019, which the next line checks equals max_body +
    // 1.
    const uint8_t too_long[4] = {0x19, 0x00, 0x01, 0x00}; // max_body + 1
    const uint8_t too_short[4] = {1, 0, 0, 0};
    const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(max_body + 1, 0x10019u);
    EXPECT_FALSE(body_length(std::span<const uint8_t, 4>(too_long, 4)));
    EXPECT_FALSE(body_length(std::span<const uint8_t, 4>(too_short, 4)));
    EXPECT_FALSE(body_length(std::span<const uint8_t, 4>(huge, 4)));
}

TEST(Token, FileRoundTripsAndRefusesWhatIsNotAToken) {
    TokenFile f;
    for (size_t i = 0; i < f.token.size(); ++i)
        f.token[i] = static_cast<uint8_t>(255 - i);
    f.port = 40001;
    auto back = parse_token_file(format_token_file(f));
    ASSERT_TRUE(back);
    EXPECT_TRUE(same_token(back->token, f.token));
    EXPECT_EQ(back->port, 40001);

    std::string hex = token_hex(f.token);
    // A file without a port line gives default_port, and a CRLF line ending is accepted.
    EXPECT_EQ(parse_token_file("token=" + hex + "\r\n")->port, default_port);
    for (std::string bad :
         std::vector<std::string>{"", "port=1\n", "token=" + hex.substr(1) + "\n",
                                  "token=" + hex.substr(1) + "g\n", "token=" + hex + "\nport=0\n",
                                  "token=" + hex + "\nport=65536\n", "token=" + hex + "\nport=-1\n"})
        EXPECT_FALSE(parse_token_file(bad)) << bad;
    Token other = f.token;
    // Flipping one bit in the last byte is enough for same_token to report a difference.
    other[31] ^= 1;
    EXPECT_FALSE(same_token(other, f.token));
}
