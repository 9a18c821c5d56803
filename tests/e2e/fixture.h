// What every end-to-end case shares: a scratch folder named after the case,
// the running program, and the few user actions most cases begin with.
#pragma once
#include "driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>

namespace e2e {

// The controls of the panel's enable rules, and the manual port button.
enum Id : int {
    exit_button = 2,
    select_device = 40000,
    load_file = 40001,
    manual_port = 40002,
    step = 40003,
    listing_box = 40004,
    hex_mode = 40005,
    decimal_mode = 40006,
    binary_mode = 40007,
    to_start = 40008,
    start = 40009,
    stop = 40010,
    period_field = 40011,
    period_set = 40012,
    loop_box = 40013,
    frequency_set = 40014,
    achieved_field = 40015,
    count_field = 40016,
    frequency_field = 40017,
    estimate_field = 40018,
    burst = 40019,
    measured_field = 40020,
    range_label = 40021,
    negate_box = 40022,
    editor_button = 40023,
    save_file = 40024,
    info_button = 40025,
};

inline const std::vector<int> rule_controls = {to_start, start,      stop,          burst,         step,
                                               loop_box, negate_box, frequency_set, editor_button, save_file};

// The listing as the panel shows it: "%04i: <value>\r\n" in the mode.
inline std::string expected_listing(const std::vector<int>& values, int mode = 11) {
    std::string s;
    char line[32];
    for (size_t i = 0; i < values.size(); ++i) {
        unsigned v = static_cast<unsigned>(values[i]) & 0xFF;
        if (mode == 10) {
            std::snprintf(line, sizeof line, "%04d: %02X\r\n", static_cast<int>(i + 1), v);
        } else if (mode == 16) {
            std::string bits;
            for (int b = 7; b >= 0; --b)
                bits += (v >> b & 1) ? '1' : '0';
            std::snprintf(line, sizeof line, "%04d: %s\r\n", static_cast<int>(i + 1), bits.c_str());
        } else {
            std::snprintf(line, sizeof line, "%04d: %03u\r\n", static_cast<int>(i + 1), v);
        }
        s += line;
    }
    return s;
}

class E2e : public ::testing::Test {
  public:
    void SetUp() override {
        if (std::string why = missing_program(); !why.empty()) GTEST_SKIP() << why;
    }

    static std::string case_name() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->test_suite_name()) + "." + info->name();
    }

    App& launch(const Config& setup = {}) {
        app_.reset();
        scratch_ = std::make_unique<Scratch>(case_name(), setup);
        app_ = std::make_unique<App>(*scratch_);
        return *app_;
    }
    App& app() { return *app_; }
    Scratch& scratch() { return *scratch_; }

    // "Odczytaj dane z pliku" with a file of these values.
    void load(const std::vector<int>& values, const std::string& name = "data.txt") {
        scratch().write(name, sample_file(values));
        app().click(load_file);
        app().file_dialog("Otwórz plik", scratch().path(name));
        app().wait_until([&] { return app().text(count_field) == std::to_string(values.size()); },
                         "the load");
    }

    // "Wybierz urządzenie", then "Wybierz" on the first chip.
    void choose_device() {
        app().click(select_device);
        HWND dlg = app().wait_dialog("Wybierz urządzenie - ");
        app().click(dlg, IDOK);
        app().sync();
    }

    // Data and a chip: the panel ready for output.
    void ready(const std::vector<int>& values) {
        load(values);
        choose_device();
    }

    // The logged calls of one entry point as "<arguments> = <status>".
    std::vector<std::string> logged(std::string_view name) {
        std::vector<std::string> out;
        for (const auto& c : scratch().calls(name))
            out.push_back(c.args + " = " + std::to_string(c.status));
        return out;
    }

    std::set<int> enabled_rule_controls() {
        std::set<int> on;
        for (int id : rule_controls)
            if (app().enabled(id)) on.insert(id);
        return on;
    }

    // The message box that must be on screen now: caption "Błąd", its text; closed with OK.
    void expect_error(const std::string& text, HWND owner = nullptr) {
        Box b = app().answer_box();
        EXPECT_EQ(b.caption, "Błąd");
        EXPECT_EQ(b.text, text);
        if (owner) {
            EXPECT_EQ(b.owner, owner);
        }
    }

    // The program has ended by itself with exit code 0 and left nothing running.
    void expect_ended() {
        EXPECT_EQ(app().wait_exit(), 0u);
        EXPECT_EQ(processes_running(scratch().path("velkaro.exe")), 0);
    }

    void exit_program() {
        app().press(exit_button); // a message sent to a panel on its way out is answered late
        expect_ended();
    }

    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<App> app_;
};

} // namespace e2e
