#pragma once
// A backend for tests: records every address it is asked to open and opens
// nothing. Addresses the real backend refuses are refused here too.
#include <string>
#include <vector>

#include "platform/desktop/OpenURL.h"

namespace desktop {

class FakeUrlOpener : public UrlOpener {
public:
    bool OpenURL(const std::string &url) override {
        if (!IsOpenableURL(url))
            return false;
        opened.push_back(url);
        return result;
    }
    std::vector<std::string> opened; // every accepted address, in order
    bool result = true;              // what OpenURL answers for an accepted address
};

} // namespace desktop
