/*
 * Starts processes under Wine, and is compiled only for Windows. start_process retries
 * CreateProcessW, and wine_unix_path asks a Wine-only kernel32 export for a path's Unix name.
 * run_unix_shell writes the command into a script that also records its exit status, starts it
 * through sh with start_process, and polls for the status file, since nothing it gets can be
 * waited on.
 */
#include "tests/support/process.h"

#if defined(_WIN32)
#include <fstream>

BOOL start_process(const wchar_t* application, std::wstring& command_line, BOOL inherit_handles,
                   const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    // There are at most five attempts, with waits of 100, 200, 300 and 400 ms between them. Any
    // other error returns FALSE at once.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(application, command_line.data(), nullptr, nullptr, inherit_handles, 0, nullptr,
                           folder, &startup, &process))
            return TRUE;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 5) return FALSE;
        Sleep(100 * attempt);
    }
}

std::string wine_unix_path(const std::filesystem::path& path) {
    using fn = char*(CDECL*)(LPCWSTR);
    auto to_unix = reinterpret_cast<fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix) return {};
    char* p = to_unix(std::filesystem::absolute(path).c_str());
    if (!p) return {};
    std::string unix = p;
    HeapFree(GetProcessHeap(), 0, p);
    return unix;
}

int run_unix_shell(const std::string& command, const std::filesystem::path& folder, const std::string& name,
                   unsigned timeout_ms) {
    const std::filesystem::path script = folder / (name + ".sh"), status = folder / (name + ".status");
    std::error_code ignored;
    // A status file left by an earlier run under the same name would otherwise end the wait at
    // once.
    std::filesystem::remove(status, ignored);
    // Written aside and renamed, so the status is never read half-written.
    const std::string done = wine_unix_path(status);
    std::ofstream(script, std::ios::binary)
        << command << "\necho $? >'" << done << ".tmp' && mv '" << done << ".tmp' '" << done << "'\n";
    const std::string unix_script = wine_unix_path(script);
    std::wstring line(unix_script.size(), L'\0');
    // A UTF-8 string never needs more wide units than it has bytes, so the buffer is sized by
    // bytes and then cut to the count converted.
    line.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, unix_script.data(),
                                                        static_cast<int>(unix_script.size()), line.data(),
                                                        static_cast<int>(line.size()))));
    line = L"Z:\\bin\\sh " + line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!start_process(nullptr, line, FALSE, nullptr, startup, process)) return -1;
    // Both handles are closed at once; only the status file tells when the script has ended.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The loop polls every 5 ms and gives -2 once the deadline has passed.
    for (const ULONGLONG deadline = GetTickCount64() + timeout_ms; !std::filesystem::exists(status);) {
        if (GetTickCount64() > deadline) return -2;
        Sleep(5);
    }
    // This stays -2 when the status file cannot be parsed.
    int code = -2;
    std::ifstream(status) >> code;
    return code;
}
#endif
