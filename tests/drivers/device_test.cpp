// The device operations the program uses, over each driver against the same
// virtual chips: listing, opening, the burst, steps, the manual port, faults
// and unplugging, with the same results and messages.
#include "core/messages.h"
#include "device/device_select.h"
#include "device/ftd2xx_module.h"
#include "device/libftdi_table.h"
#include "device/manual_port.h"
#include "device/output.h"
#include "device/stream_writer.h"
#include "support.h"
#include "tests/stream/recording.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Keeps only error texts and ignores every other panel call. Fatal errors get a "fatal: " prefix
// so they can be told apart from show_error in the same list. The loop box always reads unchecked.
class Recorder : public PanelHost {
  public:
    std::vector<std::string> errors;
    void show_error(const std::string& text) override { errors.push_back(text); }
    void fatal_device_error(const std::string& text) override { errors.push_back("fatal: " + text); }
    void refresh_panel() override {}
    void highlight_current_line() override {}
    void rebuild_listing() override {}
    void arm_step_timer(uint32_t) override {}
    void kill_step_timer() override {}
    bool loop_checked() override { return false; }
    void show_measured_duration(const std::string&) override {}
    void show_step_period(uint32_t) override {}
};

// Names each instantiation after its driver, so results show which driver failed.
std::string name_of(const testing::TestParamInfo<Driver>& info) {
    return driver_name(info.param);
}

class Drivers : public testing::TestWithParam<Driver> {};

TEST_P(Drivers, ListTheChipsWithSerialAndDescription) {
    // Two chips are named, with B2 listed first. The second has a type instead of a description,
    // so its line shows the type's product text.
    DriverSession session(GetParam(), "[device0]\nserial=B2\ndescription=Second unit\n"
                                      "[device1]\nserial=A1\ntype=FT245R\n");
    ASSERT_TRUE(session.bound);
    GeneratorState s;
    Recorder panel;
    DeviceList list = begin_device_selection(s, panel);
    EXPECT_FALSE(list.error);
    EXPECT_EQ(list.caption, "Wybierz urządzenie - liczba wykrytych urządzeń: 2");
    // Lines are "SN: <serial>: <description>", in the order the settings list the chips.
    EXPECT_EQ(list.lines, (std::vector<std::string>{"SN: B2: Second unit", "SN: A1: FT245R USB FIFO"}));
    // The chosen index opens that chip: its pins are the ones that move.
    ASSERT_EQ(choose_device(s, 1), std::nullopt);
    EXPECT_EQ(write_port(s, 0x5A), std::nullopt);
    close_device(s);
    // Only the chip at index 1, A1, has pin changes, which shows that index 1 opened it.
    ASSERT_FALSE(session.pins("A1").empty());
    EXPECT_EQ(session.pins("A1").back().value, 0x5A);
}

TEST_P(Drivers, TheBurstPutsEverySampleOnThePinsOnePeriodApart) {
    DriverSession session(GetParam());
    ASSERT_TRUE(session.bound);
    GeneratorState s;
    Recorder panel;
    ASSERT_EQ(choose_device(s, 0), std::nullopt);
    const uint8_t samples[] = {0x01, 0x80, 0x03, 0xFF, 0x00, 0x55};
    std::copy(std::begin(samples), std::end(samples), s.tablica_z_danymi);
    s.liczba_danych = 6;
    s.predkosc_transmisji_baud = 222222; // 1 MHz at the chip's factor 4.5
    generuj_command(s, panel);
    close_device(s);
    EXPECT_TRUE(panel.errors.empty());
    std::vector<PinChange> pins = session.pins(test_serial);
    ASSERT_EQ(pins.size(), 7u); // the levels at time 0, then every sample
    pins.erase(pins.begin());
    EXPECT_EQ(pin_values(pins), std::vector<uint8_t>(std::begin(samples), std::end(samples)));
    // One sample every 1000 ns, plus or minus 1, is the 1 MHz that the 222222 baud setting asks
    // for.
    for (size_t i = 1; i < pins.size(); ++i)
        EXPECT_NEAR(pins[i].ns - pins[i - 1].ns, 1000, 1) << i;
}

