/*
 * Fills the bar once, at construction, with File before Edit; each entry gives its name, caption
 * and shortcut, and only Quit also carries a framework role.
 */
#include "setup/MenuBar1.h"

namespace setup {

MenuBar1::MenuBar1() {
    fw::AppendMenu(*this, "FileMenu", "&File", {{"FileQuit", "Quit", "Cmd+Q", fw::MenuItem::Role::Quit}});
    fw::AppendMenu(*this, "EditMenu", "&Edit",
                   {{"EditUndo", "&Undo", "Cmd+Z"},
                    {"UntitledMenu0", "-", ""},
                    {"EditCut", "Cu&t", "Cmd+X"},
                    {"EditCopy", "&Copy", "Cmd+C"},
                    {"EditPaste", "&Paste", "Cmd+V"},
                    {"EditClear", "Clear", ""}});
}

} // namespace setup
