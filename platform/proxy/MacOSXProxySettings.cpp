#include "platform/proxy/MacOSXProxySettings.h"

using proxy::ProxyService;

MacOSXProxySettings::MacOSXProxySettings() : MacOSXProxySettings(proxy::proxySource()) {}

MacOSXProxySettings::MacOSXProxySettings(const proxy::ProxySource &source) {
    FindProxy(source);
}

void MacOSXProxySettings::FindProxy(const proxy::ProxySource &source) {
    for (const ProxyService &service : source.Services())
        FindProxyInNetworkService(service);
}

void MacOSXProxySettings::FindProxyInNetworkService(const ProxyService &service) {
    if (!HTTPEnable) {
        CheckBoolean(service, proxy::kHTTPEnable, HTTPEnable);
        CheckInteger(service, proxy::kHTTPPort, HTTPPort);
        CheckString(service, proxy::kHTTPProxy, HTTPProxy);
        CheckString(service, proxy::kHTTPUser, HTTPUser);
        CheckString(service, proxy::kHTTPPassword, HTTPPassword);
        CheckString(service, proxy::kNoProxy, NoProxy);
    }
    if (!HTTPSEnable) {
        CheckBoolean(service, proxy::kHTTPSEnable, HTTPSEnable);
        CheckInteger(service, proxy::kHTTPSPort, HTTPSPort);
        CheckString(service, proxy::kHTTPSProxy, HTTPSProxy);
    }
    if (!FTPEnable) {
        CheckBoolean(service, proxy::kFTPEnable, FTPEnable);
        CheckBoolean(service, proxy::kFTPPassive, FTPPassive);
        CheckInteger(service, proxy::kFTPPort, FTPPort);
        CheckString(service, proxy::kFTPProxy, FTPProxy);
    }
}

void MacOSXProxySettings::CheckBoolean(const ProxyService &dict, const std::string &key, bool &value) {
    const auto it = dict.find(key);
    if (it == dict.end())
        return;
    if (const bool *flag = std::get_if<bool>(&it->second))
        value = *flag;
    else if (const std::int64_t *number = std::get_if<std::int64_t>(&it->second))
        value = static_cast<std::int32_t>(*number) == 1;
}

void MacOSXProxySettings::CheckString(const ProxyService &dict, const std::string &key, std::string &value) {
    const auto it = dict.find(key);
    if (it == dict.end())
        return;
    if (const std::string *text = std::get_if<std::string>(&it->second))
        value = *text;
}

void MacOSXProxySettings::CheckInteger(const ProxyService &dict, const std::string &key,
                                       std::int32_t &value) {
    const auto it = dict.find(key);
    if (it == dict.end())
        return;
    if (const std::int64_t *number = std::get_if<std::int64_t>(&it->second))
        value = static_cast<std::int32_t>(*number);
}
