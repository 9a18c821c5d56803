// The call log: one line per call, flushed at once, so a test or a user sees
// every call even when the process ends abruptly.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace vchip {

class CallLog {
  public:
    ~CallLog() { close(); }
    // Starts the file afresh; an empty path: no log.
    void open(const std::filesystem::path& path);
    void close();
    // "<ns> name(args) = result"
    void line(int64_t t, const char* name, const std::string& args, const std::string& result);
    bool enabled() const { return file_ != nullptr; }

  private:
    std::FILE* file_ = nullptr;
};

// "name=value", joined by ", ".
class Arguments {
  public:
    Arguments& add(const char* name, const std::string& value);
    Arguments& add(const char* name, uint64_t value) { return add(name, std::to_string(value)); }
    Arguments& hex(const char* name, uint64_t value); // 0x1F
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// Every byte, hex, upper case, separated by spaces.
std::string hex_bytes(const uint8_t* data, uint32_t n);

} // namespace vchip