TEST_P(Drivers, StepsAndTheManualPortReadBackWhatWasWritten) {
    // Without the chip's buffer a write returns once its byte is on the pins,
    // so a read-back right after it sees the byte.
    DriverSession session(GetParam(), "[vchip]\ntx_buffer=0\n");
    ASSERT_TRUE(session.bound);
    GeneratorState s;
    Recorder panel;
    ASSERT_EQ(choose_device(s, 0), std::nullopt);
    const uint8_t samples[] = {0x11, 0x22};
    std::copy(std::begin(samples), std::end(samples), s.tablica_z_danymi);
    s.liczba_danych = 2;
    // Two steps write 0x11 and then 0x22. After the last sample the position wraps back to 0.
    krok_command(s, panel);
    krok_command(s, panel);
    EXPECT_EQ(s.pozycja_w_tablicy, 0);
    EXPECT_EQ(session.pins(test_serial).back().value, 0x22);
    close_device(s);
    // Each byte is checked by reading the port again after the write, through a second
    // open_and_read_port.
    for (uint8_t byte : {uint8_t{0xA5}, uint8_t{0x3C}}) {
        ASSERT_FALSE(open_and_read_port(s).error);
        EXPECT_EQ(write_port(s, byte), std::nullopt);
        const PortReading again = open_and_read_port(s);
        ASSERT_FALSE(again.error);
        EXPECT_EQ(again.value, byte);
    }
    close_device(s);
    EXPECT_TRUE(panel.errors.empty());
}

