#pragma once
// The system's HTTP, HTTPS and FTP proxy settings, read once when the object
// is constructed. The services of the proxy source are walked in order; per
// protocol, the first service that switches the proxy on fixes the Enable
// flag and the values it carries, while a value it lacks keeps what an
// earlier service left. Missing or odd settings leave the start values
// (ports 0, names empty, flags false); nothing is reported.
//
// The HTTP proxy's user name and password are kept when the source names
// them (the environment's http_proxy); they stay in memory.
#include <cstdint>
#include <string>

#include "platform/proxy/ProxySource.h"

class MacOSXProxySettings {
public:
    // Reads the system's settings (proxy::proxySource()).
    MacOSXProxySettings();
    // Reads the given source.
    explicit MacOSXProxySettings(const proxy::ProxySource &source);

    std::int32_t HTTPPort = 0;
    std::string HTTPProxy;
    bool HTTPEnable = false;
    bool FTPEnable = false;
    std::int32_t FTPPort = 0;
    std::string FTPProxy;
    bool FTPPassive = false;
    bool HTTPSEnable = false;
    std::int32_t HTTPSPort = 0;
    std::string HTTPSProxy;
    // The HTTP proxy's user name and password, taken with the HTTP values;
    // empty when the system names none.
    std::string HTTPUser;
    std::string HTTPPassword;
    // Hosts reached without a proxy (comma-separated), taken with the HTTP
    // values; empty when the system names none.
    std::string NoProxy;

protected:
    void FindProxy(const proxy::ProxySource &source);
    void FindProxyInNetworkService(const proxy::ProxyService &service);
    // Store one typed value of a service into a property, or leave it.
    static void CheckBoolean(const proxy::ProxyService &dict, const std::string &key, bool &value);
    static void CheckString(const proxy::ProxyService &dict, const std::string &key, std::string &value);
    static void CheckInteger(const proxy::ProxyService &dict, const std::string &key, std::int32_t &value);
};
