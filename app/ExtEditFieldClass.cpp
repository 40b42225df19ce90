/*
 * Selects the whole text by way of the menu: BindSelectAll ties the item to the action, which
 * calls SelectAll.
 */
#include "app/ExtEditFieldClass.h"

#include "platform/framework/Text.h"
#include "platform/framework/ui/Menu.h"
#include "platform/framework/ui/Window.h"

void ExtEditFieldClass::SelectAll() {
    SetSelStart(0);
    SetSelLength(static_cast<int>(fw::Len(Text())));
}

bool ExtEditFieldClass::Event_MouseDown(int, int) {
    return false;
}

void ExtEditFieldClass::Event_EnableMenuItems() {
    // Without a parent window, a menu bar or the item itself, nothing is enabled and nothing
    // fails.
    if (fw::Window *w = ParentWindow())
        if (fw::MenuItem *bar = w->MenuBar())
            if (fw::MenuItem *item = bar->FindItem("EditSelectAll"))
                item->SetEnabled(true);
}

bool ExtEditFieldClass::_EditSelectAll_Action() {
    SelectAll();
    return false;
}

void ExtEditFieldClass::BindSelectAll() {
    AddMenuHandler("EditSelectAll", [this] { return _EditSelectAll_Action(); });
}
