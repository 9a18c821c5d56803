/*
 * Binds a driver library and opens a chip for a device command, printing any failure and, under
 * libftdi, the reason that library recorded. bound_driver is the state these functions share:
 * bind_library sets it on every call and explain_open_failure reads it, so a report made before
 * any binding prints only the message. Each opening path binds first. finish closes the chip and
 * releases the driver however the command ended, and passes the exit code through unchanged.
 */
#include "cli/device_session.h"
#include "cli/commands.h"
#include "cli/platform.h"
#include "cli/texts.h"
#include "core/messages.h"
#include "device/device_select.h"
#if !defined(_WIN32)
#include "device/libftdi_table.h"
#endif

std::optional<Driver> wanted_driver(const Arguments& a) {
    return driver_named(a.driver);
}

namespace {

// The driver the command runs on.
std::optional<Driver> bound_driver;

// After a failed open: what libftdi1 learnt about why.
void explain_open_failure() {
#if !defined(_WIN32)
    if (bound_driver != Driver::libftdi) return; // D2XX says nothing more
    switch (libftdi_open_problem()) {
    case OpenProblem::no_permission:
        print_err(msg_usb_permission);
        print_err(udev_rule);
        print_err(msg_udev_reload);
        break;
    case OpenProblem::busy:
        print_err(msg_usb_busy);
        break;
    default:
        break;
    }
#endif
}

} // namespace

bool bind_library(const Arguments& a) {
    // An empty result replaces any earlier binding, so a later failure report adds no driver
    // reason.
    bound_driver = bind_driver(wanted_driver(a));
    if (bound_driver) return true;
    print_err(msg_library_missing);
    return false;
}

void report_open_error(const std::string& message) {
    print_err(message);
    explain_open_failure();
}

int open_chosen_device(const Arguments& a, GeneratorState& s) {
    if (!bind_library(a)) return exit_device;
    if (std::optional<std::string> error = choose_device(s, a.device)) {
        report_open_error(*error);
        return exit_device;
    }
    return 0;
}

int open_chosen_stream_device(const Arguments& a, GeneratorState& s, bool& overlapped) {
    if (!bind_library(a)) return exit_device;
    // The chosen index goes into the state because OpenStreamDevice is given only the state, the
    // rate and the flag.
    s.iDevice = a.device;
    if (OpenStreamDevice(s, step_baud_rate, overlapped) < 0) {
        report_open_error(msg_device_open_error);
        return exit_device;
    }
    // Set only after OpenStreamDevice succeeds; after a failure the flag keeps its old value.
    s.UrzadzenieOtwarte = 1;
    return 0;
}

int finish(GeneratorState& s, int code) {
    close_device(s);
    release_driver();
    return code;
}
