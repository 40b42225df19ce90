/*
 * Holds one handler slot for each linked window in a function-local static, so the slot is
 * constructed on first use, however early SetHandler is called.
 */
#include "app/WindowLinks.h"

#include "app/WindowHook.h"

namespace OptionEditorLink {

namespace {
WindowHook<const std::string &, std::string &> &hook() {
    static WindowHook<const std::string &, std::string &> installed;
    return installed;
}
} // namespace

void SetHandler(Handler handler) {
    hook().Set(std::move(handler));
}
std::string Start(const std::string &line) {
    std::string rewritten;
    // The handler writes its answer through the second reference; with no handler, rewritten stays
    // empty.
    hook().Call(line, rewritten);
    return rewritten;
}

} // namespace OptionEditorLink

namespace DeviceModelLink {

namespace {
WindowHook<fw::Window &> &hook() {
    static WindowHook<fw::Window &> installed;
    return installed;
}
} // namespace

void SetHandler(Handler handler) {
    hook().Set(std::move(handler));
}
bool Show(fw::Window &over) {
    return hook().Call(over);
}

} // namespace DeviceModelLink
