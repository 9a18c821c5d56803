// Starting programs from the tests and benchmarks under Wine: Windows ones,
// and Unix ones through a shell.
#pragma once
#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#include <string>

// CreateProcessW, tried again when the child died while Wine was still
// starting it (ERROR_INTERNAL_ERROR): on a loaded machine that happens now and
// then before the program has run a line of its own.
BOOL start_process(const wchar_t* application, std::wstring& command_line, BOOL inherit_handles,
                   const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process);

// Wine's Unix name for a path; empty when there is none (or no Wine).
std::string wine_unix_path(const std::filesystem::path& path);

// Runs a Unix shell command and waits for it: Wine starts Unix programs but
// gives no handle to wait on, so the command runs from a script, NAME.sh in
// `folder`, which leaves its exit status in NAME.status there. The status, or
// -1 when no shell starts, -2 when it has not ended within timeout_ms.
int run_unix_shell(const std::string& command, const std::filesystem::path& folder, const std::string& name,
                   unsigned timeout_ms);
#endif
