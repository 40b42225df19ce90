#pragma once
// The menu bar of the program, shared by the application and every window
// that shows a menu bar: File, Edit and Window, their items found by name.
// Shortcuts are written in the framework's notation ("Cmd+N"), which this
// platform maps to Ctrl.
#include <memory>

#include "platform/framework/ui/Menu.h"

class MenuBar1 : public fw::MenuBar {
public:
    // Builds the three menus: Untitled1, Untitled2, Untitled3 in this order.
    MenuBar1();

    // The one shared instance, built on first use.
    static std::shared_ptr<MenuBar1> Shared();
    // Drops the shared instance (end of the program, tests); the next Shared
    // builds a new one.
    static void Release();

    void Untitled1(); // File
    void Untitled2(); // Edit
    void Untitled3(); // Window
};
