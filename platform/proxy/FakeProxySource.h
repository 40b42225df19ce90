#pragma once
// A source for tests: answers the services it was given.
#include <vector>

#include "platform/proxy/ProxySource.h"

namespace proxy {

class FakeProxySource : public ProxySource {
public:
    explicit FakeProxySource(std::vector<ProxyService> services = {}) : services_(std::move(services)) {}
    std::vector<ProxyService> Services() const override { return services_; }

private:
    std::vector<ProxyService> services_;
};

} // namespace proxy
