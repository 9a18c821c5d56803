/*
 * Loads the virtual chip library at run time and binds each D2XX and Win32-style entry point, plus
 * VChip_Reload, into one Api that ft() builds on its first call. A Scenario gives each test its
 * own folder under the temporary directory, writes the settings there, points
 * VELKARO_VCHIP_SETTINGS at them and reloads the library, so it has to exist before the test opens
 * a handle. read_vcd turns a VCD text into the pin values over time, and open_bitbang readies chip
 * 0 for output.
 */
#include "support.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <fstream>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fs = std::filesystem;

namespace vchip_test {

namespace {
void* symbol(void* module, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

// A missing library or symbol aborts the whole test program rather than failing one test.
Api load_api() {
#if defined(_WIN32)
    void* module = LoadLibraryExW(L"FTD2XX.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
#else
    void* module = dlopen((program_folder() / "libftd2xx.so").c_str(), RTLD_NOW);
#endif
    if (!module) {
        std::fprintf(stderr, "the virtual chip library cannot be loaded\n");
        std::abort();
    }
    Api api;
    auto bind = [&](auto& pointer, const char* name) {
        void* p = symbol(module, name);
        if (!p) {
            std::fprintf(stderr, "%s is missing\n", name);
            std::abort();
        }
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(p);
    };
// Each listed entry point is looked up with an FT_ prefix, so the member Open binds FT_Open.
#define VCHIP_TEST_BIND(name, params) bind(api.name, "FT_" #name);
    D2XX_ENTRY_POINTS(VCHIP_TEST_BIND)
#undef VCHIP_TEST_BIND
#define VCHIP_TEST_W32_BIND(name) bind(api.name, "FT_" #name);
    D2XX_W32_ENTRY_POINTS(VCHIP_TEST_W32_BIND)
#undef VCHIP_TEST_W32_BIND
    bind(api.Reload, "VChip_Reload");
    return api;
}
} // namespace

const Api& ft() {
    static const Api api = load_api();
    return api;
}

Scenario::Scenario(const std::string& ini) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Output.VcdHoldsEveryByteAtItsTime gives vchip-Output-VcdHoldsEveryByteAtItsTime; in a
    // parameterised name such as Rates/DivisorRule and
    // ChoosesTheNearestDivisorTheChipCanMake/baud9600, each '/' becomes '_'.
    std::string name = std::string("vchip-") + info->test_suite_name() + "-" + info->name();
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') ch = '_';
    dir_ = fs::temp_directory_path() / name;
    // Clearing first keeps files from an earlier run of the same test out of read.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::path settings = dir_ / "vchip.ini";
    std::ofstream(settings, std::ios::binary) << ini;
    set_environment("VELKARO_VCHIP_SETTINGS", settings.string());
    ft().Reload();
}

std::string Scenario::read(const std::string& name) const {
    return read_text(dir_ / name);
}

std::vector<Change> read_vcd(const std::string& text) {
    const PinRecord record = parse_pin_record(text);
    EXPECT_EQ(record.timescale, "1ns");
    std::set<std::string> pins;
    for (const PinVariable& v : record.variables) {
        EXPECT_EQ(v.width, "1") << "only one-bit wires";
        pins.insert(v.id);
    }
    EXPECT_EQ(pins.size(), 8u);
    // A time stamp whose wires end where they were is no change, except at 0.
    std::vector<Change> changes;
    for (const PinChange& c : record.changes)
        if (changes.empty() || changes.back().value != c.value || c.ns == 0) changes.push_back(c);
    return changes;
}

FT_HANDLE open_bitbang(uint32_t baud) {
    FT_HANDLE h = nullptr;
    EXPECT_EQ(ft().Open(0, &h), FT_OK);
    EXPECT_EQ(ft().SetBitMode(h, 0xFF, FT_BITMODE_ASYNC_BITBANG), FT_OK);
    EXPECT_EQ(ft().SetBaudRate(h, baud), FT_OK);
    return h;
}

} // namespace vchip_test
