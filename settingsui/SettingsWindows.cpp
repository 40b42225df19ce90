/*
 * Hooks the preset editor up to the link that delivers preset files, and later closes the settings
 * windows and drops their shared instances.
 */
#include "settingsui/SettingsWindows.h"

#include "app/DocumentLinks.h"
#include "settingsui/PreferWindow.h"
#include "settingsui/TrnsSetWin.h"
#include "settingsui/ffmpegSetModWindow.h"

namespace SettingsWindows {

void Install() {
    PresetEditorLink::SetHandler(
        [](const std::string &name, const fw::FolderItem &folder) { TrnsSetWin::Open(name, folder); });
}

void Release() {
    TrnsSetWin::ReleaseAll();
    PreferWindow::Release();
    ffmpegSetModWindow::Release();
}

} // namespace SettingsWindows
