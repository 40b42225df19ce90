#pragma once
// Connects the container tools to the program's windows: the QuickTime
// tool's component list and the exporters' settings dialog are shown on the
// event-loop thread, whichever thread the tool runs on.
#include <functional>

namespace fw {
class Window;
}

namespace tools::ui {

// owner: the window the component list opens over (the main window); none,
// or an owner that answers none, leaves its place to the window manager.
void InstallToolWindows(std::function<const fw::Window *()> owner = {});

} // namespace tools::ui
