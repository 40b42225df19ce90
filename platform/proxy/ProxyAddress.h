#pragma once
// Reading a proxy address as environment variables and desktop settings
// write it: "[http://][user[:password]@]host[:port][/]".
//
// The user name and password, when the address carries them, are returned
// with their percent escapes decoded, for a caller that keeps them in memory
// only (they never go into a command line, a log or a file). A host
// name holds letters, digits, ".", "-" and "_" and does not begin with "-"
// or "."; an IPv6 address stands in brackets. Anything else (control
// characters, blanks, another scheme than http, a port that is no number
// from 1 to 65535) makes the address unusable.
#include <cstdint>
#include <optional>
#include <string>

namespace proxy {

struct ProxyAddress {
    std::string host; // as curl takes it after "-x", brackets kept for IPv6
    std::int32_t port = 0;
    std::string user, password; // empty when the address names none
};

// curl's own assumption for a proxy given without a port.
inline constexpr std::int32_t kDefaultProxyPort = 1080;

// The host and port of an address; without a port, kDefaultProxyPort.
std::optional<ProxyAddress> ParseProxyAddress(const std::string &value);

// Whether a text is a host name or a bracketed IPv6 address (see above).
bool IsProxyHostName(const std::string &host);

} // namespace proxy
