// Chips from the settings file, handles, injected faults and the entry points
// the virtual chip does not simulate.
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using vchip_test::Scenario;

namespace {

// Settings text with three chips: section and key names in mixed case, a trailing '; comment' that
// the description drops, and a 16-character serial. The second chip has only a TYPE line; the test
// expects its description to come from that type while its reported type stays FT_DEVICE_232R.
const char* const three_chips = "[device0]\n"
                                "serial = A1B2C3D4\n"
                                "description = Test unit ; comment\n"
                                "[DEVICE1]\n"
                                "Serial = SIXTEEN-CHARS-01\n"
                                "TYPE = ft245r\n"
                                "[device2]\n"
                                "serial = C3\n"
                                "description = Third\n";

// Reads a fixed-size char field up to its first zero or its full size, whichever comes first. A
// field filled without a terminator is still read within bounds: a 16-byte serial of 16 characters
// yields all 16.
std::string field(const char* f, size_t size) {
    return std::string(f, strnlen(f, size));
}

// A settings text with no device sections still gives one chip, with serial VK000001 and a 232R
// description.
TEST(DeviceList, WithoutSettingsOneFT232R) {
    Scenario s("; nothing\n");
    uint32_t n = 0;
    // The list is built first, and its count tells how many nodes the next call fills.
    ASSERT_EQ(ft().CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(n, 1u);
    FT_DEVICE_LIST_INFO_NODE node{};
    ASSERT_EQ(ft().GetDeviceInfoList(&node, &n), FT_OK);
    EXPECT_EQ(field(node.SerialNumber, 16), "VK000001");
    EXPECT_EQ(field(node.Description, 64), "FT232R USB UART");
    EXPECT_EQ(node.Type, FT_DEVICE_232R);
}

TEST(DeviceList, ChipsFromTheSettingsFile) {
    Scenario s(three_chips);
    uint32_t n = 0;
    ASSERT_EQ(ft().CreateDeviceInfoList(&n), FT_OK);
    ASSERT_EQ(n, 3u);
    FT_HANDLE h = nullptr;
    // Opening index 1 before reading the list lets the test see that only that node is marked
    // opened and carries the handle.
    ASSERT_EQ(ft().Open(1, &h), FT_OK);

    FT_DEVICE_LIST_INFO_NODE nodes[3]{};
    // The 0x7F fill makes any byte the list leaves unwritten show up, e.g. as a missing terminator
    // or a non-zero flag word.
    std::memset(nodes, 0x7F, sizeof nodes);
    ASSERT_EQ(ft().GetDeviceInfoList(nodes, &n), FT_OK);
    ASSERT_EQ(n, 3u);
    const char* serials[] = {"A1B2C3D4", "SIXTEEN-CHARS-01", "C3"};
    const char* descriptions[] = {"Test unit", "FT245R USB FIFO", "Third"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(field(nodes[i].SerialNumber, 16), serials[i]);
        EXPECT_EQ(field(nodes[i].Description, 64), descriptions[i]);
        EXPECT_EQ(nodes[i].Type, FT_DEVICE_232R);
        EXPECT_EQ(nodes[i].ID, 0x04036001u);
        // Locations run from 0x1000 by list index: 0x1000, 0x1001, 0x1002.
        EXPECT_EQ(nodes[i].LocId, 0x1000u + i);
        EXPECT_EQ(nodes[i].Flags, i == 1 ? FT_FLAGS_OPENED : 0u);
        EXPECT_EQ(nodes[i].ftHandle, i == 1 ? h : nullptr);
    }
    // A serial that fills its field has no terminator.
    EXPECT_EQ(std::memcmp(nodes[1].SerialNumber, "SIXTEEN-CHARS-01", 16), 0);

    uint32_t flags = 0, type = 0, id = 0, loc = 0;
    char serial[16], description[64];
    FT_HANDLE dh = nullptr;
    ASSERT_EQ(ft().GetDeviceInfoDetail(2, &flags, &type, &id, &loc, serial, description, &dh), FT_OK);
    EXPECT_EQ(field(serial, 16), "C3");
    // Index 3 is one past the last of the three chips.
    EXPECT_EQ(ft().GetDeviceInfoDetail(3, &flags, &type, &id, &loc, serial, description, &dh),
              FT_DEVICE_NOT_FOUND);

    uint32_t count = 0;
    // With FT_LIST_NUMBER_ONLY the first argument receives the chip count and the buffer is not
    // used.
    ASSERT_EQ(ft().ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
    EXPECT_EQ(count, 3u);
    char buf[64];
    // When listing by index, the index is passed as the pointer value itself, and the flag picks
    // whether the buffer gets the description or the serial.
    ASSERT_EQ(ft().ListDevices(reinterpret_cast<void*>(uintptr_t{2}), buf,
                               FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
              FT_OK);
    EXPECT_EQ(field(buf, 64), "Third");
    ASSERT_EQ(ft().ListDevices(reinterpret_cast<void*>(uintptr_t{0}), buf,
                               FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
              FT_OK);
    EXPECT_EQ(field(buf, 16), "A1B2C3D4");

    FT_HANDLE h0 = nullptr, h2 = nullptr, again = nullptr;
    char wanted_serial[] = "A1B2C3D4", wanted_description[] = "Third", unknown[] = "nope";
    EXPECT_EQ(ft().OpenEx(wanted_serial, FT_OPEN_BY_SERIAL_NUMBER, &h0), FT_OK);
    EXPECT_EQ(ft().OpenEx(wanted_description, FT_OPEN_BY_DESCRIPTION, &h2), FT_OK);
    EXPECT_EQ(ft().OpenEx(unknown, FT_OPEN_BY_SERIAL_NUMBER, &again), FT_DEVICE_NOT_FOUND);
    // Index 1 is still open through h, so a second open is refused rather than reported missing.
    EXPECT_EQ(ft().Open(1, &again), FT_DEVICE_NOT_OPENED); // already open
    EXPECT_EQ(ft().Open(3, &again), FT_DEVICE_NOT_FOUND);

    FT_DEVICE type2 = 0;
    ASSERT_EQ(ft().GetDeviceInfo(h, &type2, &id, serial, description, nullptr), FT_OK);
    EXPECT_EQ(type2, FT_DEVICE_232R);
    // The full 16-character serial comes back with no terminator, so the check compares exactly 16
    // bytes with memcmp.
    EXPECT_EQ(std::memcmp(serial, "SIXTEEN-CHARS-01", 16), 0);
    // Each of the three opened handles must close with FT_OK.
    for (FT_HANDLE x : {h, h0, h2})
        EXPECT_EQ(ft().Close(x), FT_OK);
}

// Every modelled call on a handle that is not open.
const std::function<FT_STATUS(FT_HANDLE)> handle_calls[] = {
    [](FT_HANDLE h) { return ft().Close(h); },
    [](FT_HANDLE h) {
        // Each entry supplies its own out-parameters, so the handle is the only bad argument.
        uint8_t b = 1;
        uint32_t n;
        return ft().Write(h, &b, 1, &n);
    },
    [](FT_HANDLE h) {
        uint8_t b;
        uint32_t n;
        return ft().Read(h, &b, 1, &n);
    },
    [](FT_HANDLE h) { return ft().SetBaudRate(h, 9600); },
    [](FT_HANDLE h) { return ft().SetBitMode(h, 0xFF, 1); },
    [](FT_HANDLE h) {
        uint8_t m;
        return ft().GetBitMode(h, &m);
    },
    [](FT_HANDLE h) { return ft().Purge(h, 3); },
    [](FT_HANDLE h) { return ft().ResetDevice(h); },
    [](FT_HANDLE h) { return ft().SetTimeouts(h, 10, 10); },
    [](FT_HANDLE h) {
        uint32_t a, b, c;
        return ft().GetStatus(h, &a, &b, &c);
    },
    [](FT_HANDLE h) { return ft().SetLatencyTimer(h, 2); },
    [](FT_HANDLE h) {
        FT_DEVICE d;
        uint32_t id;
        char s[16], desc[64];
        return ft().GetDeviceInfo(h, &d, &id, s, desc, nullptr);
    },
};

// A handle closed once, a null handle and a value never issued must each get FT_INVALID_HANDLE
// from all twelve calls, Close included, so closing twice is refused too.
TEST(Handles, ClosedAndUnknownHandlesAreRefused) {
    Scenario s("");
    FT_HANDLE h = nullptr;
    ASSERT_EQ(ft().Open(0, &h), FT_OK);
    ASSERT_EQ(ft().Close(h), FT_OK);
    for (FT_HANDLE bad :
         {h, static_cast<FT_HANDLE>(nullptr), reinterpret_cast<FT_HANDLE>(uintptr_t{0xDEADBEEF})})
        for (size_t i = 0; i < std::size(handle_calls); ++i)
            EXPECT_EQ(handle_calls[i](bad), FT_INVALID_HANDLE) << "call " << i << " handle " << bad;
    // A new open gives a new handle; the old one stays invalid.
    FT_HANDLE h2 = nullptr;
    ASSERT_EQ(ft().Open(0, &h2), FT_OK);
    // The new handle must differ from the closed one, so calls through the old value keep failing
    // while h2 works.
    EXPECT_NE(h2, h);
    EXPECT_EQ(ft().SetBaudRate(h, 9600), FT_INVALID_HANDLE);
    EXPECT_EQ(ft().SetBaudRate(h2, 9600), FT_OK);
    ft().Close(h2);
}

// A fault line names a call, in any case and with or without the FT_ prefix, then which call fails
// and the status it returns. '3 4' fails only the third call with status 4; '2+ 7' fails every
// call from the second on with status 7.
TEST(Faults, NthCallAndFromNthOn) {
    Scenario s("[faults]\nFT_Write = 3 4\nsetbaudrate = 2+ 7\nFT_Open = 2 2\n");
    FT_HANDLE h = nullptr, h2 = nullptr;
    ASSERT_EQ(ft().Open(0, &h), FT_OK);
    EXPECT_EQ(ft().Open(0, &h2), FT_DEVICE_NOT_FOUND); // the injected status, not "already open"
    // The third open is not injected and gets the real answer, because chip 0 is still open
    // through h.
    EXPECT_EQ(ft().Open(0, &h2), FT_DEVICE_NOT_OPENED);
    uint8_t b = 0;
    uint32_t n = 0;
    // Only the third of five writes fails; the fourth and fifth succeed again.
    const FT_STATUS writes[] = {FT_OK, FT_OK, FT_IO_ERROR, FT_OK, FT_OK};
    for (FT_STATUS expected : writes)
        EXPECT_EQ(ft().Write(h, &b, 1, &n), expected);
    // The first baud call passes and every later one fails with the same status.
    const FT_STATUS bauds[] = {FT_OK, FT_INVALID_BAUD_RATE, FT_INVALID_BAUD_RATE, FT_INVALID_BAUD_RATE};
    for (FT_STATUS expected : bauds)
        EXPECT_EQ(ft().SetBaudRate(h, 9600), expected);
    ft().Close(h);

    // Calls are counted and logged whether or not they fail.
    std::string log = s.read("vchip.log");
    // The log records each call with its arguments and the returned status as a number: 4 for the
    // failed write, 7 for a failed baud call and 2 for the second open.
    EXPECT_NE(log.find(" FT_Write(handle=1, n=1, data=00) = 4\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" FT_SetBaudRate(handle=1, baud=9600) = 7\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" FT_Open(index=0) = 2\n"), std::string::npos) << log;
}

// After two writes the chip is unplugged. The third write fails with FT_IO_ERROR, the default chip
// with serial VK000001 drops out of the list, and later calls through the handle fail the same
// way.
TEST(Faults, UnplugAfterWrites) {
    Scenario s("[device0]\n[device1]\nserial = OTHER\n[faults]\nunplug_after_writes = 2\n");
    FT_HANDLE h = nullptr;
    ASSERT_EQ(ft().Open(0, &h), FT_OK);
    uint8_t b = 0;
    uint32_t n = 0;
    EXPECT_EQ(ft().Write(h, &b, 1, &n), FT_OK);
    EXPECT_EQ(ft().Write(h, &b, 1, &n), FT_OK);
    EXPECT_EQ(ft().Write(h, &b, 1, &n), FT_IO_ERROR);
    EXPECT_EQ(ft().SetBaudRate(h, 9600), FT_IO_ERROR);
    uint8_t pins = 0;
    EXPECT_EQ(ft().GetBitMode(h, &pins), FT_IO_ERROR);
    uint32_t count = 0;
    ASSERT_EQ(ft().CreateDeviceInfoList(&count), FT_OK);
    EXPECT_EQ(count, 1u); // only the other chip is left, now at index 0
    FT_DEVICE_LIST_INFO_NODE node{};
    ASSERT_EQ(ft().GetDeviceInfoList(&node, &count), FT_OK);
    EXPECT_EQ(field(node.SerialNumber, 16), "OTHER");
    char gone[] = "VK000001";
    FT_HANDLE again = nullptr;
    // Opening by the removed chip's serial finds nothing.
    EXPECT_EQ(ft().OpenEx(gone, FT_OPEN_BY_SERIAL_NUMBER, &again), FT_DEVICE_NOT_FOUND);
    // Close still succeeds once on the unplugged chip's handle, and the second close is refused.
    EXPECT_EQ(ft().Close(h), FT_OK);
    EXPECT_EQ(ft().Close(h), FT_INVALID_HANDLE);
    // With one chip left, index 1 no longer exists.
    EXPECT_EQ(ft().Open(1, &again), FT_DEVICE_NOT_FOUND);
}

// Entry points the virtual chip does not model answer FT_NOT_SUPPORTED on an open handle, not an
// invalid-handle or success status.
TEST(Unsupported, EntryPointsNotSimulatedSaySo) {
    Scenario s("");
    FT_HANDLE h = nullptr;
    ASSERT_EQ(ft().Open(0, &h), FT_OK);
    uint32_t u = 0;
    uint8_t buf[4] = {};
    // The calls run in the braced list's order, left to right, so the index in a failure message
    // names the entry that failed.
    const FT_STATUS got[] = {
        ft().SetDtr(h),
        ft().ClrDtr(h),
        ft().SetRts(h),
        ft().ClrRts(h),
        ft().GetModemStatus(h, &u),
        ft().SetChars(h, 0, 0, 0, 0),
        ft().SetDataCharacteristics(h, 8, 0, 0),
        ft().SetFlowControl(h, 0, 0, 0),
        ft().SetBreakOn(h),
        ft().SetBreakOff(h),
        ft().ResetPort(h),
        ft().EE_UASize(h, &u),
        ft().EE_UARead(h, buf, 4, &u),
        ft().EE_UAWrite(h, buf, 4),
        ft().SetEventNotification(h, 0, nullptr),
        ft().GetEventStatus(h, &u),
    };
    for (size_t i = 0; i < std::size(got); ++i)
        EXPECT_EQ(got[i], FT_NOT_SUPPORTED) << "call " << i;
    EXPECT_EQ(ft().SetBitMode(h, 0xFF, 0x04), FT_NOT_SUPPORTED);     // synchronous bit-bang
    EXPECT_EQ(ft().SetBitMode(h, 0xFF, 0x02), FT_INVALID_PARAMETER); // MPSSE: not an FT232R mode
    ft().Close(h);
}

} // namespace
