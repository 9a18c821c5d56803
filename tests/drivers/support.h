// The device layer over either driver against the same virtual chips: D2XX
// binds the virtual chip's library, libftdi the system's libftdi1, which runs
// over vusb (the test is started with vusb's folder in LD_LIBRARY_PATH).
#pragma once
#include "device/driver.h"
#include "tests/support/pin_record.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class DriverSession {
  public:
    // Settings beyond the files (which go to a fresh folder): [vchip] keys,
    // [deviceN] sections, [faults]; one chip with test_serial when none is named.
    DriverSession(Driver driver, const std::string& settings = "");
    ~DriverSession();
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    bool bound = false;
    // The instrument's call log (the virtual chip's or vusb's).
    std::string log() const;
    // The pins' values after each change, with their times.
    std::vector<PinChange> pins(const std::string& serial) const;

  private:
    Driver driver_;
    std::filesystem::path folder_;
};

inline constexpr const char* test_serial = "VD000001";
