#pragma once
// The proxies named by environment variables, as one service: http_proxy,
// https_proxy and ftp_proxy (the lower-case name first, then the upper-case
// one), each switching its protocol on when it holds a usable address, and
// no_proxy (or NO_PROXY) as the list of hosts reached directly. A user name
// and password in http_proxy go with the HTTP values. A variable
// that is unset, empty or unusable leaves its keys out.
#include <functional>
#include <string>
#include <vector>

#include "platform/proxy/ProxySource.h"

namespace proxy {

class EnvironmentProxySource : public ProxySource {
public:
    // lookup: reads one variable, nullptr when unset; the process's
    // environment when none is given.
    using Lookup = std::function<const char *(const char *name)>;
    explicit EnvironmentProxySource(Lookup lookup = {});
    std::vector<ProxyService> Services() const override;

private:
    std::string variable(const char *lower, const char *upper) const;
    Lookup lookup_;
};

} // namespace proxy
