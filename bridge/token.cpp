/*
 * Converts the 32-byte connection token to and from 64 hex digits, and writes and reads the small
 * key=value file that carries the token together with the port. parse_token_file works line by
 * line: it trims each line, skips lines with no '=', ignores unknown keys, and fails on the first
 * bad token or port value. A later token or port line overrides an earlier one. format_token_file
 * writes lowercase hex, and parse_token accepts both cases.
 */
#include "bridge/token.h"

namespace bridge {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips spaces and tabs from both ends but a carriage return only from the end, so files with
// CRLF line endings still parse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string token_hex(const Token& token) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : token) {
        // High nibble first: the byte 0x3c becomes "3c".
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::optional<Token> parse_token(std::string_view hex) {
    hex = trim(hex);
    // Exactly 64 digits after trimming, with no prefix and no separators.
    if (hex.size() != 2 * token_size) return std::nullopt;
    Token t{};
    for (size_t i = 0; i < token_size; ++i) {
        int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For example, the digits 'a' and '7' give 10 << 4 | 7 = 0xa7.
        t[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return t;
}

// ORs together the XOR of every byte pair and tests only once at the end, so the loop always runs
// over all 32 bytes with no early exit.
bool same_token(const Token& a, const Token& b) {
    uint8_t diff = 0;
    for (size_t i = 0; i < token_size; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

std::string format_token_file(const TokenFile& file) {
    return "token=" + token_hex(file.token) + "\nport=" + std::to_string(file.port) + "\n";
}

std::optional<uint16_t> parse_port(std::string_view text) {
    // More than five digits is refused before the loop, so `port` is at most 99999 and cannot
    // overflow an unsigned.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port > 65535) return std::nullopt;
    return static_cast<uint16_t>(port);
}

std::optional<TokenFile> parse_token_file(std::string_view text) {
    TokenFile file;
    bool have_token = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        // find returns npos for a last line with no newline, and substr then takes the rest, so
        // that line is still read.
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
        if (key == "token") {
            auto t = parse_token(value);
            if (!t) return std::nullopt;
            file.token = *t;
            have_token = true;
        } else if (key == "port") {
            const std::optional<uint16_t> port = parse_port(value);
            // Port 0 passes parse_port but is refused in the file.
            if (!port || *port == 0) return std::nullopt;
            file.port = *port;
        }
    }
    if (!have_token) return std::nullopt;
    return file;
}

} // namespace bridge
