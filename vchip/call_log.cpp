/*
 * Writes a text log of calls, one flushed line per call in the form "t name(args) = result".
 * Arguments builds the "name=value, ..." text and hex_bytes gives space-separated hex pairs. open
 * closes any earlier file first, and an empty path leaves logging off, so line does nothing until
 * a file is open.
 */
#include "vchip/call_log.h"
#include "vchip/settings.h"

namespace vchip {

void CallLog::open(const std::filesystem::path& path) {
    close();
    if (!path.empty()) file_ = open_file(path, "wb");
}

void CallLog::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void CallLog::line(int64_t t, const char* name, const std::string& args, const std::string& result) {
    if (!file_) return;
    std::fprintf(file_, "%lld %s(%s) = %s\n", static_cast<long long>(t), name, args.c_str(), result.c_str());
    std::fflush(file_);
}

Arguments& Arguments::add(const char* name, const std::string& value) {
    if (!text_.empty()) text_ += ", ";
    text_ += name;
    text_ += '=';
    text_ += value;
    return *this;
}

Arguments& Arguments::hex(const char* name, uint64_t value) {
    char b[32];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(value));
    return add(name, b);
}

std::string hex_bytes(const uint8_t* data, uint32_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(n * 3);
    for (uint32_t i = 0; i < n; ++i) {
        if (i) hex += ' ';
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

} // namespace vchip
