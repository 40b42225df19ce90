#pragma once
// Where the system's proxy settings come from. A source offers a list of
// "services", each a small dictionary of typed values under the keys below;
// MacOSXProxySettings walks them in order and merges them per protocol.
// Callers go through proxySource(), which answers the system's sources
// (environment, then GNOME's settings) unless a test has installed another.
//
// Only the environment's http_proxy may carry the HTTP proxy's user name and
// password (as in "http://user:password@host:port"); they live in memory only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace proxy {

// The keys of a service's proxies dictionary.
inline constexpr const char *kHTTPEnable = "HTTPEnable";
inline constexpr const char *kHTTPPort = "HTTPPort";
inline constexpr const char *kHTTPProxy = "HTTPProxy";
inline constexpr const char *kHTTPSEnable = "HTTPSEnable";
inline constexpr const char *kHTTPSPort = "HTTPSPort";
inline constexpr const char *kHTTPSProxy = "HTTPSProxy";
inline constexpr const char *kFTPEnable = "FTPEnable";
inline constexpr const char *kFTPPassive = "FTPPassive";
inline constexpr const char *kFTPPort = "FTPPort";
inline constexpr const char *kFTPProxy = "FTPProxy";
// The HTTP proxy's user name and password, when the setting names them.
inline constexpr const char *kHTTPUser = "HTTPUser";
inline constexpr const char *kHTTPPassword = "HTTPPassword";
// Hosts that are reached without a proxy, comma-separated as in no_proxy.
inline constexpr const char *kNoProxy = "NoProxy";

// A value as a configuration store holds it: a flag, a number or a text.
using ProxyValue = std::variant<bool, std::int64_t, std::string>;
// One service's proxies dictionary.
using ProxyService = std::map<std::string, ProxyValue>;

class ProxySource {
public:
    virtual ~ProxySource() = default;
    // The services in the order they are consulted.
    virtual std::vector<ProxyService> Services() const = 0;
};

// The source every caller uses.
const ProxySource &proxySource();
// Installs another source (a fake in tests); none goes back to the system's.
void setProxySource(std::shared_ptr<const ProxySource> source);

// The system's sources: the environment first, then GNOME's settings.
class SystemProxySource : public ProxySource {
public:
    std::vector<ProxyService> Services() const override;
};

} // namespace proxy
