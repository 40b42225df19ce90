#pragma once
// The real backend: starts programs detached, looks applications up on $PATH
// and in the XDG application folders.
#include "platform/desktop/Launcher.h"

namespace desktop {

class SystemLauncher : public Launcher {
public:
    bool OpenWith(const std::string &application, const std::string &document, bool inBackground) override;
    std::optional<std::string> FindApplication(const std::string &name) override;
};

} // namespace desktop
