/*
 * Keeps one process-wide hook for each of the two links and forwards the calls of its namespace to
 * it. The hooks are independent, so either window can be installed or removed without the other.
 */
#include "app/DocumentLinks.h"

#include "app/WindowHook.h"

namespace DownloadLink {

namespace {
// Made on first use, so a handler can be installed at any time, whatever the order in which static
// objects are set up.
WindowHook<const std::string &, cWin *> &hook() {
    static WindowHook<const std::string &, cWin *> installed;
    return installed;
}
} // namespace

void SetHandler(Handler handler) {
    hook().Set(std::move(handler));
}
bool Available() {
    return hook().Available();
}
bool ShowWindow(const std::string &address, cWin *window) {
    return hook().Call(address, window);
}

} // namespace DownloadLink

namespace PresetEditorLink {

namespace {
WindowHook<const std::string &, const fw::FolderItem &> &hook() {
    static WindowHook<const std::string &, const fw::FolderItem &> installed;
    return installed;
}
} // namespace

void SetHandler(Handler handler) {
    hook().Set(std::move(handler));
}
bool Available() {
    return hook().Available();
}
bool OpenEdit(const std::string &name, const fw::FolderItem &folder) {
    return hook().Call(name, folder);
}

} // namespace PresetEditorLink
