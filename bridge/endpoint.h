// Where the helper listens and the token it wants, looked up afresh for every
// connection: VELKARO_BRIDGE_TOKEN (64 hex digits) and VELKARO_BRIDGE_ADDRESS
// (IPv4:port) when set, otherwise $XDG_RUNTIME_DIR/velkaro-bridge.token, on
// 127.0.0.1. Under Wine the Unix folder is reached through its DOS name.
#pragma once
#include "bridge/token.h"

#include <optional>
#include <string>

namespace bridge {

struct Endpoint {
    std::string host = "127.0.0.1";
    uint16_t port = default_port;
    Token token{};
};

std::optional<Endpoint> find_endpoint();

#if !defined(_WIN32)
// $XDG_RUNTIME_DIR/velkaro-bridge.token; nothing when the variable is unset or empty.
std::optional<std::string> default_token_path();
#endif

// "ADDR:PORT" with a numeric IPv4 address and a port 0..65535.
bool parse_address(const std::string& text, std::string& host, uint16_t& port);

} // namespace bridge