// A long stream at 100 kHz, 10 ms a write: both drivers keep writes queued,
// so a writer thread stalled for 3 ms leaves no gap and one stalled for 60 ms
// leaves one, which the player and the recording measure alike.
TEST_P(Drivers, QueuedWritesBridgeAShortStallAndReportALongOne) {
    // Each stall gets its own session, so the two pin recordings and logs do not mix.
    for (int stall_ms : {3, 60}) {
        DriverSession session(GetParam(), "[vchip]\nusb_limit=1\n");
        ASSERT_TRUE(session.bound);
        GeneratorState s;
        s.iDevice = 0;
        bool overlapped = false;
        // A result of 0 means the stream device opened. The test expects both drivers to report
        // overlapped writes.
        ASSERT_EQ(OpenStreamDevice(s, 22222, overlapped), 0);
        EXPECT_TRUE(overlapped);
        StreamSettings settings;
        // 3000000 / 135 = 22222.2, and × 4.5 this gives 100000 Hz. That is a 10000 ns period, so
        // each 1000-sample write lasts 10 ms.
        settings.period_ns = 1e9 / (3000000.0 / 135 * 4.5); // 22222 baud: divisor 135
        settings.overlapped = overlapped;
        StreamReport report;
        {
            // Six buffers of 1000 samples each are queued ahead of the chip.
            StreamWriter writer(s.ftHandle, settings, 1000, 6);
            // The first write waits for every buffer to be full, so that only the stall is tested.
            std::atomic<int> submitted{0};
            // The hook receives the index of the write about to start. Write 0 spins until all six
            // buffers are submitted, and write 5 sleeps for the stall.
            writer.before_write = [&](uint64_t n) {
                while (n == 0 && submitted < 6)
                    std::this_thread::yield();
                if (n == 5) std::this_thread::sleep_for(std::chrono::milliseconds(stall_ms));
            };
            // One counter runs across all chunks, so the chip should show 10000 consecutive
            // counter values with nothing missing.
            uint64_t next = 0;
            for (int chunk = 0; chunk < 10; ++chunk) {
                uint8_t* buffer = writer.acquire();
                ASSERT_NE(buffer, nullptr);
                for (size_t i = 0; i < 1000; ++i)
                    buffer[i] = counter(next++);
                writer.submit(1000);
                ++submitted;
            }
            writer.close();
            // Keeps waiting in one-second slices until the writer has drained.
            while (!writer.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
            }
            report = writer.report();
        }
        close_stream_device(s, overlapped);
        const RecordingCheck r =
            check_recording(session.pins(test_serial), 10000, counter, settings.period_ns);
        ASSERT_TRUE(r.whole) << stall_ms << " ms: " << r.fault;
        EXPECT_EQ(report.status, FT_OK);
        EXPECT_EQ(report.gaps, r.gaps) << stall_ms << " ms";
        // 30 ms lies between the two stalls: 3 ms must leave no gap and 60 ms must leave at least
        // one.
        EXPECT_EQ(r.gaps > 0, stall_ms > 30) << stall_ms << " ms";
        // The tolerance is 1 % of the recorded gap plus 1 µs.
        EXPECT_NEAR(report.gap_ns, r.gap_ns, 0.01 * r.gap_ns + 1e3) << stall_ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(Both, Drivers, testing::Values(Driver::d2xx, Driver::libftdi), name_of);

// One failure, injected where each driver meets it, and what the program shows.
struct FaultCase {
    const char* name;
    // Fault lines for the [faults] section, one per driver, because each driver meets the failure
    // in a different call.
    const char* d2xx_faults;
    const char* usb_faults;
    const char* step; // list, open, burst, read
    std::string message;
};

// Makes gtest print a case by its name instead of its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class DriverFaults : public testing::TestWithParam<std::tuple<Driver, FaultCase>> {};

TEST_P(DriverFaults, EndWithTheSameMessage) {
    const auto& [driver, c] = GetParam();
    // Only the running driver's fault line goes into the settings.
    DriverSession session(driver, std::string("[faults]\n") +
                                      (driver == Driver::d2xx ? c.d2xx_faults : c.usb_faults) + "\n");
    ASSERT_TRUE(session.bound);
    GeneratorState s;
    Recorder panel;
    const std::string step = c.step;
    std::optional<std::string> message;
    if (step == "list") {
        message = begin_device_selection(s, panel).error;
    } else if (step == "read") {
        message = open_and_read_port(s).error;
    } else {
        message = choose_device(s, 0);
        // A burst is tried only after the open succeeded. A failed open is itself the expected
        // message for the open steps.
        if (!message && step == "burst") {
            s.tablica_z_danymi[0] = 1;
            s.liczba_danych = 1;
            s.predkosc_transmisji_baud = 222222;
            generuj_command(s, panel);
            // The second burst runs only if the first showed no error. In the Unplug case, the
            // first burst's write unplugs the chip and the second one fails.
            if (panel.errors.empty()) generuj_command(s, panel);
            if (!panel.errors.empty()) message = panel.errors.back();
        }
    }
    // The device is closed on every path, including after a failure.
    close_device(s);
    // On a mismatch the instrument's log is printed to show which call failed.
    EXPECT_EQ(message, std::optional<std::string>(c.message)) << session.log();
}

// Each case expects the same message from both drivers.
const FaultCase fault_cases[] = {
    {"Detection", "FT_CreateDeviceInfoList = 1 4", "libusb_get_device_list = 1 -1", "list",
     msg_device_detection_error},
    {"Open", "FT_Open = 1 2", "libusb_open = 1+ -4", "open", msg_device_open_error},
    {"BitMode", "FT_SetBitMode = 1 4", "set_bitmode = 1 -1", "open", msg_device_open_error},
    {"BaudRate", "FT_SetBaudRate = 1 7", "set_baudrate = 2 -1", "open", msg_device_open_error},
    {"Write", "FT_Write = 1 4", "bulk_out = 1 -1", "burst", std::string("fatal: ") + msg_write_error},
    {"Read", "FT_Read = 1 4", "read_pins = 1 -1", "read", msg_read_error},
    // The second burst's first call, setting the rate, meets the missing chip.
    {"Unplug", "unplug_after_writes = 1", "unplug_after_writes = 1", "burst",
     std::string("fatal: ") + msg_baud_rate_error},
};

INSTANTIATE_TEST_SUITE_P(Both, DriverFaults,
                         testing::Combine(testing::Values(Driver::d2xx, Driver::libftdi),
                                          testing::ValuesIn(fault_cases)),
                         [](const auto& info) {
                             // Names read as "<driver>_<case>".
                             return std::string(driver_name(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(DriverFaults, AnUnpluggedChipLeavesTheList) {
    for (Driver driver : {Driver::d2xx, Driver::libftdi}) {
        // Two chips are set up, and the first one disappears after its first write.
        DriverSession session(driver, "[faults]\nunplug_after_writes = 1\n[device0]\nserial=U1\n"
                                      "[device1]\nserial=U2\n");
        ASSERT_TRUE(session.bound);
        GeneratorState s;
        Recorder panel;
        ASSERT_EQ(choose_device(s, 0), std::nullopt);
        EXPECT_EQ(write_port(s, 1), std::nullopt);
        // The second write meets the missing chip and fails.
        EXPECT_EQ(write_port(s, 2), std::optional<std::string>(msg_write_error));
        // A new listing shows only the chip that is still present.
        EXPECT_EQ(begin_device_selection(s, panel).lines, std::vector<std::string>{"SN: U2: FT232R USB UART"})
            << driver_name(driver);
    }
}

// libftdi1 says only that the open failed; the back end finds out why.
TEST(LibftdiOpen, TellsAMissingPermissionFromABusyChip) {
    // An empty fault line means no fault, so the open must succeed and report no problem.
    const std::pair<const char*, OpenProblem> cases[] = {
        {"libusb_open = 1+ -3", OpenProblem::no_permission},
        {"libusb_claim_interface = 1 -6", OpenProblem::busy},
        {"libusb_open = 1+ -4", OpenProblem::other},
        {"", OpenProblem::none},
    };
    for (const auto& [faults, problem] : cases) {
        DriverSession session(Driver::libftdi, std::string("[faults]\n") + faults + "\n");
        ASSERT_TRUE(session.bound);
        GeneratorState s;
        // choose_device returns a message exactly when a problem is expected.
        EXPECT_EQ(choose_device(s, 0).has_value(), problem != OpenProblem::none) << faults;
        EXPECT_EQ(libftdi_open_problem(), problem) << faults;
        close_device(s);
    }
}

} // namespace
