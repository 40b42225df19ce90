#pragma once
// The application object: the start-up check of the converter package, the
// loading of presets, preferences and the recent-files list, the shared menu
// bar with the application's menu handlers, the documents the program is
// asked to open, and the end of the program (TearDown).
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

    // The end of the program, once the event loop has returned and before the
    // application object and the QApplication go: every window the program
    // made goes with the program-wide objects and the menu bar, then what
    // they left to the event loop (a window its close retired while a
    // question's loop ran, deferred deletions, posted calls) and the work on
    // Qt's global thread pool, so that no window or Qt object of the
    // program's outlives the QApplication (one torn down after it touches
    // what Qt has already destroyed). The pool is waited for a few seconds;
    // the log says how many of its threads are still at work after that.
    // The number of windows still left: 0 when all went.
    int TearDown();

    // Whether the converter package lies beside the application bundle; on
    // failure beeps and shows what is missing.
    bool CheckVidmoriFiles();

    // The program's version as shown to the user.
    static std::string ShortVersion();
};
