/*
 * Turns proxy variables into at most one service. For each protocol the variable's text is parsed,
 * and a usable address fills that protocol's enable, port and server keys; the list of direct
 * hosts is added last. The variables are read anew on each call.
 */
#include "platform/proxy/EnvironmentProxySource.h"

#include <cstdlib>

#include "platform/proxy/ProxyAddress.h"

namespace proxy {

namespace {

bool hasControl(const std::string &text) {
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return true;
    }
    return false;
}

} // namespace

EnvironmentProxySource::EnvironmentProxySource(Lookup lookup) : lookup_(std::move(lookup)) {
    if (!lookup_)
        lookup_ = [](const char *name) -> const char * { return std::getenv(name); };
}

std::string EnvironmentProxySource::variable(const char *lower, const char *upper) const {
    for (const char *name : {lower, upper}) {
        const char *value = lookup_(name);
        // An empty lower-case variable does not hide the upper-case one; the search goes on.
        if (value && *value)
            return value;
    }
    return {};
}

std::vector<ProxyService> EnvironmentProxySource::Services() const {
    struct Protocol {
        const char *lower;
        const char *upper;
        const char *enable;
        const char *port;
        const char *server;
    };
    static const Protocol kProtocols[] = {
        {"http_proxy", "HTTP_PROXY", kHTTPEnable, kHTTPPort, kHTTPProxy},
        {"https_proxy", "HTTPS_PROXY", kHTTPSEnable, kHTTPSPort, kHTTPSProxy},
        {"ftp_proxy", "FTP_PROXY", kFTPEnable, kFTPPort, kFTPProxy},
    };
    ProxyService service;
    for (const Protocol &protocol : kProtocols) {
        const auto address = ParseProxyAddress(variable(protocol.lower, protocol.upper));
        if (!address)
            continue;
        service[protocol.enable] = true;
        service[protocol.port] = static_cast<std::int64_t>(address->port);
        service[protocol.server] = address->host;
        // Compares pointers, not text; it holds for the HTTP row because that row was filled from
        // the same constant. Credentials of the other protocols are not passed on.
        if (protocol.enable == kHTTPEnable && !address->user.empty()) {
            service[kHTTPUser] = address->user;
            service[kHTTPPassword] = address->password;
        }
    }
    // A list with a control character, such as a line feed, is dropped whole.
    if (const std::string noProxy = variable("no_proxy", "NO_PROXY");
        !noProxy.empty() && !hasControl(noProxy))
        service[kNoProxy] = noProxy;
    // With no key set the answer is an empty list, not a list holding one empty service.
    if (service.empty())
        return {};
    return {service};
}

} // namespace proxy
