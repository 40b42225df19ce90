#include "app/DocumentLinks.h"

#include <utility>

namespace DownloadLink {

namespace {
Handler &installed() {
    static Handler handler;
    return handler;
}
} // namespace

void SetHandler(Handler handler) {
    installed() = std::move(handler);
}

bool Available() {
    return static_cast<bool>(installed());
}

bool ShowWindow(const std::string &address, cWin *window) {
    Handler handler = installed();
    if (!handler)
        return false;
    handler(address, window);
    return true;
}

} // namespace DownloadLink

namespace PresetEditorLink {

namespace {
Handler &installed() {
    static Handler handler;
    return handler;
}
} // namespace

void SetHandler(Handler handler) {
    installed() = std::move(handler);
}

bool Available() {
    return static_cast<bool>(installed());
}

bool OpenEdit(const std::string &name, const fw::FolderItem &folder) {
    Handler handler = installed();
    if (!handler)
        return false;
    handler(name, folder);
    return true;
}

} // namespace PresetEditorLink
