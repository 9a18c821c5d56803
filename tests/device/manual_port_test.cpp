// The manual port dialog's reads and writes, against the virtual chip.
#include "core/messages.h"
#include "device/device_select.h"
#include "device/manual_port.h"
#include "support.h"
#include <gtest/gtest.h>

TEST(ManualPort, WrittenByteReachesThePinsAndIsReadBack) {
    // A byte goes on the pins once the bytes before it have had their period
    // (23 us at 9600 baud), while a write into the chip's buffer returns at once:
    // a read-back can come first. Without the buffer a write returns only once
    // its byte is on the pins.
    VchipSession chip("[vchip]\ntx_buffer=0\n");
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    PortReading first = open_and_read_port(s);
    ASSERT_FALSE(first.error);
    for (uint8_t byte : {uint8_t{0xA5}, uint8_t{0x08}, uint8_t{0xFF}, uint8_t{0x00}}) {
        EXPECT_EQ(write_port(s, byte), std::nullopt);
        EXPECT_EQ(chip.bus(test_serial).back().value, byte);
        PortReading again = open_and_read_port(s);
        ASSERT_FALSE(again.error);
        EXPECT_EQ(again.value, byte);
        EXPECT_EQ(s.Value, byte);
    }
    close_device(s);
}

struct PortFailure {
    const char* faults;
    bool writes;
    const char* message;
    int32_t device_is_open;
};
// Readable and stable test names.
void PrintTo(const PortFailure& c, std::ostream* out) {
    *out << c.faults;
}

class ManualPortFailureTest : public testing::TestWithParam<PortFailure> {};

TEST_P(ManualPortFailureTest, ReportsWithItsMessage) {
    const PortFailure& c = GetParam();
    VchipSession chip(std::string("[faults]\n") + c.faults + "\n");
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    PortReading reading = open_and_read_port(s);
    std::optional<std::string> error = reading.error;
    if (c.writes) {
        ASSERT_FALSE(reading.error);
        error = write_port(s, 0x42);
    }
    EXPECT_EQ(error, std::optional<std::string>(c.message));
    EXPECT_EQ(s.DeviceIsOpen, c.device_is_open);
    close_device(s);
}

INSTANTIATE_TEST_SUITE_P(Faults, ManualPortFailureTest,
                         testing::Values(PortFailure{"FT_Open = 1 2", false, msg_device_open_error, 0},
                                         PortFailure{"FT_SetBaudRate = 1 7", false, msg_device_open_error, 1},
                                         PortFailure{"FT_Read = 1 4", false, msg_read_error, 1},
                                         PortFailure{"FT_Write = 1 4", true, msg_write_error, 1}));
