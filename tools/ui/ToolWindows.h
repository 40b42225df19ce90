#pragma once
// Connects the container tools to the program's windows: the QuickTime
// tool's component list and the exporters' settings dialog are shown on the
// event-loop thread, whichever thread the tool runs on.
namespace tools::ui {

void InstallToolWindows();

} // namespace tools::ui
