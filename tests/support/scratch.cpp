/*
 * Holds small helpers shared by the tests: the running program's folder, whole-file reads,
 * environment settings, scratch folders with random names, the virtual chip's reload hook, and the
 * settings text for a test folder. The Windows or POSIX branch is chosen at compile time.
 */
#include "scratch.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

std::filesystem::path program_folder() {
#if defined(_WIN32)
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // n is the length that was written, so a path longer than MAX_PATH comes back cut short.
    return std::filesystem::path(std::wstring(path, n)).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void set_environment(const char* name, const std::string& value) {
#if defined(_WIN32)
    // Sets both the Win32 environment, which started processes inherit, and the C runtime's copy,
    // which getenv in this process reads.
    SetEnvironmentVariableA(name, value.c_str());
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

std::filesystem::path fresh_folder(const std::string& prefix) {
    std::random_device random;
    // The random suffix keeps separate runs from sharing a folder.
    auto folder = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

void reload_virtual_chip(void* module) {
#if defined(_WIN32)
    auto hook = reinterpret_cast<void (*)()>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), "VChip_Reload")));
#else
    auto hook = reinterpret_cast<void (*)()>(dlsym(module, "VChip_Reload"));
#endif
    // A library without the hook is left as it is.
    if (hook) hook();
}

std::string folder_settings(const std::string& extra, const std::string& serial,
                            const std::string& description) {
    // Both sections log to their own file and record the pins under the name "pins".
    std::string ini = "[vusb]\nlog=vusb.log\nvcd=pins\n[vchip]\nlog=vchip.log\nvcd=pins\n";
    if (size_t at = extra.find("[vchip]"); at != std::string::npos)
        ini += extra.substr(0, at) + extra.substr(at + 7);
    else
        ini += extra;
    // A default device is added only when extra names no [device section of its own.
    if (extra.find("[device") == std::string::npos)
        ini += "\n[device0]\nserial=" + serial + "\ndescription=" + description + "\n";
    return ini;
}
