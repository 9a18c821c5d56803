// Drives the real velkaro.exe from outside, as a user would: a scratch folder
// with the program, the virtual chip and their settings, then windows found by
// caption, controls by id, message boxes read and answered.
#pragma once
#include <windows.h>

#include "tests/support/pin_record.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// The panel's caption; two blanks before the dash.
inline constexpr const char* panel_caption =
    "Generator przebiegów cyfrowych na bazie FTDI (Velkaro v1.0  - 20141222)";

std::wstring widen(std::string_view utf8);
std::string caption(HWND window);
std::string narrow(std::wstring_view wide);

// Folders of this build: bin (the driver, velkaro.exe) and the build folder above it.
std::wstring bin_dir();
std::wstring build_dir();
// The virtual chip, in its own folder of the build; copied into each scratch folder.
std::wstring vchip_dll();
// This run works the program over the bridge.
bool bridge_run();
// Empty when the program and the virtual chip (with the bridge: also the
// bridge library and the native helper) are built; otherwise why not.
std::string missing_program(bool bridge = bridge_run());

struct Chip {
    std::string serial;
    std::string description;
    std::string type = "FT232R";
};

struct Config {
    std::vector<Chip> chips = {{"VK000001", "FT232R USB UART"}};
    std::vector<std::string> faults; // lines of [faults], e.g. "FT_Write = 3 4"
    std::string vchip_extra;         // more lines of [vchip]
    // Velkaro.ini's text; no file at all when not set.
    std::string velkaro_ini = "[parameters]\r\nwsp_kal=4.5\r\n";
    bool write_velkaro_ini = true;
    bool with_dll = true;
    // The bridge library instead of the virtual chip, and velkaro-bridge over
    // the virtual chip (natively): when the run asks for it (VELKARO_E2E_BRIDGE=1).
    bool bridge = bridge_run();
    bool start_helper = true; // with the bridge: start velkaro-bridge
    // With the bridge: the helper's driver. "libftdi" runs the system's libftdi1
    // over vusb (the virtual chips at the USB level), whose pin record is the
    // same VCD but whose call log is libusb's.
    std::string helper_driver = "d2xx";
};

// Empty when vusb (the native build's libusb over the virtual chips) is built; otherwise why not.
std::string missing_vusb();

// One call as the virtual chip logged it: "<ns> FT_Write(handle=1, n=3, data=01 02 03) = 0".
struct Call {
    int64_t ns = 0;
    std::string name;
    std::string args;
    long status = -1;
    std::vector<uint8_t> data; // the data= bytes, if any
};

class Scratch {
  public:
    Scratch(const std::string& name, const Config& setup = {});
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::wstring dir;
    bool bridge = false;
    std::string helper_driver;
    std::string unix_dir; // with the bridge: the folder as the native helper sees it
    // velkaro-bridge over this folder's chip settings; its token file in this folder.
    void start_helper();
    // Sends the helper a signal and, unless it is SIGKILL, waits until it has ended.
    void stop_helper(int signal = 15);
    std::wstring path(std::string_view name) const; // name in UTF-8
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    std::vector<Call> log() const;
    std::vector<Call> calls(std::string_view name) const; // only calls of that entry point
    std::vector<uint8_t> written() const;                 // every byte of the successful writes, in order
    std::vector<PinChange> pins(const std::string& serial = "VK000001") const;
};

// A message box of the program.
struct Box {
    HWND hwnd = nullptr;
    HWND owner = nullptr;
    std::string caption;
    std::string text;
};

struct Listing {
    std::string text;
    int sel_start = 0;
    int sel_end = 0;
    int first_visible = 0;
};

class App {
  public:
    // Starts velkaro.exe in the scratch folder and waits until its panel is on
    // screen or shows a message box (or the process ended).
    explicit App(const Scratch& scratch);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    DWORD pid() const { return pi_.dwProcessId; }
    HWND panel() const { return panel_; }

    // Controls of the panel (or of another window of the program).
    std::string text(int id) const { return text(panel_, id); }
    std::string text(HWND window, int id) const;
    std::string text(HWND control) const;
    bool enabled(int id) const { return enabled(panel_, id); }
    bool enabled(HWND window, int id) const;
    bool checked(HWND window, int id) const;
    bool checked(int id) const { return checked(panel_, id); }
    void type(int id, std::string_view text) const { type(panel_, id, text); }
    void type(HWND window, int id, std::string_view text) const;
    void type(HWND control, std::string_view text) const;
    // Clicks an enabled button and returns once its command has run, or once it
    // opened a modal window.
    void click(int id) const { click(panel_, id); }
    void click(HWND window, int id) const;
    // Clicks an enabled button and returns at once.
    void press(int id) const { press(panel_, id); }
    void press(HWND window, int id) const;
    // Returns once the program's thread has handled what was sent before.
    void sync() const;
    Listing listing() const;
    // The lines of a list box, and its selected line.
    std::vector<std::string> list_items(HWND window, int id) const;
    int list_selection(HWND window, int id) const;
    // The child controls of a window in their order (the tab order): id and text.
    std::vector<std::pair<int, std::string>> controls(HWND window) const;

    // Top-level windows of the program; waits up to the timeout, then throws.
    HWND wait_window(const std::function<bool(HWND)>& match, const char* what) const;
    HWND wait_dialog(std::string_view caption_prefix) const;
    bool has_box() const;
    Box wait_box() const;
    void close_box(const Box& box, int button = IDOK) const;
    // Waits for a message box, reads it, closes it with OK and returns what it said.
    Box answer_box() const;
    // Fills the Open or Save dialog with a full path and confirms it (also a replace prompt).
    void file_dialog(std::string_view title, const std::wstring& path) const;
    void cancel_file_dialog(std::string_view title) const;
    // Polls until the condition holds; throws after the generous timeout.
    void wait_until(const std::function<bool()>& condition, const char* what) const;

    bool running() const;
    // Waits for the process to end; returns its exit code.
    DWORD wait_exit();
    // Saves a PNG picture of a window's client area (the panel when none is given)
    // into <build>/screenshots/<name>.png.
    void screenshot(const std::string& name, HWND window = nullptr) const;

    // The graphical editor window, shown or hidden.
    HWND editor() const;
    // A child control found by its class and, when given, its text (the editor's controls have no ids).
    HWND control(HWND window, std::wstring_view class_name, std::string_view text = {}) const;
    // Clicks an enabled button given by its handle; returns once its command has run or opened a box.
    void click(HWND button) const;
    // A key pressed in the editor, handled before this returns.
    void key(UINT virtual_key) const;
    // A key pressed on the keyboard: it goes to whichever window has the keyboard focus.
    // Returns at once; wait for what it changes.
    void keyboard(UINT virtual_key) const;
    // The colour on screen at a point of a window's client area.
    COLORREF pixel(HWND window, int x, int y) const;

  private:
    std::vector<HWND> windows() const; // the program's visible top-level windows
    PROCESS_INFORMATION pi_{};
    HWND panel_ = nullptr;
    bool ended_ = false;
};

// The number of processes still running the given program file.
int processes_running(const std::wstring& exe_path);

// Sample files: one value per line, CR LF, no final line end.
std::string sample_file(const std::vector<int>& values, bool final_line_end = false);

} // namespace e2e
