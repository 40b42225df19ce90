#include "setup/MenuBar1.h"

namespace setup {

namespace {

struct ItemDef {
    const char *name;
    const char *caption;
    const char *shortcut;
    fw::MenuItem::Role role = fw::MenuItem::Role::Normal;
};

void appendMenu(fw::MenuItem &bar, const char *name, const char *caption, std::initializer_list<ItemDef> items) {
    auto menu = std::make_shared<fw::MenuItem>(name, caption);
    menu->SetIsMenu(true);
    bar.Append(menu);
    for (const ItemDef &d : items) {
        auto item = std::make_shared<fw::MenuItem>(d.name, d.caption, d.shortcut);
        item->SetRole(d.role);
        item->SetAutoEnable(true);
        menu->Append(item);
    }
}

std::shared_ptr<MenuBar1> &sharedSlot() {
    static std::shared_ptr<MenuBar1> instance;
    return instance;
}

} // namespace

MenuBar1::MenuBar1() {
    appendMenu(*this, "FileMenu", "&File", {{"FileQuit", "Quit", "Cmd+Q", fw::MenuItem::Role::Quit}});
    appendMenu(*this, "EditMenu", "&Edit",
               {{"EditUndo", "&Undo", "Cmd+Z"},
                {"UntitledMenu0", "-", ""},
                {"EditCut", "Cu&t", "Cmd+X"},
                {"EditCopy", "&Copy", "Cmd+C"},
                {"EditPaste", "&Paste", "Cmd+V"},
                {"EditClear", "Clear", ""}});
}

std::shared_ptr<MenuBar1> MenuBar1::Shared() {
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<MenuBar1>();
    return slot;
}

void MenuBar1::Release() { sharedSlot().reset(); }

} // namespace setup
