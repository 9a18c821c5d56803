#include "device/ftd2xx_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>
#endif

D2xxTable d2xx;

namespace {

// Only the program's own folder and the system folders: the current directory
// is where downloads and configuration files land.
void* open_library() {
#if defined(_WIN32)
    return LoadLibraryExW(L"FTD2XX.dll", nullptr,
                          LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
#else
    // The program's folder by its full path: a sanitizer's dlopen interceptor
    // hides the program's RUNPATH. Then the system's library folders.
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
        std::string path(program, static_cast<size_t>(length));
        path = path.substr(0, path.rfind('/') + 1) + "libftd2xx.so";
        if (void* module = dlopen(path.c_str(), RTLD_NOW)) return module;
    }
    return dlopen("libftd2xx.so", RTLD_NOW);
#endif
}

void* entry_point(void* module, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

void close_library(void* module) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(module));
#else
    dlclose(module);
#endif
}

} // namespace

bool bind_entry_points(void* module, D2xxTable& table) {
    table.ftModule = module;
#define D2XX_BIND(name, params)                                                                              \
    table.ft_##name = reinterpret_cast<PFN_FT_##name>(entry_point(module, "FT_" #name));                     \
    if (table.ft_##name == nullptr) return false;
    D2XX_ENTRY_POINTS(D2XX_BIND)
#undef D2XX_BIND
#define D2XX_BIND_OPTIONAL(name)                                                                             \
    table.ft_##name = reinterpret_cast<PFN_FT_##name>(entry_point(module, "FT_" #name));
    D2XX_W32_ENTRY_POINTS(D2XX_BIND_OPTIONAL)
#undef D2XX_BIND_OPTIONAL
    return true;
}

int LoadFTD2XXDLL() {
    void* module = open_library();
    if (module == nullptr) return 0;
    D2xxTable table;
    // A missing entry point is as fatal as a missing library.
    if (!bind_entry_points(module, table)) {
        close_library(module);
        return 0;
    }
    d2xx = table;
    return 1;
}

void FreeFTD2XXDLL() {
    if (d2xx.ftRelease != nullptr)
        d2xx.ftRelease();
    else if (d2xx.ftModule != nullptr)
        close_library(d2xx.ftModule);
    d2xx = D2xxTable{};
}
