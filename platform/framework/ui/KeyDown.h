#pragma once
// A window's KeyDown event: keys that no control of the window took.
#include <functional>
#include <string>

namespace fw {

class Window;

// Routes the window's untaken keys to handler: "\x1B" for Escape, "\r" for
// Return and Enter, otherwise the text the key types. A handler that returns
// true takes the key; a failure in it is reported, never passed on.
void SetKeyDownHandler(Window &window, std::function<bool(const std::string &key)> handler);

} // namespace fw
