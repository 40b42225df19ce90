#pragma once
// Where the main window hands work to the windows of the settings and device
// folders, which include the main window and so may not be included by it:
// the ffmpeg option editor and the device-model page. The program's start-up
// installs them (App::Event_Open); until then neither opens (the device-model
// item beeps).
#include <functional>
#include <string>

namespace fw {
class Window;
}

namespace OptionEditorLink {

// Receives a command line and answers it rewritten; an empty text when the
// user cancels.
using Handler = std::function<void(const std::string &line, std::string &rewritten)>;

// Installs the editor; an empty function removes it.
void SetHandler(Handler handler);
// The line as the user rewrote it; empty when the user cancelled or no editor
// is installed.
std::string Start(const std::string &line);

} // namespace OptionEditorLink

namespace DeviceModelLink {

// Shows the page over the given window and returns when it is closed.
using Handler = std::function<void(fw::Window &over)>;

void SetHandler(Handler handler);
// False (and nothing shown) when no page is installed.
bool Show(fw::Window &over);

} // namespace DeviceModelLink
