/*
 * Provides the harness the end-to-end cases use to drive the program under Wine. Scratch builds
 * one folder per case: a copy of velkaro.exe, the virtual-chip or bridge FTD2XX.dll, and a
 * vchip.ini built from the case's Config. In bridge runs it also starts and stops the native
 * helper through a Unix shell, and it parses the chip's call log and pin record afterwards. App
 * starts the program in that folder, waits for its panel, and drives buttons, lists, dialogs,
 * message boxes, file dialogs and keys through window messages. Each such step ends with a WM_NULL
 * round trip to the panel so the next check sees its effect.
 */
#include "driver.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Generous: only there so that a stuck program fails the case instead of hanging the run.
constexpr DWORD timeout_ms = 30000;

std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what);
}

// Captions longer than 511 characters come back cut short.
std::wstring window_text(HWND w) {
    wchar_t buf[512] = {};
    GetWindowTextW(w, buf, 512);
    return buf;
}

std::wstring class_name(HWND w) {
    wchar_t buf[64] = {};
    GetClassNameW(w, buf, 64);
    return buf;
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool starts_with(const std::string& s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::wstring lower(std::wstring s) {
    for (auto& c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// The program's own dialogs, which are "#32770" windows like a message box.
bool known_dialog(HWND w) {
    // A window that has this control is taken as a file dialog, whatever its caption.
    if (GetDlgItem(w, 0x47C)) return true; // Open and Save dialogs
    std::string caption = narrow(window_text(w));
    return caption == panel_caption || caption == "INFO" || starts_with(caption, "Wybierz urządzenie") ||
           starts_with(caption, "Ręczne sterowanie portem wyjściowym");
}

// A message box is a dialog-class window that has control 0xFFFF and is none of the program's own
// dialogs listed above.
bool is_box(HWND w) {
    return class_name(w) == L"#32770" && GetDlgItem(w, 0xFFFF) && !known_dialog(w);
}

// Asks for the length first and sizes the buffer from it. A control that does not answer leaves n
// at 0 and yields an empty string. The resize to the copied count drops the terminating null.
std::string control_text(HWND c) {
    DWORD_PTR n = 0;
    SendMessageTimeoutW(c, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, timeout_ms, &n);
    std::wstring buf(n + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(c, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(buf.data()), SMTO_NORMAL, timeout_ms,
                        &got);
    buf.resize(got);
    return narrow(buf);
}

std::string read_file(const std::wstring& path) {
    return read_text(fs::path(path));
}

// PNG: RGB rows behind filter byte 0, in stored (uncompressed) deflate blocks.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores every integer.
void put32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>(v >> s));
}

// The length field counts only the data, while the CRC covers the four type letters plus the data.
void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

std::string png(int width, int height, const std::string& rgb_rows) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.append(rgb_rows, static_cast<size_t>(y) * width * 3, static_cast<size_t>(width) * 3);
    }
    std::string z = "\x78\x01";
    // Adler-32 of the unfiltered rows: a starts at 1, b at 0, both modulo 65521, and written after
    // the blocks as b then a.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes. The pos == 0 clause still emits one empty final
    // block when there are no rows. For 100000 raw bytes this gives blocks of 65535 and 34465, and
    // only the second has the last flag.
    for (size_t pos = 0; pos < raw.size() || pos == 0; pos += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<char>(n & 0xFF));
        z.push_back(static_cast<char>(n >> 8));
        // The stored-block header repeats the length as its one's complement, low byte first like
        // the length itself.
        z.push_back(static_cast<char>(~n & 0xFF));
        z.push_back(static_cast<char>((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        if (last) break;
    }
    put32(z, (b << 16) | a);
    std::string ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB
    std::string out = "\x89PNG\r\n\x1a\n";
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", "");
    return out;
}

// Wine's own mapping between its DOS names and the Unix file system.
std::string unix_path(const std::wstring& dos) {
    std::string unix = wine_unix_path(dos);
    if (unix.empty()) throw failure("no Unix name for " + narrow(dos));
    return unix;
}

// The Wine export is looked up at run time, so the same binary fails with a clear message outside
// Wine. The returned name is freed from the process heap, and a null result gives an empty string.
std::wstring dos_path(const std::string& unix) {
    using fn = WCHAR*(CDECL*)(LPCSTR);
    auto to_dos = reinterpret_cast<fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!to_dos) throw failure("not running under Wine");
    WCHAR* p = to_dos(unix.c_str());
    if (!p) return {};
    std::wstring out = p;
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

// The bridge library has a build folder of its own, beside bin.
std::wstring bridge_dll() {
    return (fs::path(build_dir()) / L"bridge" / L"FTD2XX.dll").wstring();
}

// The native build beside this one.
std::string native_dir() {
    return unix_path(build_dir()) + "/../native";
}

// velkaro-bridge beside the native build's virtual chip, unless VELKARO_BRIDGE_HELPER names another.
std::string helper_program() {
    if (const char* v = std::getenv("VELKARO_BRIDGE_HELPER")) return v;
    return native_dir() + "/vchip-run/velkaro-bridge";
}

// A Unix shell command run from the folder's NAME.sh; its exit status does not matter.
void unix_shell(const std::string& command, const std::wstring& folder, const std::string& name) {
    const int status = run_unix_shell(command, folder, name, timeout_ms);
    if (status == -1) throw failure("cannot start a Unix shell, error " + std::to_string(GetLastError()));
    if (status == -2) throw failure("the Unix shell did not finish: " + command);
}

} // namespace

// Two passes: the first call measures the UTF-16 length and the second converts. Empty input
// returns early because a zero length is not a valid size query.
std::wstring widen(std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string narrow(std::wstring_view w) {
    if (w.empty()) return {};
    int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string caption(HWND window) {
    return narrow(window_text(window));
}

std::wstring bin_dir() {
    return program_folder().wstring();
}

// The parent of the program's folder, so bin, vchip, bridge and the e2e folders sit side by side
// under it.
std::wstring build_dir() {
    return fs::path(bin_dir()).parent_path().wstring();
}

std::wstring vchip_dll() {
    return (fs::path(build_dir()) / L"vchip" / L"FTD2XX.dll").wstring();
}

// Returns an empty string when everything needed is present, otherwise a message about the first
// missing piece. The helper is checked through its DOS name, and a path Wine cannot map gives an
// empty name, which counts as missing.
std::string missing_program(bool bridge) {
    for (const fs::path& f : {fs::path(bin_dir()) / L"velkaro.exe", fs::path(vchip_dll())})
        if (!fs::exists(f))
            return narrow(f.filename().wstring()) + " is not built yet (expected at " + narrow(f.wstring()) +
                   ")";
    if (bridge) {
        if (!fs::exists(bridge_dll())) return narrow(bridge_dll()) + " is not built yet";
        if (!fs::exists(dos_path(helper_program())))
            return helper_program() + " is not built yet (the native build's velkaro-bridge)";
    }
    return {};
}

std::string missing_vusb() {
    std::string vusb = native_dir() + "/vusb/libusb-1.0.so.0";
    if (!fs::exists(dos_path(vusb))) return "no vusb in the native build (" + vusb + ")";
    return {};
}

// Only the exact value "1" switches the bridge on; unset or any other value means direct runs.
bool bridge_run() {
    const char* v = std::getenv("VELKARO_E2E_BRIDGE");
    return v && std::string(v) == "1";
}

// ---------------------------------------------------------------------------- scratch folder

Scratch::Scratch(const std::string& name, const Config& setup) {
    // Parameterised case names contain '/', which would otherwise split the name into nested
    // folders.
    std::string safe = name;
    std::replace(safe.begin(), safe.end(), '/', '_');
    // Over the bridge in a folder of its own: the same case may run directly at the same time.
    fs::path d = fs::path(build_dir()) / (setup.bridge ? L"e2e-bridge" : L"e2e") / widen(safe);
    std::error_code ec;
    // The error code keeps a missing folder from throwing; leftovers from an earlier run of the
    // same case are cleared.
    fs::remove_all(d, ec);
    fs::create_directories(d);
    dir = d.wstring();
    // When something is not built, the folder is left empty and nothing is copied or written.
    if (!missing_program(setup.bridge).empty()) return;
    fs::copy_file(fs::path(bin_dir()) / L"velkaro.exe", d / L"velkaro.exe");
    bridge = setup.bridge;
    helper_driver = setup.helper_driver;
    if (setup.with_dll)
        fs::copy_file(bridge ? fs::path(bridge_dll()) : fs::path(vchip_dll()), d / L"FTD2XX.dll");

    // The native helper's chip reads the same settings; names relative to them suit both.
    std::string ini = bridge ? "[vchip]\r\nlog=vchip.log\r\nvcd=vchip.vcd\r\n"
                             : "[vchip]\r\nlog=" + narrow(path("vchip.log")) +
                                   "\r\nvcd=" + narrow(path("vchip.vcd")) + "\r\n";
    // Appended inside the [vchip] section, so extra lines from the case act as chip settings.
    ini += setup.vchip_extra + "\r\n";
    if (bridge) ini += "[vusb]\r\nlog=vusb.log\r\nvcd=vchip.vcd\r\n";
    // Chips become sections device0, device1 and so on in the order of setup.chips, which is the
    // order the chip lists them.
    for (size_t i = 0; i < setup.chips.size(); ++i)
        ini += "[device" + std::to_string(i) + "]\r\nserial=" + setup.chips[i].serial +
               "\r\ndescription=" + setup.chips[i].description + "\r\ntype=" + setup.chips[i].type + "\r\n";
    // The section header is written even when there are no faults.
    ini += "[faults]\r\n";
    for (const auto& f : setup.faults)
        ini += f + "\r\n";
    write("vchip.ini", ini);
    if (setup.write_velkaro_ini) write("Velkaro.ini", setup.velkaro_ini);
    if (bridge) {
        // unix_dir is set only for bridge runs; start_helper and stop_helper build their commands
        // from it.
        unix_dir = unix_path(dir);
        if (setup.start_helper) start_helper();
    }
}

// Exceptions are swallowed because one escaping a destructor would end the whole test run.
Scratch::~Scratch() {
    try {
        stop_helper();
    } catch (const std::exception&) {
    }
}

// The shell starts the helper in the background and records its pid in helper.pid. The helper's
// token file then signals that it is ready, and its appearance is polled every 5 ms up to the
// timeout.
void Scratch::start_helper() {
    const std::string token = unix_dir + "/velkaro-bridge.token";
    const std::string program = helper_program();
    // libftdi1 finds vusb in front of the system's libusb.
    const std::string libusb =
        helper_driver == "libftdi" ? "LD_LIBRARY_PATH='" + native_dir() + "/vusb' " : "";
    // Listening on port 0 leaves the choice of port to the system.
    unix_shell("cd '" + unix_dir + "' && VELKARO_VCHIP_SETTINGS='" + unix_dir + "/vchip.ini' " + libusb +
                   "exec '" + program + "' --driver " + helper_driver +
                   " --listen 127.0.0.1:0 --token-file '" + token +
                   "' </dev/null >helper.out 2>&1 & echo $! > '" + unix_dir + "/helper.pid'",
               dir, "started");
    for (DWORD waited = 0; !exists("velkaro-bridge.token"); waited += 5) {
        if (waited > timeout_ms) throw failure("velkaro-bridge wrote no token: " + read("helper.out"));
        Sleep(5);
    }
}

// A pid file that is absent makes this a no-op, so a second call, such as from the destructor,
// does nothing. With signal 9 the helper cannot remove its token, so there is nothing to wait for.
void Scratch::stop_helper(int signal) {
    if (!bridge || !exists("helper.pid")) return;
    unix_shell("kill -" + std::to_string(signal) + " $(cat '" + unix_dir + "/helper.pid')", dir, "stopped");
    // Removed at once so a later stop does not signal a pid that may belong to another process.
    fs::remove(fs::path(path("helper.pid")));
    if (signal == 9) return;
    // It removes its token file on its way out.
    for (DWORD waited = 0; exists("velkaro-bridge.token"); waited += 5) {
        if (waited > timeout_ms) throw failure("velkaro-bridge did not end");
        Sleep(5);
    }
}

std::wstring Scratch::path(std::string_view name) const {
    return (fs::path(dir) / widen(name)).wstring();
}

// Truncates and writes bytes unchanged, with no line-end translation; a failed write throws.
void Scratch::write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(fs::path(path(name)), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw failure("cannot write " + std::string(name));
}

std::string Scratch::read(std::string_view name) const {
    return read_file(path(name));
}

bool Scratch::exists(std::string_view name) const {
    return fs::exists(fs::path(path(name)));
}

// Parses lines of the form "NS NAME(ARGS) = STATUS", and lines that do not fit are skipped. For
// example "123 FT_Write(handle=2, n=1, data=FF) = 0" gives ns 123, name FT_Write, args "handle=2,
// n=1, data=FF", status 0 and data {0xFF}. rfind keeps a ") = " inside the arguments from ending
// them early.
std::vector<Call> Scratch::log() const {
    std::vector<Call> calls;
    std::istringstream in(read("vchip.log"));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t sp = line.find(' '), open = line.find('('), eq = line.rfind(") = ");
        if (sp == std::string::npos || open == std::string::npos || eq == std::string::npos || open < sp)
            continue;
        Call c;
        try {
            c.ns = std::stoll(line.substr(0, sp));
            c.status = std::stol(line.substr(eq + 4));
        } catch (...) {
            continue;
        }
        c.name = line.substr(sp + 1, open - sp - 1);
        c.args = line.substr(open + 1, eq - open - 1);
        size_t d = c.args.find("data=");
        if (d != std::string::npos) {
            // Reads from after "data=" to the next comma or, with no comma, to the end. Inside
            // that span the bytes are space-separated hex pairs.
            std::istringstream hex(c.args.substr(d + 5, c.args.find(',', d) - d - 5));
            std::string byte;
            while (hex >> byte)
                c.data.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        }
        calls.push_back(std::move(c));
    }
    return calls;
}

std::vector<Call> Scratch::calls(std::string_view name) const {
    std::vector<Call> all = log(), some;
    for (auto& c : all)
        if (c.name == name) some.push_back(std::move(c));
    return some;
}

// Concatenates the data of every FT_Write that returned 0, in log order; failed writes add
// nothing.
std::vector<uint8_t> Scratch::written() const {
    std::vector<uint8_t> bytes;
    for (const auto& c : calls("FT_Write"))
        if (c.status == 0) bytes.insert(bytes.end(), c.data.begin(), c.data.end());
    return bytes;
}

std::vector<PinChange> Scratch::pins(const std::string& serial) const {
    // Only the changes of value: a time stamp that leaves the pins as they were is none.
    std::vector<PinChange> changes;
    for (const PinChange& c : parse_pin_record(read("vchip-" + serial + ".vcd")).changes)
        if (changes.empty() || changes.back().value != c.value) changes.push_back(c);
    return changes;
}

// Values are joined with CRLF. For example {1, 2} with final_line_end gives "1\r\n2\r\n", and
// without it "1\r\n2".
std::string sample_file(const std::vector<int>& values, bool final_line_end) {
    std::string s;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) s += "\r\n";
        s += std::to_string(values[i]);
    }
    if (final_line_end) s += "\r\n";
    return s;
}

// ---------------------------------------------------------------------------- the program

App::App(const Scratch& scratch) {
    SetEnvironmentVariableW(L"VELKARO_VCHIP_SETTINGS", nullptr); // the chip reads vchip.ini beside it
    // The bridge library finds the helper's token in $XDG_RUNTIME_DIR, a Unix folder.
    SetEnvironmentVariableW(L"XDG_RUNTIME_DIR", scratch.bridge ? widen(scratch.unix_dir).c_str() : nullptr);
    // Cleared here so values from the test's own environment do not reach the program.
    SetEnvironmentVariableW(L"VELKARO_BRIDGE_TOKEN", nullptr);
    SetEnvironmentVariableW(L"VELKARO_BRIDGE_ADDRESS", nullptr);
    std::wstring exe = (fs::path(scratch.dir) / L"velkaro.exe").wstring();
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!start_process(exe.c_str(), cmd, FALSE, scratch.dir.c_str(), si, pi_))
        throw failure("cannot start " + narrow(exe) + ", error " + std::to_string(GetLastError()));
    std::wstring caption = widen(panel_caption);
    // Polls every 10 ms until the panel is visible, a message box appears instead (such as a
    // start-up error), or the process ends. Only a timeout throws, so callers must check which of
    // these happened.
    for (DWORD waited = 0;; waited += 10) {
        if (!panel_) {
            EnumWindows(
                [](HWND w, LPARAM p) -> BOOL {
                    auto* self = reinterpret_cast<App*>(p);
                    DWORD pid = 0;
                    GetWindowThreadProcessId(w, &pid);
                    // A capture-less lambda is needed for the callback, so this arrives through
                    // LPARAM; returning FALSE stops the enumeration at the first match.
                    if (pid == self->pid() && window_text(w) == widen(panel_caption)) {
                        self->panel_ = w;
                        return FALSE;
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(this));
        }
        if ((panel_ && IsWindowVisible(panel_)) || has_box() || !running()) break;
        if (waited > timeout_ms) throw failure("the panel did not appear");
        Sleep(10);
    }
}

// A program not already ended through wait_exit is killed with exit code 99 so no instance
// outlives its case.
App::~App() {
    if (!ended_ && running()) {
        TerminateProcess(pi_.hProcess, 99);
        WaitForSingleObject(pi_.hProcess, timeout_ms);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
}

bool App::running() const {
    return WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

// Marks the process as ended so the destructor does not terminate it.
DWORD App::wait_exit() {
    if (WaitForSingleObject(pi_.hProcess, timeout_ms) != WAIT_OBJECT_0)
        throw failure("the program did not end");
    ended_ = true;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
}

std::string App::text(HWND window, int id) const {
    HWND c = GetDlgItem(window, id);
    if (!c) throw failure("no control " + std::to_string(id));
    return control_text(c);
}

std::string App::text(HWND control) const {
    return control_text(control);
}

bool App::enabled(HWND window, int id) const {
    HWND c = GetDlgItem(window, id);
    if (!c) throw failure("no control " + std::to_string(id));
    return IsWindowEnabled(c);
}

// A missing control leaves r at 0, so it reads as unchecked rather than failing.
bool App::checked(HWND window, int id) const {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(GetDlgItem(window, id), BM_GETCHECK, 0, 0, SMTO_NORMAL, timeout_ms, &r);
    return r == BST_CHECKED;
}

void App::type(HWND window, int id, std::string_view text) const {
    type(GetDlgItem(window, id), text);
}

void App::type(HWND control, std::string_view text) const {
    std::wstring w = widen(text);
    DWORD_PTR r = 0;
    SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), SMTO_NORMAL, timeout_ms,
                        &r);
}

// Throws rather than clicking a missing or disabled button, since a click on one would be lost
// silently.
void App::press(HWND window, int id) const {
    HWND c = GetDlgItem(window, id);
    if (!c) throw failure("no control " + std::to_string(id));
    if (!IsWindowEnabled(c)) throw failure("button " + std::to_string(id) + " is disabled");
    // Not waited for: a command that opens a modal box returns only when the box closes.
    SendNotifyMessageW(c, BM_CLICK, 0, 0);
}

void App::click(HWND window, int id) const {
    press(window, id);
    // Handled after the click's command, or by the modal loop of a box it opened.
    DWORD_PTR r = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms * 2, &r);
    // A dialog's command may end the dialog: hidden at once, it is destroyed once its
    // modal loop comes round again. The panel's command that ran it then goes on.
    if (window != panel_ && class_name(window) == L"#32770" && IsWindow(window) && !IsWindowVisible(window))
        wait_until([&] { return !IsWindow(window); }, "the ended dialog to close");
    if (window != panel_ && IsWindow(panel_)) sync();
}

// SendMessageTimeout returns only after the panel's thread has handled the message, so everything
// that thread was busy with before it has finished. Twice the timeout allows for a slow command
// ahead of it.
void App::sync() const {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(panel_, WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms * 2, &r);
}

Listing App::listing() const {
    Listing l;
    l.text = text(40004);
    HWND c = GetDlgItem(panel_, 40004);
    DWORD_PTR sel = 0, first = 0;
    SendMessageTimeoutW(c, EM_GETSEL, 0, 0, SMTO_NORMAL, timeout_ms, &sel);
    SendMessageTimeoutW(c, EM_GETFIRSTVISIBLELINE, 0, 0, SMTO_NORMAL, timeout_ms, &first);
    // EM_GETSEL packs both offsets into 16-bit words, so positions past 65535 come back truncated.
    l.sel_start = LOWORD(sel);
    l.sel_end = HIWORD(sel);
    l.first_visible = static_cast<int>(first);
    return l;
}

std::vector<std::string> App::list_items(HWND window, int id) const {
    HWND c = GetDlgItem(window, id);
    DWORD_PTR n = 0;
    SendMessageTimeoutW(c, LB_GETCOUNT, 0, 0, SMTO_NORMAL, timeout_ms, &n);
    std::vector<std::string> items;
    for (DWORD_PTR i = 0; i < n; ++i) {
        DWORD_PTR len = 0, got = 0;
        SendMessageTimeoutW(c, LB_GETTEXTLEN, i, 0, SMTO_NORMAL, timeout_ms, &len);
        std::wstring buf(len + 1, L'\0');
        SendMessageTimeoutW(c, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf.data()), SMTO_NORMAL, timeout_ms,
                            &got);
        buf.resize(got);
        items.push_back(narrow(buf));
    }
    return items;
}

