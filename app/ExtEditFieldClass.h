#pragma once
// An edit field that answers the Edit menu's Select All itself: the window
// that owns it binds "EditSelectAll" to the field's handler when it creates
// the field, and the field enables that item whenever it has the focus, even
// when it is empty.
#include "platform/framework/ui/EditField.h"

class ExtEditFieldClass : public fw::EditField {
public:
    explicit ExtEditFieldClass(bool multiLine = false) : fw::EditField(multiLine) {}

    // Selection start 0, length the text's length in characters.
    void SelectAll() override;
    // Does nothing; the click is handled as in any edit field.
    bool Event_MouseDown(int x, int y) override;
    // Enables "EditSelectAll".
    void Event_EnableMenuItems() override;
    // Calls SelectAll; false, so the item counts as not taken.
    bool _EditSelectAll_Action();

    // Registers _EditSelectAll_Action as this field's handler of "EditSelectAll".
    void BindSelectAll();
};
