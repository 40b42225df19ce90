#pragma once
// The application object: the start-up check of the converter package, the
// loading of presets, preferences and the recent-files list, the shared menu
// bar with the application's menu handlers, and the documents the program is
// asked to open.
#include <string>

#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/ui/Application.h"

class App : public fw::Application {
public:
    // Makes MenuBar1 the application's menu bar and binds the handlers.
    App();

    // Start-up: the package check, then presets, preferences and the recent
    // list. False when the check failed (it has beeped and explained); the
    // program must then end without opening anything.
    bool Event_Open();
    // Started without a document: the main window opens.
    void Event_NewDocument();
    // A document to open, at start or later (a second start hands its files over).
    void Event_OpenDocument(const OrlanLapper::Item &item);
    void Event_EnableMenuItems() override;

    bool _AppleApplicationAbout_Action();
    bool _FileOpen_Action();
    bool _FilePreference_Action();
    bool _FileNew_Action();
    bool _WindowMainWindow_Action();
    bool _FileURL_Action();
    bool _WindowProgress_Action();

    // Whether the converter package lies beside the application bundle; on
    // failure beeps and shows what is missing.
    bool CheckVidmoriFiles();

    // The program's version as shown to the user.
    static std::string ShortVersion();
};
