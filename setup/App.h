#pragma once
// The setup program's application object: at start it introduces itself and
// checks that the main program's bundle "Vidmori.app" and the title tool
// "tagwright" lie beside its own bundle.
#include <optional>

#include "platform/framework/FolderItem.h"
#include "platform/framework/ui/Application.h"

namespace setup {

class App : public fw::Application {
public:
    App();

    // The introduction message, then the companion check: a missing companion
    // beeps and shows its message (both messages when both are missing) and
    // asks the application to quit. True when both companions are there.
    bool Event_Open();

    // The folder that holds the setup program's bundle: the fourth parent of
    // the running program file (MacOS, Contents, the bundle, its folder).
    static std::optional<fw::FolderItem> SetupFolder();
};

} // namespace setup
