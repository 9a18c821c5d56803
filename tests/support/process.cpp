#include "tests/support/process.h"

#if defined(_WIN32)
BOOL start_process(const wchar_t* application, std::wstring& command_line, BOOL inherit_handles,
                   const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(application, command_line.data(), nullptr, nullptr, inherit_handles, 0, nullptr,
                           folder, &startup, &process))
            return TRUE;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 5) return FALSE;
        Sleep(100 * attempt);
    }
}
#endif
