#pragma once
// The settings windows as the rest of the program reaches them.
namespace SettingsWindows {

// Installs the preset editor where the main window hands it preset files.
void Install();
// Closes every settings window and drops the shared instances (the end of
// the program, tests).
void Release();

} // namespace SettingsWindows