// With nothing selected LB_GETCURSEL returns LB_ERR, which the cast turns into -1.
int App::list_selection(HWND window, int id) const {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(GetDlgItem(window, id), LB_GETCURSEL, 0, 0, SMTO_NORMAL, timeout_ms, &r);
    return static_cast<int>(r);
}

// Only direct children, in the order GetWindow walks them, each paired with its ID and text.
std::vector<std::pair<int, std::string>> App::controls(HWND window) const {
    std::vector<std::pair<int, std::string>> found;
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        found.emplace_back(GetDlgCtrlID(c), control_text(c));
    }
    return found;
}

// Collects every visible top-level window of the program's process, in enumeration order.
std::vector<HWND> App::windows() const {
    struct Ctx {
        DWORD pid;
        std::vector<HWND> found;
    } ctx{pid(), {}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* ctx = reinterpret_cast<Ctx*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == ctx->pid && IsWindowVisible(w)) ctx->found.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

// Polls every 10 ms. It fails early when the program has ended, since no window can appear then,
// and otherwise after the timeout.
HWND App::wait_window(const std::function<bool(HWND)>& match, const char* what) const {
    for (DWORD waited = 0;; waited += 10) {
        for (HWND w : windows())
            if (match(w)) return w;
        if (!running()) throw failure(std::string("the program ended while waiting for ") + what);
        if (waited > timeout_ms) throw failure(std::string("no ") + what + " appeared");
        Sleep(10);
    }
}

HWND App::wait_dialog(std::string_view prefix) const {
    std::string what = "dialog \"" + std::string(prefix) + "\"";
    return wait_window(
        [&](HWND w) { return class_name(w) == L"#32770" && starts_with(narrow(window_text(w)), prefix); },
        what.c_str());
}

bool App::has_box() const {
    for (HWND w : windows())
        if (is_box(w)) return true;
    return false;
}

// The message text is read from control 0xFFFF, the same control is_box requires.
Box App::wait_box() const {
    Box b;
    b.hwnd = wait_window(is_box, "message box");
    b.owner = GetWindow(b.hwnd, GW_OWNER);
    b.caption = narrow(window_text(b.hwnd));
    b.text = text(b.hwnd, 0xFFFF);
    return b;
}

// Posting rather than sending keeps this thread from blocking inside the box's handler. A hidden
// box counts as closed, and the panel is synced only while the program still runs.
void App::close_box(const Box& box, int button) const {
    PostMessageW(box.hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    wait_until([&] { return !IsWindow(box.hwnd) || !IsWindowVisible(box.hwnd); }, "the message box to close");
    if (running() && IsWindow(panel_)) sync();
}

Box App::answer_box() const {
    Box b = wait_box();
    close_box(b);
    return b;
}

// The path is typed into control 0x47C and OK is posted. Until the dialog is gone, any
// dialog-class window it owns is answered with IDYES, then the panel is synced.
void App::file_dialog(std::string_view title, const std::wstring& path) const {
    HWND dlg = wait_window([&](HWND w) { return GetDlgItem(w, 0x47C) && narrow(window_text(w)) == title; },
                           "file dialog");
    DWORD_PTR r = 0;
    SendMessageTimeoutW(GetDlgItem(dlg, 0x47C), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                        SMTO_NORMAL, timeout_ms, &r);
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    for (DWORD waited = 0; IsWindow(dlg) && IsWindowVisible(dlg); waited += 10) {
        for (HWND w : windows())
            if (GetWindow(w, GW_OWNER) == dlg && class_name(w) == L"#32770") // "replace it?"
                close_box(Box{w, dlg, {}, {}}, IDYES);
        if (waited > timeout_ms) throw failure("the file dialog stayed open");
        Sleep(10);
    }
    sync();
}

void App::cancel_file_dialog(std::string_view title) const {
    HWND dlg = wait_window([&](HWND w) { return GetDlgItem(w, 0x47C) && narrow(window_text(w)) == title; },
                           "file dialog");
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    wait_until([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); }, "the file dialog to close");
    sync();
}

// Polls every 5 ms with twice the usual limit, so a condition can take up to a minute.
void App::wait_until(const std::function<bool()>& condition, const char* what) const {
    for (DWORD waited = 0; !condition(); waited += 5) {
        if (waited > timeout_ms * 2) throw failure(std::string("timed out waiting for ") + what);
        Sleep(5);
    }
}

void App::screenshot(const std::string& name, HWND window) const {
    if (!window) window = panel_;
    sync();
    // Forces the window and its children to repaint now, so the capture does not show stale
    // pixels.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    sync();
    Sleep(200); // let the X server catch up with the painting; only for the picture
    // The client area: without a window manager nobody draws the caption bar.
    RECT r;
    GetClientRect(window, &r);
    // Maps both corners of the client rectangle to screen coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    // Only the left and top edges are clamped to the screen; a negative origin would make BitBlt
    // read outside it.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    // A negative height makes a top-down bitmap, so row 0 is the top row, which is the order PNG
    // rows are written in.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch drawing, so it is flushed before the bits are read directly.
    GdiFlush();
    std::string rgb;
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    const auto* px = static_cast<const uint8_t*>(bits);
    // Each 32-bit pixel is stored blue, green, red, unused, and is reordered to RGB here.
    for (int i = 0; i < w * h; ++i) {
        rgb.push_back(static_cast<char>(px[4 * i + 2]));
        rgb.push_back(static_cast<char>(px[4 * i + 1]));
        rgb.push_back(static_cast<char>(px[4 * i]));
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    fs::path dir = fs::path(build_dir()) / L"screenshots";
    fs::create_directories(dir);
    std::ofstream out(dir / widen(name + ".png"), std::ios::binary | std::ios::trunc);
    std::string file = png(w, h, rgb);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
}

// Finds the editor by its window class and caption among the program's top-level windows, and
// throws when there is none.
HWND App::editor() const {
    struct Ctx {
        DWORD pid;
        HWND found;
    } ctx{pid(), nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* ctx = reinterpret_cast<Ctx*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == ctx->pid && class_name(w) == L"Klasa Okienka" &&
                window_text(w) == L"Edytor graficzny") {
                ctx->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    if (!ctx.found) throw failure("no editor window");
    return ctx.found;
}

// The class is compared case-insensitively and the text exactly, with an empty text matching any
// control. The first match in child order wins.
HWND App::control(HWND window, std::wstring_view cls, std::string_view text) const {
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (lower(class_name(c)) == lower(std::wstring(cls)) && (text.empty() || control_text(c) == text))
            return c;
    throw failure("no " + narrow(cls) + " \"" + std::string(text) + "\"");
}

// Syncs with the button's own parent first, then with the panel when the parent is some other
// window.
void App::click(HWND button) const {
    if (!IsWindowEnabled(button)) throw failure("button \"" + control_text(button) + "\" is disabled");
    HWND parent = GetParent(button);
    SendNotifyMessageW(button, BM_CLICK, 0, 0);
    DWORD_PTR r = 0;
    SendMessageTimeoutW(parent, WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms * 2, &r);
    if (parent != panel_ && IsWindow(panel_)) sync();
}

void App::key(UINT vk) const {
    HWND w = editor();
    // The scan code goes in bits 16 to 23 and the repeat count of 1 in the low bits. Bits 30 and
    // 31 are set on the key-up message, as WM_KEYUP expects.
    LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    DWORD_PTR r = 0;
    // Sent, not posted: it is handled before this returns, so the next check sees its effect.
    SendMessageTimeoutW(w, WM_KEYDOWN, vk, scan | 1, SMTO_NORMAL, timeout_ms, &r);
    SendMessageTimeoutW(w, WM_KEYUP, vk, scan | 1 | (LPARAM{3} << 30), SMTO_NORMAL, timeout_ms, &r);
}

// Unlike key(), this goes through the system's input queue to whichever window has the keyboard
// focus, and it is not waited for.
void App::keyboard(UINT vk) const {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = static_cast<WORD>(vk);
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    if (SendInput(2, in, sizeof(INPUT)) != 2) throw failure("the key was not sent");
}

// Reads from the screen, so the result is what is visible at that point, including anything
// covering the window.
COLORREF App::pixel(HWND window, int x, int y) const {
    POINT p{x, y};
    ClientToScreen(window, &p);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return c;
}

// Returns -1 when no process snapshot can be taken. Processes that cannot be opened are not
// counted.
int processes_running(const std::wstring& exe_path) {
    int n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    std::wstring want = lower(exe_path);
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
        // The file name is matched first as a cheap filter. Then the full image path must end with
        // the given path after its drive part: "C:\x\velkaro.exe" is compared as "\x\velkaro.exe".
        // A path without ':' is compared whole, since npos + 1 is 0.
        if (lower(pe.szExeFile) != lower(fs::path(exe_path).filename().wstring())) continue;
        HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
        if (!p) continue;
        wchar_t buf[MAX_PATH * 2] = {};
        DWORD len = MAX_PATH * 2;
        DWORD code = 0;
        if (QueryFullProcessImageNameW(p, 0, buf, &len) &&
            lower(buf).ends_with(want.substr(want.find(L':') + 1)) && GetExitCodeProcess(p, &code) &&
            code == STILL_ACTIVE)
            ++n;
        CloseHandle(p);
    }
    CloseHandle(snap);
    return n;
}

} // namespace e2e
