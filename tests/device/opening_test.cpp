// Opening a chip and listing the attached ones.
#include "core/messages.h"
#include "device/device_select.h"
#include "device/output.h"
#include "support.h"
#include <gtest/gtest.h>

using Events = std::vector<std::string>;

// One parameter row: faults goes under a [faults] section of the virtual chip's setup, and the
// other fields are what OpenDevice must return and leave behind, including the expected call log.
struct OpenCase {
    const char* faults;
    int result;
    int32_t device_is_open;
    uint32_t status;
    Events calls;
};
// Readable and stable test names.
void PrintTo(const OpenCase& c, std::ostream* out) {
    *out << (*c.faults ? c.faults : "no fault");
}

class OpenDeviceTest : public testing::TestWithParam<OpenCase> {};

// OpenDevice reports each failing step with its own code: 0 for success, -1 for the open, -2 for
// the bit mode and -3 for the baud rate. ftStatus keeps the failing call's status. DeviceIsOpen
// stays 1 once the open has succeeded, even if a later step fails.
TEST_P(OpenDeviceTest, ReturnsWhichStepFailed) {
    const OpenCase& c = GetParam();
    VchipSession chip(std::string("[faults]\n") + c.faults + "\n");
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    EXPECT_EQ(OpenDevice(s, 9600), c.result);
    EXPECT_EQ(s.DeviceIsOpen, c.device_is_open);
    EXPECT_EQ(s.ftStatus, c.status);
    // The log ends at the failing call, so no step after a failure is attempted.
    EXPECT_EQ(events, c.calls);
}

// "FT_SetBitMode = 1 4" makes the first SetBitMode call return 4. The log then shows Open
// succeeding and SetBitMode failing, and OpenDevice returns -2 with the handle still marked open
// and ftStatus 4.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenDeviceTest,
    testing::Values(OpenCase{"", 0, 1, 0, {"Open 0 -> 0", "SetBitMode ff 1 -> 0", "SetBaudRate 9600 -> 0"}},
                    OpenCase{"FT_Open = 1 2", -1, 0, 2, {"Open 0 -> 2"}},
                    OpenCase{"FT_SetBitMode = 1 4", -2, 1, 4, {"Open 0 -> 0", "SetBitMode ff 1 -> 4"}},
                    OpenCase{"FT_SetBaudRate = 1 7",
                             -3,
                             1,
                             7,
                             {"Open 0 -> 0", "SetBitMode ff 1 -> 0", "SetBaudRate 9600 -> 7"}}));

TEST(OpenDevice, ClosesTheOpenHandleFirst) {
    VchipSession chip;
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    ASSERT_EQ(OpenDevice(s, 9600), 0);
    // Clearing the log leaves only the second OpenDevice's calls, so the expected list can show
    // Close before Open.
    events.clear();
    // The chip cannot be opened twice: only the close makes the second open work.
    EXPECT_EQ(OpenDevice(s, 9600), 0);
    EXPECT_EQ(events, (Events{"Close", "Open 0 -> 0", "SetBitMode ff 1 -> 0", "SetBaudRate 9600 -> 0"}));
    close_device(s);
}

// The serials are set up out of alphabetical order (B2, A1, C3). The lines must keep that order
// for index 1 to open the chip listed second.
TEST(DeviceSelection, ListsChipsInEnumerationOrderAndOpensTheChosenIndex) {
    VchipSession chip("[device0]\nserial=B2\ndescription=Second unit\ntype=FT232R\n"
                      "[device1]\nserial=A1\ndescription=First unit\ntype=FT245R\n"
                      "[device2]\nserial=C3\ndescription=Test unit\ntype=FT232R\n");
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    FakePanel panel;
    DeviceList list = begin_device_selection(s, panel);
    EXPECT_FALSE(list.error);
    EXPECT_EQ(list.caption, "Wybierz urządzenie - liczba wykrytych urządzeń: 3");
    EXPECT_EQ(list.lines,
              (std::vector<std::string>{"SN: B2: Second unit", "SN: A1: First unit", "SN: C3: Test unit"}));

    events.clear();
    // The choice succeeds with no message, opens index 1 ("Open 1") and records both the open flag
    // and the chosen index.
    EXPECT_EQ(choose_device(s, 1), std::nullopt);
    EXPECT_EQ(s.UrzadzenieOtwarte, 1);
    EXPECT_EQ(s.iDevice, 1);
    EXPECT_EQ(events, (Events{"Open 1 -> 0", "SetBitMode ff 1 -> 0", "SetBaudRate 9600 -> 0"}));
    close_device(s);
}

