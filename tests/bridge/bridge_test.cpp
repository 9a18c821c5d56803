// The bridge library and velkaro-bridge over the virtual chip: calls reach the
// chip as they would directly, the token keeps strangers out, a helper that is
// down or goes away mid-call, and malformed messages against each side.
#include "support.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <thread>

using namespace bridge_test;
namespace fs = std::filesystem;

namespace {

// SerialNumber and Description are fixed-size char fields that may fill their whole size with no
// NUL, so strnlen stops at `size` instead of reading past the field.
std::string node_text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// Waits until the condition holds; false after the deadline.
template <class F> bool eventually(F condition, std::chrono::seconds deadline = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The condition is tested before each 1 ms sleep, so one that already holds returns at once;
    // once the deadline has passed, it returns false without testing again.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The helper ended the connection without a reply (and did not merely keep it waiting).
bool closed_without_reply(const bridge::Stream& s) {
    // If nothing becomes readable within 10 s, the helper is only keeping the connection waiting,
    // so this is false.
    pollfd p{static_cast<int>(s.native()), POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return false;
    char c;
    // recv returns 0 on an orderly close and a negative value on an error such as a reset, and
    // both count as closed; a byte that arrives is a reply, so the result is false.
    return recv(static_cast<int>(s.native()), &c, 1, 0) <= 0;
}

// Two device sections: device0 gives only a serial, and the first test expects the default
// description for it; device1 also sets its own description.
const char* const two_chips =
    "[device0]\nserial=VK000001\n[device1]\nserial=A1B2C3D4\ndescription=Test unit\n";

class Bridge : public ::testing::Test {
  protected:
    // Every library call in these tests goes through this table of entry points.
    const D2xxTable& t = bridge_library();
};

} // namespace

TEST_F(Bridge, CallsReachTheChipAsTheyWouldDirectly) {
    Helper h(std::string("tx_buffer=0\n") + two_chips); // a write returns once its last byte is out
    use_token_file_of(h);
    uint32_t n = 0;
    // The list must be created before it is read; a count of 2 matches the two sections of
    // `two_chips`.
    ASSERT_EQ(t.ft_CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(n, 2u);
    FT_DEVICE_LIST_INFO_NODE nodes[2] = {};
    ASSERT_EQ(t.ft_GetDeviceInfoList(nodes, &n), FT_OK);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(node_text(nodes[1].SerialNumber, 16), "A1B2C3D4");
    EXPECT_EQ(node_text(nodes[1].Description, 64), "Test unit");
    EXPECT_EQ(node_text(nodes[0].Description, 64), "FT232R USB UART");
    EXPECT_EQ(nodes[0].Type, 5u);
    EXPECT_EQ(nodes[1].LocId, 0x1001u);

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(t.ft_Open(0, &handle), FT_OK);
    EXPECT_EQ(t.ft_SetBitMode(handle, 0xFF, 1), FT_OK);
    // The refusal comes back from the chip with its status unchanged; the call log records it as
    // `= 7`.
    EXPECT_EQ(t.ft_SetBaudRate(handle, 177), FT_INVALID_BAUD_RATE); // the chip's own answer
    EXPECT_EQ(t.ft_SetBaudRate(handle, 100000), FT_OK);
    std::vector<uint8_t> counting(256);
    for (int i = 0; i < 256; ++i)
        counting[i] = static_cast<uint8_t>(i);
    uint32_t done = 0;
    // Because tx_buffer=0 makes the write return only after its last byte is out, the one-byte
    // read that follows sees 255, the last value written.
    EXPECT_EQ(t.ft_Write(handle, counting.data(), 256, &done), FT_OK);
    EXPECT_EQ(done, 256u);
    uint8_t level = 0;
    EXPECT_EQ(t.ft_Read(handle, &level, 1, &done), FT_OK);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(level, 255);
    uint8_t mode = 0;
    // Neither call appears in the expected log below, so the library answers them without reaching
    // the helper.
    EXPECT_EQ(t.ft_GetBitMode(handle, &mode), FT_NOT_SUPPORTED); // never made by the program: not carried
    EXPECT_EQ(t.ft_Purge(handle, 3), FT_NOT_SUPPORTED);
    // The log shows this second open of index 0 reaching the helper and coming back with status 3.
    EXPECT_EQ(t.ft_Open(0, &handle) == FT_OK, false); // already open
    EXPECT_EQ(t.ft_Close(handle), FT_OK);

    std::string hex;
    // The expected FT_Write line lists the data as two-digit hex bytes separated by spaces, with
    // no space before the first.
    for (int i = 0; i < 256; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", i);
        hex += b;
    }
    EXPECT_EQ(
        h.calls(),
        (std::vector<std::string>{
            "FT_CreateDeviceInfoList() = 0", "FT_GetDeviceInfoList() = 0", "FT_Open(index=0) = 0",
            "FT_SetBitMode(handle=1, mask=0xFF, mode=1) = 0", "FT_SetBaudRate(handle=1, baud=177) = 7",
            "FT_SetBaudRate(handle=1, baud=100000) = 0", "FT_Write(handle=1, n=256, data=" + hex + ") = 0",
            "FT_Read(handle=1, n=1) = 0", "FT_Open(index=0) = 3", "FT_Close(handle=1) = 0"}));
    // The pins went through every written value in order, one per byte.
    EXPECT_EQ(h.pins(), counting);
}

TEST_F(Bridge, LongWritesAndReadsGoInPieces) {
    Helper h;
    use_token_file_of(h);
    uint32_t n = 0;
    ASSERT_EQ(t.ft_CreateDeviceInfoList(&n), FT_OK);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(t.ft_Open(0, &handle), FT_OK);
    ASSERT_EQ(t.ft_SetBitMode(handle, 0xFF, 1), FT_OK);
    ASSERT_EQ(t.ft_SetBaudRate(handle, 1000000), FT_OK);
    // The data is one hundred bytes more than a message may carry, so the library has to split it;
    // the expected log below shows a full piece of 65536 followed by 100, for the write and again
    // for the read.
    std::vector<uint8_t> data(bridge::max_data + 100, 0x5A);
    uint32_t done = 0;
    EXPECT_EQ(t.ft_Write(handle, data.data(), static_cast<uint32_t>(data.size()), &done), FT_OK);
    EXPECT_EQ(done, data.size());
    EXPECT_EQ(t.ft_Read(handle, data.data(), static_cast<uint32_t>(data.size()), &done), FT_OK);
    EXPECT_EQ(done, data.size());
    std::vector<std::string> sizes;
    // Cutting each line at ", data" drops the long dump from the write lines; read lines have no
    // data field and keep their `= 0`.
    for (const auto& c : h.calls())
        if (c.rfind("FT_Write", 0) == 0 || c.rfind("FT_Read", 0) == 0)
            sizes.push_back(c.substr(0, c.find(", data")));
    EXPECT_EQ(sizes,
              (std::vector<std::string>{"FT_Write(handle=1, n=65536", "FT_Write(handle=1, n=100",
                                        "FT_Read(handle=1, n=65536) = 0", "FT_Read(handle=1, n=100) = 0"}));
    EXPECT_EQ(t.ft_Close(handle), FT_OK);
}

TEST_F(Bridge, WithoutTheTokenNothingReachesTheChip) {
    Helper h;
    bridge::Token wrong = h.file.token;
    // A single flipped bit in the first byte is enough for the helper to refuse the hello.
    wrong[0] ^= 0x80;
    bool welcomed = true;
    bridge::Stream s = h.connect(wrong, &welcomed);
    EXPECT_FALSE(welcomed);
    bridge::Request list;
    list.call = bridge::Call::create_device_info_list;
    // On a second connection that also used the wrong token, a request is not answered at all: the
    // helper just closes the connection.
    bridge::Stream again = h.connect(wrong);
    again.send_all(bridge::encode(list));
    EXPECT_TRUE(closed_without_reply(again));

    // The library with a wrong token sees no chip and opens none.
    setenv("VELKARO_BRIDGE_TOKEN", bridge::token_hex(wrong).c_str(), 1);
    setenv("VELKARO_BRIDGE_ADDRESS", ("127.0.0.1:" + std::to_string(h.file.port)).c_str(), 1);
    // Starting at 99 shows the count really is overwritten: a helper that refuses the token gives
    // FT_OK with no devices, not an error.
    uint32_t n = 99;
    EXPECT_EQ(t.ft_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 0u);
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(t.ft_Open(0, &handle), FT_DEVICE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(h.folder / "vchip.log")); // not one call reached the chip

    // The right token in the environment is as good as the file.
    setenv("VELKARO_BRIDGE_TOKEN", bridge::token_hex(h.file.token).c_str(), 1);
    EXPECT_EQ(t.ft_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 1u);
    // Both variables are removed so that later tests use the token file again.
    unsetenv("VELKARO_BRIDGE_TOKEN");
    unsetenv("VELKARO_BRIDGE_ADDRESS");
}

TEST_F(Bridge, TokenFileIsForItsOwnerAloneAndGoesWithTheHelper) {
    Helper h;
    const fs::path token = h.folder / bridge::token_file_name;
    // The permissions must be exactly owner read and write (0600), with no group or other bits.
    EXPECT_EQ(fs::status(token).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // On SIGTERM the helper must exit with status 0 and delete its token file.
    h.kill(SIGTERM);
    int status = h.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(token));
}

TEST_F(Bridge, HelperDownMeansNoChipAndNoOpen) {
    const fs::path empty = fresh_folder("velkaro-nobridge");
    // The library looks for the token file in this empty folder, so on the first pass there is
    // none.
    setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
    // No token file; then a token file of a helper that is gone.
    for (bool with_file : {false, true}) {
        if (with_file) {
            // `gone` is destroyed at the end of this block, so the copied file names a token and
            // port that nobody serves any more.
            Helper gone;
            fs::copy_file(gone.folder / bridge::token_file_name, empty / bridge::token_file_name);
        }
        uint32_t n = 99;
        EXPECT_EQ(t.ft_CreateDeviceInfoList(&n), FT_OK) << with_file;
        EXPECT_EQ(n, 0u);
        FT_DEVICE_LIST_INFO_NODE node{};
        EXPECT_EQ(t.ft_GetDeviceInfoList(&node, &n), FT_OK);
        EXPECT_EQ(n, 0u);
        FT_HANDLE handle = nullptr;
        EXPECT_EQ(t.ft_Open(0, &handle), FT_DEVICE_NOT_FOUND);
    }
    fs::remove_all(empty);
}

TEST_F(Bridge, ConnectionLostMidWriteFailsLikeAnUnplug) {
    // The Helper is held through a pointer so that it can be replaced further down by a new one.
    auto h = std::make_unique<Helper>("factor=4.5\n");
    use_token_file_of(*h);
    uint32_t n = 0;
    ASSERT_EQ(t.ft_CreateDeviceInfoList(&n), FT_OK);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(t.ft_Open(0, &handle), FT_OK);
    ASSERT_EQ(t.ft_SetBitMode(handle, 0xFF, 1), FT_OK);
    ASSERT_EQ(t.ft_SetBaudRate(handle, 200), FT_OK); // 900 samples/s: 2000 take 2.2 s
    std::vector<uint8_t> data(2000, 0x0F);
    auto write = std::async(std::launch::async, [&] {
        uint32_t done = 0;
        return t.ft_Write(handle, data.data(), 2000, &done);
    });
    // The kill is sent only once the helper's log shows the write has started, so the connection
    // really drops in the middle of the call.
    ASSERT_TRUE(eventually([&] { return h->log_text().find("FT_Write(") != std::string::npos; }));
    h->kill(SIGKILL);
    EXPECT_EQ(write.get(), FT_IO_ERROR);
    EXPECT_EQ(t.ft_SetBaudRate(handle, 9600), FT_IO_ERROR);
    uint8_t level = 0;
    EXPECT_EQ(t.ft_Read(handle, &level, 1, &n), FT_IO_ERROR);
    // Closing the lost handle still succeeds, and after that the list shows no devices, just as
    // after an unplug.
    EXPECT_EQ(t.ft_Close(handle), FT_OK);
    EXPECT_EQ(t.ft_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 0u);

    // A helper started again serves new handles; the lost one stays lost.
    h = std::make_unique<Helper>();
    use_token_file_of(*h);
    FT_HANDLE again = nullptr;
    ASSERT_EQ(t.ft_Open(0, &again), FT_OK);
    // The new helper hands out a different handle; the old one keeps failing with FT_IO_ERROR and
    // does not reach the new helper.
    EXPECT_NE(again, handle);
    EXPECT_EQ(t.ft_SetBaudRate(handle, 9600), FT_IO_ERROR);
    EXPECT_EQ(t.ft_SetBaudRate(again, 9600), FT_OK);
    EXPECT_EQ(t.ft_Close(again), FT_OK);
}

TEST_F(Bridge, WhatAConnectionLeavesOpenIsClosedWithIt) {
    Helper h;
    {
        bool welcomed = false;
        bridge::Stream s = h.connect(h.file.token, &welcomed);
        ASSERT_TRUE(welcomed);
        bridge::Request open;
        open.call = bridge::Call::open;
        ASSERT_TRUE(s.send_all(bridge::encode(open)));
        auto reply = bridge::decode_reply(*s.receive_frame());
        ASSERT_EQ(reply->status, FT_OK);
    }
    ASSERT_TRUE(eventually([&] { return h.log_text().find("FT_Close(handle=1) = 0") != std::string::npos; }));
    use_token_file_of(h);
    FT_HANDLE handle = nullptr;
    // Opening index 0 succeeds only because the helper has already released it.
    EXPECT_EQ(t.ft_Open(0, &handle), FT_OK);
    EXPECT_EQ(t.ft_Close(handle), FT_OK);
}

namespace {

// A body that no reader may take: a well-formed message of the given call,
// spoiled in one of several ways picked by `how`.
std::vector<uint8_t> spoiled(std::vector<uint8_t> frame, unsigned how, std::mt19937& random) {
    // The 4-byte length header is removed and rebuilt at the end to match the spoiled body, so
    // every case except the last carries a correct length.
    std::vector<uint8_t> body(frame.begin() + bridge::frame_header_size, frame.end());
    switch (how % 6) {
    case 0:
        // The result is a cut to any length from 0 to size-1, so the body is never left whole.
        body.resize(random() % body.size());
        break; // cut short
    case 1:
        body.push_back(static_cast<uint8_t>(random()));
        break; // one byte more
    case 2:
        body[0] = static_cast<uint8_t>(bridge::protocol_version + 1 + random() % 200);
        break; // another version
    case 3:
        // The call byte becomes a value from 9 to 0x78, which is neither a request code (0 to 8)
        // nor in the reply range this file uses (0x81 and up).
        body[1] = static_cast<uint8_t>(9 + random() % 0x70);
        break; // no such call
    case 4: {  // noise after a wrong version
        body.assign(1 + random() % 300, 0);
        for (auto& b : body)
            b = static_cast<uint8_t>(random());
        body[0] = 0;
        break;
    }
    default: { // a length out of bounds
        // This case returns only a header: FF FF xx FF is far above max_body, while 0 or 1 is
        // below the shortest body (protocol_test refuses a length of 1).
        std::vector<uint8_t> header = {0xFF, 0xFF, static_cast<uint8_t>(random()), 0xFF};
        if (random() & 1) header = {static_cast<uint8_t>(random() % 2), 0, 0, 0};
        return header;
    }
    }
    std::vector<uint8_t> out(bridge::frame_header_size);
    // The length is written little-endian, low byte first.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(body.size() >> (8 * i));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bridge::Request some_request(unsigned which, std::mt19937& random) {
    bridge::Request r;
    // `which % 9` picks one of the nine calls, with 0 meaning hello; write requests get 1 to 50
    // bytes of data.
    r.call = static_cast<bridge::Call>(which % 9);
    r.handle = random() % 3;
    r.value = random() % 100;
    r.index = static_cast<int32_t>(random() % 2);
    if (r.call == bridge::Call::write) r.data.assign(1 + random() % 50, 0x33);
    return r;
}

} // namespace

TEST_F(Bridge, ThousandMalformedRequestsAreRefusedWithoutAReply) {
    Helper h;
    std::mt19937 random(15);
    // The fixed seed makes the 1000 cases the same on every run, and SCOPED_TRACE reports which
    // one failed.
    for (unsigned i = 0; i < 1000; ++i) {
        SCOPED_TRACE(i);
        const bool after_hello = i % 2;
        bridge::Stream s;
        if (after_hello) {
            bool welcomed = false;
            s = h.connect(h.file.token, &welcomed);
            ASSERT_TRUE(welcomed);
        } else {
            s = bridge::connect_to("127.0.0.1", h.file.port);
        }
        ASSERT_TRUE(s.open());
        // Before hello only a spoiled hello is sent, carrying the right token; after hello it is
        // one of the other eight calls.
        bridge::Request r = after_hello ? some_request(1 + random() % 8, random) : some_request(0, random);
        if (!after_hello) r.token = h.file.token; // even with the right token inside
        s.send_all(spoiled(bridge::encode(r), random(), random));
        ASSERT_TRUE(closed_without_reply(s));
    }
    // After all of this the helper must still serve the library normally.
    EXPECT_FALSE(fs::exists(h.folder / "vchip.log")); // not one call reached the chip
    use_token_file_of(h);
    uint32_t n = 0;
    EXPECT_EQ(t.ft_CreateDeviceInfoList(&n), FT_OK);
    EXPECT_EQ(n, 1u);
}

namespace {

// Stands in for the helper: welcomes the library, answers its open, and
// spoils the reply to the next call.
class FakeHelper {
  public:
    FakeHelper() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 is left zeroed so the system picks a free loopback port, and getsockname then
        // reads back which one it chose.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 4);
        socklen_t size = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~FakeHelper() { close(listener_); }

    // One connection: hello, open, then the spoiled reply (or none) to one request.
    void serve_one(unsigned how, std::mt19937& random) {
        // This blocks until the library connects; returning early at any step closes the stream
        // without a reply.
        bridge::Stream s(accept(listener_, nullptr, nullptr));
        bridge::Reply ok;
        if (!s.receive_frame()) return; // hello
        s.send_all(bridge::encode(ok));
        if (!s.receive_frame()) return; // open
        ok.call = bridge::Call::open;
        ok.handle = 1;
        s.send_all(bridge::encode(ok));
        auto body = s.receive_frame();
        auto request = body ? bridge::decode_request(*body) : std::nullopt;
        if (!request) return;
        bridge::Reply reply;
        reply.call = request->call;
        // For how % 8 from 0 to 5 a correct reply is spoiled by `spoiled`, which picks its own way
        // from `how`; 6 and 7 send well-formed frames that are wrong for the request.
        if (how % 8 == 6) { // a well-formed answer to another call
            reply.call = request->call == bridge::Call::read ? bridge::Call::write : bridge::Call::read;
        } else if (how % 8 == 7) { // more than was asked for, or a handle that cannot be
            if (reply.call == bridge::Call::write)
                reply.count = static_cast<uint32_t>(request->data.size()) + 1;
            // The data is one byte longer than the read asked for.
            if (reply.call == bridge::Call::read) reply.data.assign(request->value + 1, 0);
            // The handle is 0 or 0x10000, and the test expects the library to refuse both.
            if (reply.call == bridge::Call::open) reply.handle = random() % 2 ? 0 : 0x10000;
            if (reply.call != bridge::Call::write && reply.call != bridge::Call::read &&
                reply.call != bridge::Call::open)
                return; // the connection dropped mid-call
        }
        std::vector<uint8_t> frame = bridge::encode(reply);
        s.send_all(how % 8 < 6 ? spoiled(frame, how, random) : frame);
    }
    uint16_t port = 0;

  private:
    int listener_ = -1;
};

} // namespace

TEST_F(Bridge, ThousandMalformedRepliesFailTheCallWithAnIoError) {
    FakeHelper fake;
    // The fake never reads the token it is sent, so any 64 hex digits are accepted here.
    setenv("VELKARO_BRIDGE_TOKEN", std::string(64, '0').c_str(), 1);
    setenv("VELKARO_BRIDGE_ADDRESS", ("127.0.0.1:" + std::to_string(fake.port)).c_str(), 1);
    std::mt19937 random(12);
    for (unsigned i = 0; i < 1000; ++i) {
        SCOPED_TRACE(i);
        const unsigned how = random();
        // Each round gets its own server seed, so a failing round can be replayed on its own;
        // `how` comes from the outer seed.
        std::mt19937 server_random(i);
        std::thread server([&] { fake.serve_one(how, server_random); });
        FT_HANDLE handle = nullptr;
        // Open always succeeds because the fake answers it properly; only the next call, picked by
        // i % 8, gets the bad reply.
        ASSERT_EQ(t.ft_Open(0, &handle), FT_OK);
        uint32_t n = 0;
        uint8_t bytes[8] = {1, 2, 3};
        // There is room for one node more than the bound, so a reply that claims too many nodes
        // would not overrun the array before the library refuses it.
        FT_DEVICE_LIST_INFO_NODE nodes[bridge::max_nodes + 1];
        FT_STATUS status = FT_OK;
        switch (i % 8) {
        case 0:
            status = t.ft_CreateDeviceInfoList(&n);
            break;
        case 1:
            status = t.ft_GetDeviceInfoList(nodes, &n);
            break;
        case 2:
            status = t.ft_Open(1, &handle);
            break;
        case 3:
            status = t.ft_SetBitMode(handle, 0xFF, 1);
            break;
        case 4:
            status = t.ft_SetBaudRate(handle, 9600);
            break;
        case 5:
            status = t.ft_Write(handle, bytes, 3, &n);
            break;
        case 6:
            status = t.ft_Read(handle, bytes, 8, &n);
            break;
        default:
            status = t.ft_Close(handle);
            break;
        }
        // The server is joined before its captured variables go out of scope and before the status
        // is checked.
        server.join();
        EXPECT_EQ(status, FT_IO_ERROR) << "call " << i % 8 << ", spoiled by " << how % 8;
    }
    unsetenv("VELKARO_BRIDGE_TOKEN");
    unsetenv("VELKARO_BRIDGE_ADDRESS");
}
