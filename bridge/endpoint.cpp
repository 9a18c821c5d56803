/*
 * Finds the helper's host, port and token. The token comes from VELKARO_BRIDGE_TOKEN or else from
 * the token file, and VELKARO_BRIDGE_ADDRESS overrides host and port when set. On Windows,
 * environment values are read as wide strings and converted to UTF-8. There the token file is
 * reached through a DOS path built from the Unix runtime folder.
 */
#include "bridge/endpoint.h"

#include <cstdlib>
#include <fstream>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace bridge {

namespace {

#if defined(_WIN32)
std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    // Two passes: the first asks for the UTF-8 length, the second fills a string of that size.
    int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::optional<std::wstring> environment(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    // 0 means unset or empty. A value of 4096 characters or more does not fit the buffer and is
    // treated as unset.
    if (n == 0 || n >= 4096) return std::nullopt;
    return std::wstring(buf, n);
}

std::optional<std::string> environment_utf8(const char* name) {
    // Each char of the ASCII name is widened to one wchar_t.
    auto w = environment(std::wstring(name, name + std::char_traits<char>::length(name)).c_str());
    if (!w) return std::nullopt;
    return utf8(*w);
}

// $XDG_RUNTIME_DIR is a Unix folder; Wine's own mapping gives its DOS name,
// and Z: (Wine's default drive for /) stands in where that is missing.
std::wstring token_path() {
    auto dir = environment(L"XDG_RUNTIME_DIR");
    if (!dir || dir->empty()) return {};
    std::wstring path;
    // A leading slash marks the Unix path that a process under Wine sees.
    if ((*dir)[0] == L'/') {
        using dos_name_fn = WCHAR*(CDECL*)(LPCSTR);
        // Looked up at run time; outside Wine the lookup yields null and the Z: fallback is used.
        auto dos_name = reinterpret_cast<dos_name_fn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        if (WCHAR* mapped = dos_name ? dos_name(utf8(*dir).c_str()) : nullptr) {
            path = mapped;
            HeapFree(GetProcessHeap(), 0, mapped);
        } else {
            path = L"Z:" + *dir;
            for (auto& c : path)
                if (c == L'/') c = L'\\';
        }
    } else {
        path = *dir;
    }
    // Ensures exactly one separator before the file name, whichever branch built the folder.
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path + L"velkaro-bridge.token";
}

std::string read_token_file() {
    std::wstring path = token_path();
    if (path.empty()) return {};
    // Sharing read and delete lets the helper replace the file by rename while this handle is
    // open.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    char buf[512];
    DWORD got = 0;
    // A single read of at most 512 bytes; anything beyond is not read.
    BOOL ok = ReadFile(f, buf, sizeof buf, &got, nullptr);
    CloseHandle(f);
    return ok ? std::string(buf, got) : std::string();
}
#else
std::optional<std::string> environment_utf8(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string read_token_file() {
    const std::optional<std::string> path = default_token_path();
    if (!path) return {};
    std::ifstream in(*path, std::ios::binary);
    // A missing or unreadable file leaves gcount at 0, so an empty string goes on to
    // parse_token_file.
    std::string text(512, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}
#endif

} // namespace

#if !defined(_WIN32)
std::optional<std::string> default_token_path() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir) return std::nullopt;
    return std::string(dir) + "/" + token_file_name;
}
#endif

bool parse_address(const std::string& text, std::string& host, uint16_t& port) {
    size_t colon = text.rfind(':');
    // rfind splits at the last colon, and a colon at position 0 leaves no host.
    if (colon == std::string::npos || colon == 0) return false;
    const std::optional<uint16_t> n = parse_port(std::string_view(text).substr(colon + 1));
    if (!n) return false;
    std::string h = text.substr(0, colon);
    int dots = 0;
    for (char c : h) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    if (dots != 3) return false;
    host = h;
    port = *n;
    return true;
}

std::optional<Endpoint> find_endpoint() {
    Endpoint e;
    auto token = environment_utf8("VELKARO_BRIDGE_TOKEN");
    if (token) {
        auto t = parse_token(*token);
        if (!t) return std::nullopt;
        e.token = *t;
    } else {
        auto file = parse_token_file(read_token_file());
        if (!file) return std::nullopt;
        e.token = file->token;
        e.port = file->port;
    }
    // When set, the address overrides host and port, including a port read from the token file.
    if (auto address = environment_utf8("VELKARO_BRIDGE_ADDRESS")) {
        if (!parse_address(*address, e.host, e.port)) return std::nullopt;
    }
    return e;
}

} // namespace bridge
