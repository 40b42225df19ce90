#pragma once
// Where the main window hands a web address to the download dialog, and a
// settings file that is already installed to the preset editor. Each window
// installs itself here; until one is installed the main window tells in its
// log that the feature is not available yet and beeps.
#include <functional>
#include <string>

#include "platform/framework/FolderItem.h"

class cWin;

namespace DownloadLink {

// Receives one http(s) address and the window that is to queue the download
// (none: the dialog finds the main window itself).
using Handler = std::function<void(const std::string &address, cWin *window)>;

// Installs the dialog; an empty function removes it.
void SetHandler(Handler handler);
bool Available();
// Hands the address on; false (and nothing done) when no dialog is installed.
bool ShowWindow(const std::string &address, cWin *window);

} // namespace DownloadLink

namespace PresetEditorLink {

// Receives the file's name and the folder that holds it.
using Handler = std::function<void(const std::string &name, const fw::FolderItem &folder)>;

void SetHandler(Handler handler);
bool Available();
// Opens the file in the editor; false (and nothing done) when none is installed.
bool OpenEdit(const std::string &name, const fw::FolderItem &folder);

} // namespace PresetEditorLink
