/*
 * Wraps the system services the console program needs, with a Windows branch and a POSIX branch
 * for each. Text travels as UTF-8. On Windows, file names are widened to UTF-16 for the wide file
 * calls, and console output goes through WriteConsoleW. Redirected output and the POSIX side pass
 * the bytes through unchanged. The Ctrl+C handlers only set interrupt_flag, which interrupted and
 * sleep_until poll, and catch_interrupt must run before any interrupt is caught. print_progress
 * keeps the previous line's length in a static so the next line can blank it out.
 */
#include "cli/platform.h"
#include "core/rate.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <climits>
#include <cstdio>
#include <unistd.h>
#endif

namespace {

// sig_atomic_t and volatile let the handler's store be seen by the polling code. Nothing clears
// the flag, so one interrupt holds for the rest of the run.
volatile std::sig_atomic_t interrupt_flag = 0;

#if defined(_WIN32)
std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    // The first call, with no buffer, returns the UTF-16 length and the second fills a string of
    // that size. The explicit length means no terminator is counted.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

void write_line(DWORD which, std::string_view text) {
    HANDLE out = GetStdHandle(which);
    if (out == INVALID_HANDLE_VALUE || out == nullptr) return;
    std::string line(text);
    line += '\n';
    DWORD mode = 0, done = 0;
    // GetConsoleMode succeeds only on a real console. There the text is written as UTF-16,
    // whatever the console's code page.
    if (GetConsoleMode(out, &mode)) {
        std::wstring wide = widen(line);
        WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    } else {
        // Redirected: the UTF-8 bytes as they are.
        WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    // Close, logoff and shutdown events pass on to the next handler. Returning TRUE for Ctrl+C
    // keeps the process running.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interrupt_flag = 1;
    return TRUE;
}

FILE* open_file(const std::string& path, const wchar_t* mode) {
    return _wfopen(widen(path).c_str(), mode);
}
#else
void write_line(FILE* out, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

void on_signal(int) {
    interrupt_flag = 1;
}

FILE* open_file(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}
#endif

} // namespace

void console_setup() {
#if defined(_WIN32)
    SetConsoleOutputCP(CP_UTF8);
#endif
}

void print_out(std::string_view text) {
#if defined(_WIN32)
    write_line(STD_OUTPUT_HANDLE, text);
#else
    write_line(stdout, text);
#endif
}

void print_err(std::string_view text) {
#if defined(_WIN32)
    write_line(STD_ERROR_HANDLE, text);
#else
    write_line(stderr, text);
#endif
}

void catch_interrupt() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    // Only SIGINT is caught. With sa_flags zero, the handler stays installed after it runs.
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
#endif
}

bool interrupted() {
    return interrupt_flag != 0;
}

std::optional<std::string> current_directory() {
#if defined(_WIN32)
    wchar_t directory[MAX_PATH];
    DWORD length = GetCurrentDirectoryW(MAX_PATH, directory);
    // A length of 0 means failure, and one of MAX_PATH or more is the size the path would need, so
    // longer directories also give nothing.
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    return narrow(std::wstring_view(directory, length));
#else
    char directory[PATH_MAX];
    if (!getcwd(directory, sizeof directory)) return std::nullopt;
    return std::string(directory);
#endif
}

std::optional<std::string> native_config_path(std::string_view directory) {
    std::optional<std::string> path = config_file_path(directory);
#if !defined(_WIN32)
    // Overwrites the character right after the directory, where config_file_path puts a backslash,
    // with '/'. For example, directory /home/u gives /home/u/ followed by the file name. This
    // relies on the returned path beginning with the directory unchanged.
    if (path) (*path)[directory.size()] = '/';
#endif
    return path;
}

FileRead read_whole_file(const std::string& path, std::string& bytes) {
#if defined(_WIN32)
    FILE* f = open_file(path, L"rb");
#else
    FILE* f = open_file(path, "rb");
#endif
    if (!f) return FileRead::open_failed;
    bytes.clear();
    // The loop reads 64 KiB per fread and stops at end of file or at an error; ferror then tells
    // the two apart.
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    return failed ? FileRead::read_failed : FileRead::ok;
}

FileWrite write_file_safely(const std::string& path, const std::string& bytes) {
#if defined(_WIN32)
    // The process ID keeps concurrent runs from sharing a temporary name. The 'x' mode makes the
    // open fail instead of reusing a file that already exists.
    const std::string temp = path + ".velkaro-" + std::to_string(GetCurrentProcessId());
    FILE* f = open_file(temp, L"wbx");
#else
    const std::string temp = path + ".velkaro-" + std::to_string(getpid());
    FILE* f = open_file(temp, "wbx");
#endif
    if (!f) return FileWrite::open_failed;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Each step runs even after an earlier one failed, so the file is always closed; ok stays true
    // only if the write, flush and close all succeeded.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
#if defined(_WIN32)
    // A read-only target stays, as in the program's save.
    DWORD attributes = GetFileAttributesW(widen(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ok = false;
    ok = ok && MoveFileExW(widen(temp).c_str(), widen(path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!ok) DeleteFileW(widen(temp).c_str());
#else
    // On any failure the temporary file is removed and the target is left as it was.
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
#endif
    return ok ? FileWrite::ok : FileWrite::write_failed;
}

bool sleep_until(std::chrono::steady_clock::time_point when) {
    // Short naps, so Ctrl+C is seen at once.
    constexpr auto nap = std::chrono::milliseconds(5);
    for (;;) {
        if (interrupted()) return false;
        auto now = std::chrono::steady_clock::now();
        if (now >= when) return true;
        // Each sleep takes the shorter of the time left and the nap, so the wait ends near the
        // deadline and Ctrl+C is checked at least every 5 ms of sleep.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(when - now, nap));
    }
}

ByteReader open_file_reader(const std::string& path) {
#if defined(_WIN32)
    FILE* f = open_file(path, L"rb");
#else
    FILE* f = open_file(path, "rb");
#endif
    if (!f) return {};
    // fclose runs when the last copy of the reader is destroyed; copies of the returned function
    // share one file and one read position.
    std::shared_ptr<FILE> file(f, std::fclose);
    return [file](char* buffer, size_t size) -> long long {
        const size_t n = std::fread(buffer, 1, size, file.get());
        // At end of file a short count comes first and then 0. The reader returns -1 only when
        // nothing was read and the error flag is set.
        if (n == 0 && std::ferror(file.get())) return -1;
        return static_cast<long long>(n);
    };
}

std::optional<uint64_t> file_size(const std::string& path) {
    std::error_code error;
    const auto size =
        std::filesystem::file_size(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error) return std::nullopt;
    return static_cast<uint64_t>(size);
}

bool progress_shown() {
#if defined(_WIN32)
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
    return isatty(2) != 0;
#endif
}

void print_progress(std::string_view text) {
    // Back to the line's start, the text, blanks over the rest of the old line.
    static size_t shown = 0;
    std::string line = "\r" + std::string(text);
    // For example, after a 30-character line, a 10-character text is written, followed by 20
    // blanks, then a carriage return and the 10 characters again. This leaves the cursor at the
    // end of the text.
    if (text.size() < shown) line += std::string(shown - text.size(), ' ') + "\r" + std::string(text);
    shown = text.size();
#if defined(_WIN32)
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring wide = widen(line);
    DWORD done = 0;
    // WriteConsoleW needs a real console; progress_shown tests stderr for one.
    WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
#else
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
#endif
}

void end_progress() {
    // The empty text blanks the previous line and resets the stored length to 0.
    print_progress("");
}
