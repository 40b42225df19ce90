#pragma once
// An item of the recent-files submenu: it holds one file, shows its name and
// the start of its path, and opens the file when chosen.
#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/ui/Menu.h"

class OpenRecentMenuItem : public fw::MenuItem {
public:
    explicit OpenRecentMenuItem(const OrlanLapper::Item &item);

    OrlanLapper::Item mFile;

    // Opens the file through Globals::DoFileOpen, or tells that it is gone.
    // Always handled.
    bool Event_Action() override;
    bool HasOwnAction() const override { return true; }
};
