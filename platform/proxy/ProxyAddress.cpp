#include "platform/proxy/ProxyAddress.h"

#include <cctype>

#include "platform/framework/Text.h"

namespace proxy {

namespace {

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<std::int32_t> parsePort(const std::string &text) {
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    std::int32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

bool IsProxyHostName(const std::string &host) {
    if (host.empty() || host.size() > 253)
        return false;
    if (host.front() == '[') {
        if (host.size() < 4 || host.back() != ']')
            return false;
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            const char c = host[i];
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return false;
        }
        return true;
    }
    if (host.front() == '-' || host.front() == '.')
        return false;
    for (const char c : host) {
        if (!isAsciiAlnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

std::optional<ProxyAddress> ParseProxyAddress(const std::string &value) {
    std::string rest = value;
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.erase(rest.begin());
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte == 0x7f)
            return std::nullopt;
    }
    if (const auto scheme = rest.find("://"); scheme != std::string::npos) {
        if (fw::Lowercase(rest.substr(0, scheme)) != "http")
            return std::nullopt;
        rest.erase(0, scheme + 3);
    }
    if (const auto path = rest.find_first_of("/?#"); path != std::string::npos)
        rest.erase(path);
    ProxyAddress address;
    // Credentials end at the last "@"; the user name ends at the first ":".
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        const std::string credentials = rest.substr(0, at);
        rest.erase(0, at + 1);
        const auto colon = credentials.find(':');
        const auto user = fw::PercentDecoded(credentials.substr(0, colon));
        const auto password = colon == std::string::npos ? std::optional<std::string>("")
                                                         : fw::PercentDecoded(credentials.substr(colon + 1));
        // Credentials that cannot be taken as text are left out, the proxy kept.
        if (user && password) {
            address.user = *user;
            address.password = *password;
        }
    }

    std::string portText;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        address.host = rest.substr(0, close + 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            portText = after.substr(1);
            if (portText.empty())
                return std::nullopt;
        }
    } else {
        const auto colon = rest.find(':');
        if (colon != std::string::npos) {
            if (rest.find(':', colon + 1) != std::string::npos)
                return std::nullopt;
            portText = rest.substr(colon + 1);
            if (portText.empty())
                return std::nullopt;
            rest.erase(colon);
        }
        address.host = rest;
    }
    if (!IsProxyHostName(address.host))
        return std::nullopt;
    if (portText.empty()) {
        address.port = kDefaultProxyPort;
    } else {
        const auto port = parsePort(portText);
        if (!port)
            return std::nullopt;
        address.port = *port;
    }
    return address;
}

} // namespace proxy