TEST(DeviceSelection, ClosesTheOpenDeviceAndStopsSteppingAtItsStart) {
    VchipSession chip;
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    FakePanel panel;
    ASSERT_EQ(OpenDevice(s, 9600), 0);
    // A running timer and a position are set up so the test can see which state the selection
    // dialog resets and which it keeps.
    s.TimerOn = 1;
    s.pozycja_w_tablicy = 2;
    events.clear();
    DeviceList list = begin_device_selection(s, panel);
    EXPECT_EQ(s.DeviceIsOpen, 0);
    EXPECT_EQ(s.TimerOn, 0);
    EXPECT_EQ(s.pozycja_w_tablicy, 2);
    // The timer is killed and the panel is refreshed and rebuilt before the handle is closed and
    // the chips are listed.
    EXPECT_EQ(events, (Events{"kill", "refresh", "rebuild", "Close", "CreateDeviceInfoList -> 0",
                              "GetDeviceInfoList -> 0"}));
    // Without a [device] section, the virtual chip reports a single chip.
    EXPECT_EQ(list.lines.size(), 1u);
}

TEST(DeviceSelection, FailedChoiceKeepsTheDialogOpenAndTheFlag) {
    VchipSession chip("[faults]\nFT_Open = 1 2\n");
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    // When the open fails, choose_device returns the message and leaves UrzadzenieOtwarte at 0, so
    // the dialog can stay open for another choice.
    EXPECT_EQ(choose_device(s, 0), std::optional<std::string>(msg_device_open_error));
    EXPECT_EQ(s.UrzadzenieOtwarte, 0);
    EXPECT_EQ(s.DeviceIsOpen, 0);
}

// No chip attached, which the virtual chip is not set up to report.
FT_STATUS FT_API no_devices(uint32_t* count) {
    *count = 0;
    // A success with a count of zero has to produce msg_no_device, not a detection error.
    return FT_OK;
}

// When create is non-null, it replaces the forwarded FT_CreateDeviceInfoList for one case.
struct ListFailure {
    const char* faults;
    PFN_FT_CreateDeviceInfoList create;
    const char* message;
};
void PrintTo(const ListFailure& c, std::ostream* out) {
    *out << (*c.faults ? c.faults : "no device");
}

class DeviceListFailureTest : public testing::TestWithParam<ListFailure> {};

TEST_P(DeviceListFailureTest, EndsTheDialogWithItsMessage) {
    const ListFailure& c = GetParam();
    VchipSession chip(std::string("[faults]\n") + c.faults + "\n");
    ASSERT_TRUE(chip.loaded);
    // The replacement is made only for the no-device case; the other cases keep the chip's own
    // function and fail through faults.
    if (c.create) forwarded.ft_CreateDeviceInfoList = c.create;
    GeneratorState s;
    FakePanel panel;
    DeviceList list = begin_device_selection(s, panel);
    EXPECT_EQ(list.error, std::optional<std::string>(c.message));
    // Every failure ends the dialog with no lines listed.
    EXPECT_TRUE(list.lines.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Detection, DeviceListFailureTest,
    testing::Values(ListFailure{"FT_CreateDeviceInfoList = 1 4", nullptr, msg_device_detection_error},
                    ListFailure{"", no_devices, msg_no_device},
                    ListFailure{"FT_GetDeviceInfoList = 1 4", nullptr, msg_device_list_error}));

// Serial numbers and descriptions are 8-bit texts in the ANSI code page on
// Windows (0xF3 is "ó" in 1250 and 1252); the list is UTF-8.
TEST(DeviceSelection, TextsInTheAnsiCodePageBecomeUtf8) {
    VchipSession chip("[device0]\nserial=B\xF3\ndescription=Zasilacz \xF3w\n");
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    FakePanel panel;
    DeviceList list = begin_device_selection(s, panel);
#if defined(_WIN32)
    EXPECT_EQ(list.lines, (std::vector<std::string>{"SN: Bó: Zasilacz ów"}));
#else
    // Elsewhere the bytes are expected to pass through unchanged.
    EXPECT_EQ(list.lines, (std::vector<std::string>{"SN: B\xF3: Zasilacz \xF3w"}));
#endif
}

// Fields filled to their last byte carry no terminating NUL.
TEST(DeviceSelection, ReadsUnterminatedFieldsWithinTheirSize) {
    // 16 and 64 bytes fill the D2XX node's SerialNumber and Description fields completely. The
    // second chip shows that reading stops within each field: its line is intact, with the chip's
    // default description.
    const std::string serial = "0123456789ABCDEF", description(64, 'x');
    VchipSession chip("[device0]\nserial=" + serial + "\ndescription=" + description +
                      "\n[device1]\nserial=B2\n");
    ASSERT_TRUE(chip.loaded);
    GeneratorState s;
    FakePanel panel;
    DeviceList list = begin_device_selection(s, panel);
    EXPECT_EQ(list.lines,
              (std::vector<std::string>{"SN: " + serial + ": " + description, "SN: B2: FT232R USB UART"}));
}
