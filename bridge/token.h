// The connection token and the file the helper leaves it in for its user:
//   token=<64 hex digits>
//   port=<the port it listens on>
#pragma once
#include "bridge/protocol.h"

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

inline constexpr const char* token_file_name = "velkaro-bridge.token";
inline constexpr uint16_t default_port = 52150;

std::string token_hex(const Token& token);
std::optional<Token> parse_token(std::string_view hex);
// 1 to 5 decimal digits, 0..65535.
std::optional<uint16_t> parse_port(std::string_view text);
// Takes as long for any two tokens, so timing tells nothing of the right one.
bool same_token(const Token& a, const Token& b);

struct TokenFile {
    Token token{};
    uint16_t port = default_port;
};
std::string format_token_file(const TokenFile& file);
// Nothing when the token line is missing or malformed; without a port line the default port.
std::optional<TokenFile> parse_token_file(std::string_view text);

} // namespace bridge
