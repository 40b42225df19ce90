#pragma once
// The application object of the framework: the application's menu bar and
// menu handlers (last in the handler chain), its EnableMenuItems event (last
// in the enabling pass) and the quit sequence.
//
// Quit asks every open window CancelClose(true), frontmost first; when one
// keeps itself open the quit stops and no window has closed. Otherwise every
// window closes (its Close event runs), and the application's event loop ends.
// Closing or hiding windows never ends the program by itself; only Quit does.
#include "platform/framework/ui/MenuHandlerTable.h"
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fw {

class MenuItem;

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // The application object that exists now (the last one created); null when none.
    static Application *Current();

    void SetMenuBar(std::shared_ptr<MenuItem> bar) { menuBar_ = std::move(bar); }
    MenuItem *MenuBar() const { return menuBar_.get(); }
    std::shared_ptr<MenuItem> MenuBarPtr() const { return menuBar_; }

    void AddMenuHandler(const std::string &itemName, std::function<bool()> handler);
    bool HasMenuHandler(const std::string &itemName) const;
    bool HandleMenu(const std::string &itemName);

    std::function<void()> OnEnableMenuItems;
    virtual void Event_EnableMenuItems();

private:
    std::shared_ptr<MenuItem> menuBar_;
    MenuHandlerTable menuHandlers_;
    Application *previous_ = nullptr;
};

// Runs the quit sequence; true when the windows closed and the program is
// ending, false when a window refused. A quit asked for while one runs is
// ignored (false).
bool Quit();
// The quit sequence asked for from outside the program (a termination
// signal): no window is asked whether it may close and no question is shown;
// every window closes, with QuitIsUnattended() true meanwhile, so a window
// that holds work stops it as a quit the user agreed to would, and the
// program ends.
void QuitUnattended();
bool QuitIsUnattended();
// Whether the quit sequence is running now.
bool Quitting();
// How many quit sequences completed in this process (for tests).
int QuitCount();
// What ends the program after a completed quit; the default ends Qt's event
// loop. Tests replace it; an empty function restores the default.
void SetQuitAction(std::function<void()> action);

} // namespace fw
