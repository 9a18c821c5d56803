// The libftdi1 back end over vusb: the system's own libftdi1 is the one
// running, and it puts the divisor FTDI's driver would into the chip.
#include "device/ftd2xx_module.h"
#include "support.h"
#include "vchip/model.h"

#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// The folders of the mapped files whose name starts with `name`.
std::vector<std::string> mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> paths;
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (slash == std::string::npos || line.compare(slash + 1, name.size(), name) != 0) continue;
        std::string path = line.substr(line.find('/'));
        if (paths.empty() || paths.back() != path) paths.push_back(path);
    }
    return paths;
}

TEST(Libftdi, TheSystemsLibftdi1RunsOverVusb) {
    DriverSession session(Driver::libftdi);
    ASSERT_TRUE(session.bound);
    uint32_t count = 0;
    ASSERT_EQ(d2xx.ft_CreateDeviceInfoList(&count), FT_OK);
    EXPECT_EQ(count, 1u);
    const std::vector<std::string> ftdi = mapped("libftdi1.so"), usb = mapped("libusb-1.0.so");
    ASSERT_EQ(ftdi.size(), 1u);
    EXPECT_EQ(ftdi[0].rfind("/usr/lib/", 0), 0u) << ftdi[0];
    ASSERT_EQ(usb.size(), 1u);
    EXPECT_EQ(std::filesystem::path(usb[0]).parent_path(), std::filesystem::path(VUSB_FOLDER)) << usb[0];
    // Opening, libftdi1 takes the chip from a kernel driver (ftdi_sio) before claiming it.
    FT_HANDLE h = nullptr;
    ASSERT_EQ(d2xx.ft_Open(0, &h), FT_OK);
    d2xx.ft_Close(h);
    const std::string log = session.log();
    const size_t detach = log.find("libusb_detach_kernel_driver(interface=0)");
    EXPECT_NE(detach, std::string::npos) << log;
    EXPECT_LT(detach, log.find("libusb_claim_interface(interface=0) = 0")) << log;
}

// What FTDI's driver puts into wValue and wIndex for a divisor in eighths.
std::pair<uint16_t, uint16_t> encoded(uint32_t eighths) {
    static constexpr uint32_t code_of_eighths[8] = {0, 3, 2, 4, 1, 5, 6, 7};
    uint32_t value = eighths == 8    ? 0
                     : eighths == 12 ? 1
                                     : (eighths / 8) | code_of_eighths[eighths % 8] << 14;
    return {static_cast<uint16_t>(value & 0xFFFF), static_cast<uint16_t>(value >> 16)};
}

std::vector<uint32_t> table_bauds() {
    std::vector<uint32_t> bauds = {200,     300,     600,     1200,    9600,    19200,   57600,   115200,
                                   222222,  384000,  244444,  1000000, 177,     178,     182,     183,
                                   184,     199,     1456311, 1500000, 1546391, 2000000, 2500000, 2912622,
                                   2950000, 2999999, 3000000, 3090000, 3100000, 4000000, 0};
    // And a sweep from below the slowest rate to 1 Mbaud, 0.5 % apart.
    for (double b = 170; b <= 1000000; b *= 1.005)
        bauds.push_back(static_cast<uint32_t>(b));
    return bauds;
}

TEST(Libftdi, PutsTheDivisorOfFtdisDriverIntoTheChipInBitBangMode) {
    DriverSession session(Driver::libftdi);
    ASSERT_TRUE(session.bound);
    FT_HANDLE h = nullptr;
    ASSERT_EQ(d2xx.ft_Open(0, &h), FT_OK);
    ASSERT_EQ(d2xx.ft_SetBitMode(h, 0xFF, FT_BITMODE_ASYNC_BITBANG), FT_OK);
    const std::string before = session.log();
    std::vector<std::string> expected;
    for (uint32_t baud : table_bauds()) {
        const vchip::BaudChoice rule = vchip::choose_divisor(baud);
        EXPECT_EQ(d2xx.ft_SetBaudRate(h, baud), rule.ok ? FT_OK : FT_INVALID_BAUD_RATE) << baud;
        if (!rule.ok) continue; // refused before anything reaches the chip
        char line[64];
        auto [value, index] = encoded(rule.eighths);
        std::snprintf(line, sizeof line, "set_baudrate(value=0x%04X, index=0x%04X) = 0", value, index);
        expected.push_back(std::to_string(baud) + " " + line);
    }
    d2xx.ft_Close(h);
    // The requests sent, in order, beside the bauds that asked for them.
    std::istringstream log(session.log().substr(before.size()));
    std::vector<std::string> sent;
    for (std::string line; std::getline(log, line);)
        if (line.find("set_baudrate(") != std::string::npos) sent.push_back(line.substr(line.find(' ') + 1));
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(expected[i].substr(expected[i].find(' ') + 1), sent[i]) << "baud " << expected[i];
}

} // namespace
