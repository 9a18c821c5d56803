// Starting Windows programs from the tests and benchmarks under Wine.
#pragma once
#if defined(_WIN32)
#include <windows.h>

#include <string>

// CreateProcessW, tried again when the child died while Wine was still
// starting it (ERROR_INTERNAL_ERROR): on a loaded machine that happens now and
// then before the program has run a line of its own.
BOOL start_process(const wchar_t* application, std::wstring& command_line, BOOL inherit_handles,
                   const wchar_t* folder, STARTUPINFOW& startup, PROCESS_INFORMATION& process);
#endif
