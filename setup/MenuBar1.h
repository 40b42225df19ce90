#pragma once
// The setup program's menu bar, shared by the application and its window:
// File with Quit, Edit with the standard text commands. No handler of the
// program's own: Quit is the framework's quit item and the Edit items act on
// the focused text field.
#include <memory>

#include "platform/framework/ui/Menu.h"

namespace setup {

class MenuBar1 : public fw::SharedMenuBar<MenuBar1> {
public:
    MenuBar1();
};

} // namespace setup
