/*
 * Fills the bar once, at construction, through three calls that each append one top-level menu
 * from a table. A row gives an item's name, its visible text, its shortcut (empty for none) and,
 * where the item has a special function, a role.
 */
#include "app/MenuBar1.h"

MenuBar1::MenuBar1() {
    Untitled1();
    Untitled2();
    Untitled3();
}

void MenuBar1::Untitled1() {
    using R = fw::MenuItem::Role;
    // The first text of a row is the key that FindItem uses, so "FileUseResent" must be spelt the
    // same here and in the lookup below. If the two differ, the null check passes over it silently
    // and the item gets no submenu.
    fw::AppendMenu(*this, "FileMenu", "ファイル",
                   {{"FileNew", "新規...", "Cmd+N"},
                    {"FileOpen", "開く...", "Cmd+O"},
                    {"FileURL", "開く（URLから）...", ""},
                    {"FileUseResent", "最近使った項目を開く", ""},
                    {"FileClose", "閉じる", "Cmd+W"},
                    {"UntitledMenu5", "-", ""},
                    {"FileSave", "保存", "Cmd+S"},
                    {"FileSaveAs", "別名で保存...", ""},
                    {"UntitledMenu4", "-", ""},
                    {"FileSaveSetting", "変換設定を保存...", ""},
                    {"UntitledMenu3", "-", ""},
                    {"FilePreference", "環境設定...", "Cmd+,", R::Preferences},
                    {"UntitledMenu2", "-", ""},
                    {"FileQuit", "Quit", "Cmd+Q", R::Quit}});
    // The recent-files item opens a submenu, rebuilt before every display.
    if (fw::MenuItem *recent = FindItem("FileUseResent"))
        recent->SetIsMenu(true);
}

void MenuBar1::Untitled2() {
    fw::AppendMenu(*this, "EditMenu", "編集",
                   {{"EditUndo", "取り消し", "Cmd+Z"},
                    {"UntitledMenu1", "-", ""},
                    {"EditCut", "カット", "Cmd+X"},
                    {"EditCopy", "コピー", "Cmd+C"},
                    {"EditPaste", "ペースト", "Cmd+V"},
                    {"EditClear", "消去", ""},
                    {"UntitledMenu0", "-", ""},
                    {"EditSelectAll", "すべてを選択", "Cmd+A"}});
}

void MenuBar1::Untitled3() {
    // The About item sits in this menu's table and is marked by its role, like Preferences and
    // Quit in the File menu.
    fw::AppendMenu(*this, "WindowMenu", "ウインドウ",
                   {{"WindowMainWindow", "メインウインドウを表示", ""},
                    {"WindowProgress", "変換進行状況ウィンドウを表示", "Cmd+L"},
                    {"AppleApplicationAbout", "Vidmoriについて...", "", fw::MenuItem::Role::About}});
}
