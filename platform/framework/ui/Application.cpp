#include "platform/framework/ui/Application.h"

#include "platform/framework/Timer.h"
#include "platform/framework/ui/EventGuard.h"
#include "platform/framework/ui/Menu.h"
#include "platform/framework/ui/Window.h"

#include <QCoreApplication>

#include <algorithm>

namespace fw {

namespace {
Application *gCurrent = nullptr;
bool gQuitting = false;
bool gUnattended = false;
int gQuitCount = 0;
std::function<void()> gQuitAction;

// Every window has closed by now. Queued, so a quit asked for before the event
// loop runs (a failed start-up check) ends the loop as soon as it starts; a
// running loop, modal ones included, ends at its next turn. (Not quit(): that
// first asks the toolkit's windows to close, and a question that cannot be
// cancelled refuses and keeps the program running.)
void endEventLoops() {
    PostToEventLoop([] { QCoreApplication::exit(0); });
}
} // namespace

Application::Application() : previous_(gCurrent) {
    gCurrent = this;
}

Application::~Application() {
    if (gCurrent == this)
        gCurrent = previous_;
}

Application *Application::Current() {
    return gCurrent;
}

void Application::AddMenuHandler(const std::string &itemName, std::function<bool()> handler) {
    menuHandlers_.Add(itemName, std::move(handler));
}

bool Application::HasMenuHandler(const std::string &itemName) const {
    return menuHandlers_.Has(itemName);
}

bool Application::HandleMenu(const std::string &itemName) {
    auto handler = menuHandlers_.Find(itemName);
    if (!handler)
        return false;
    return Guard<bool>("App." + itemName, true, handler);
}

void Application::Event_EnableMenuItems() {
    if (OnEnableMenuItems)
        OnEnableMenuItems();
}

bool Quit() {
    if (gQuitting)
        return false;
    gQuitting = true;
    const std::vector<Window *> windows = Window::All();
    for (Window *w : windows) {
        // A window may have closed while an earlier one was asked.
        const auto open = Window::All();
        if (std::find(open.begin(), open.end(), w) == open.end())
            continue;
        const bool keep =
            Guard<bool>(w->Where("CancelClose"), false, [w] { return w->Event_CancelClose(true); });
        if (keep) {
            gQuitting = false;
            return false;
        }
    }
    for (Window *w : Window::All())
        w->CloseWithoutAsking();
    ++gQuitCount;
    gQuitting = false;
    if (gQuitAction)
        Guard("Quit", gQuitAction);
    else if (QCoreApplication::instance())
        endEventLoops();
    return true;
}

void QuitUnattended() {
    const bool wasQuitting = gQuitting;
    gQuitting = true;
    gUnattended = true;
    for (Window *w : Window::All())
        w->CloseWithoutAsking();
    ++gQuitCount;
    gQuitting = wasQuitting;
    gUnattended = false;
    if (gQuitAction)
        Guard("Quit", gQuitAction);
    else if (QCoreApplication::instance())
        endEventLoops();
}

bool QuitIsUnattended() {
    return gUnattended;
}

bool Quitting() {
    return gQuitting;
}
int QuitCount() {
    return gQuitCount;
}
void SetQuitAction(std::function<void()> action) {
    gQuitAction = std::move(action);
}

} // namespace fw
