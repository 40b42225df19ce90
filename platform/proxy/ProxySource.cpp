#include "platform/proxy/ProxySource.h"

#include <mutex>

#include "platform/proxy/EnvironmentProxySource.h"
#include "platform/proxy/GnomeProxySource.h"

namespace proxy {

namespace {

std::mutex gSourceMutex;
std::shared_ptr<const ProxySource> gSource;

} // namespace

const ProxySource &proxySource() {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    if (!gSource)
        gSource = std::make_shared<SystemProxySource>();
    return *gSource;
}

void setProxySource(std::shared_ptr<const ProxySource> source) {
    std::lock_guard<std::mutex> lock(gSourceMutex);
    gSource = std::move(source);
}

std::vector<ProxyService> SystemProxySource::Services() const {
    std::vector<ProxyService> services = EnvironmentProxySource().Services();
    for (ProxyService &service : GnomeProxySource().Services())
        services.push_back(std::move(service));
    return services;
}

} // namespace proxy
