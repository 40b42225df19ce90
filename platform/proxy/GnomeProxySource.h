#pragma once
// GNOME's proxy settings (the "org.gnome.system.proxy" schemas, read through
// GSettings) as one service: a protocol is switched on when the mode is
// "manual" and its host is set; host and port are passed on either way, and
// "ignore-hosts" becomes the list of hosts reached directly. The stored
// proxy user name and password are never read.
//
// When the schemas are not installed, or a key is missing or of another
// type, that part is left out; nothing aborts.
#include <string>
#include <vector>

#include "platform/proxy/ProxySource.h"

namespace proxy {

class GnomeProxySource : public ProxySource {
public:
    // schemaDirectory: a folder of compiled schemas to use instead of the
    // system's (tests); empty for the system's.
    explicit GnomeProxySource(std::string schemaDirectory = {})
        : schemaDirectory_(std::move(schemaDirectory)) {}
    std::vector<ProxyService> Services() const override;

private:
    std::string schemaDirectory_;
};

} // namespace proxy
