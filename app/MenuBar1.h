#pragma once
// The menu bar of the program, shared by the application and every window
// that shows a menu bar: File, Edit and Window, their items found by name.
// Shortcuts are written in the framework's notation ("Cmd+N"), which this
// platform maps to Ctrl.
#include <memory>

#include "platform/framework/ui/Menu.h"

class MenuBar1 : public fw::SharedMenuBar<MenuBar1> {
public:
    // Builds the three menus: Untitled1, Untitled2, Untitled3 in this order.
    MenuBar1();

    void Untitled1(); // File
    void Untitled2(); // Edit
    void Untitled3(); // Window
};
