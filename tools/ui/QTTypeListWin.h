#pragma once
// The component list window: the registered components, all of them or
// those of one type chosen in a pop-up menu, one row per component with its
// type, subtype, manufacturer, name and information text. One shared
// window, created on first use; it changes nothing.
#include <memory>
#include <string>

#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/Listbox.h"
#include "platform/framework/ui/PopupMenu.h"
#include "platform/framework/ui/Window.h"

class QTTypeListWin : public fw::Window {
public:
    QTTypeListWin();

    // The shared window, created (and opened, listing all components) on
    // first use and again after it was closed.
    static std::shared_ptr<QTTypeListWin> Shared();
    static void ResetShared();

    void Layout();
    void CreateControls();
    void PopupMenu1_Change();
    void Event_Open() override;
    // Shows the window and selects the pop-up item of the type code.
    void ShowFilter(const std::string &code);
    // The pop-up item text of a type code; "All" for any code not listed.
    static std::string GetFilterInfo(const std::string &code);

    fw::Listbox *List = nullptr;
    fw::StaticText *StaticText1 = nullptr;
    fw::PopupMenu *PopupMenu1 = nullptr;

protected:
    // Reloads the list for the current filter.
    void update();
    std::string filter;
};
