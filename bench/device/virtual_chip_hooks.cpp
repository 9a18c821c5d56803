/*
 * Two helpers the benchmarks use between runs: setting an environment variable on either platform,
 * and calling VChip_Reload in a loaded driver module when it exports one.
 */
#include "virtual_chip_hooks.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>
#else
#include <dlfcn.h>
#include <stdlib.h>
#endif

void set_environment(const char* name, const std::string& value) {
#if defined(_WIN32)
    // Both the process's and the C runtime's copy, for either kind of reader.
    SetEnvironmentVariableA(name, value.c_str());
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void reload_virtual_chip(void* module) {
#if defined(_WIN32)
    auto hook = reinterpret_cast<void (*)()>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), "VChip_Reload")));
#else
    auto hook = reinterpret_cast<void (*)()>(dlsym(module, "VChip_Reload"));
#endif
    // A module without the hook, such as a real driver, is left alone.
    if (hook) hook();
}
