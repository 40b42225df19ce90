// The menu bar: items, captions, shortcuts, and what the application and the
// main window enable.
#include "tests/support/AppTestSupport.h"

#include "app/OpenRecentMenuItem.h"
#include "engine/logic/DownProgData.h"
#include "platform/framework/ui/Dialogs.h"
#include "settings/ResentFileClass.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace apptest {
namespace {

// One expected entry of a menu. A separator is written as an entry too, with the caption "-" and
// no shortcut, because it takes a place in the menu's order.
struct ItemRow {
    const char *name;
    const char *caption;
    const char *keys; // Qt's notation of the shortcut, "" for none
};
// One expected top-level menu with its entries in the order they must appear.
struct MenuRow {
    const char *name;
    const char *caption;
    std::vector<ItemRow> items;
};

// Compared by position at both levels, so a menu or entry added in the middle needs its row at the
// same place. The names are those FindItem looks up in the tests below.
const std::vector<MenuRow> kMenus = {
    {"FileMenu",
     "ファイル",
     {{"FileNew", "新規...", "Ctrl+N"},
      {"FileOpen", "開く...", "Ctrl+O"},
      {"FileURL", "開く（URLから）...", ""},
      {"FileUseResent", "最近使った項目を開く", ""},
      {"FileClose", "閉じる", "Ctrl+W"},
      {"UntitledMenu5", "-", ""},
      {"FileSave", "保存", "Ctrl+S"},
      {"FileSaveAs", "別名で保存...", ""},
      {"UntitledMenu4", "-", ""},
      {"FileSaveSetting", "変換設定を保存...", ""},
      {"UntitledMenu3", "-", ""},
      {"FilePreference", "環境設定...", "Ctrl+,"},
      {"UntitledMenu2", "-", ""},
      {"FileQuit", "Quit", "Ctrl+Q"}}},
    {"EditMenu",
     "編集",
     {{"EditUndo", "取り消し", "Ctrl+Z"},
      {"UntitledMenu1", "-", ""},
      {"EditCut", "カット", "Ctrl+X"},
      {"EditCopy", "コピー", "Ctrl+C"},
      {"EditPaste", "ペースト", "Ctrl+V"},
      {"EditClear", "消去", ""},
      {"UntitledMenu0", "-", ""},
      {"EditSelectAll", "すべてを選択", "Ctrl+A"}}},
    {"WindowMenu",
     "ウインドウ",
     {{"WindowMainWindow", "メインウインドウを表示", ""},
      {"WindowProgress", "変換進行状況ウィンドウを表示", "Ctrl+L"},
      {"AppleApplicationAbout", "Vidmoriについて...", ""}}},
};

class AppMenuTest : public AppTest {};

TEST_F(AppMenuTest, MenuBarHoldsTheItemsInOrderWithCaptionsAndShortcuts) {
    // No App or window is made here: the shared bar must already be complete by itself.
    auto bar = MenuBar1::Shared();
    // Fatal, because the loop indexes the table by the bar's own count; the check on each menu's
    // entries serves the same purpose one level down.
    ASSERT_EQ(bar->Count(), static_cast<int>(kMenus.size()));
    for (int m = 0; m < bar->Count(); ++m) {
        const MenuRow &want = kMenus[static_cast<std::size_t>(m)];
        fw::MenuItem *menu = bar->Item(m);
        SCOPED_TRACE(want.name);
        EXPECT_EQ(menu->Name(), want.name);
        EXPECT_EQ(menu->Text(), want.caption);
        ASSERT_EQ(menu->Count(), static_cast<int>(want.items.size()));
        for (int i = 0; i < menu->Count(); ++i) {
            const ItemRow &w = want.items[static_cast<std::size_t>(i)];
            fw::MenuItem *item = menu->Item(i);
            SCOPED_TRACE(w.name);
            EXPECT_EQ(item->Name(), w.name);
            EXPECT_EQ(item->Text(), w.caption);
            EXPECT_TRUE(item->AutoEnable());
            // Both sides are turned into Qt key sequences before comparing. An empty string gives
            // an empty sequence, which is what an entry without a shortcut has to yield.
            EXPECT_EQ(fw::ShortcutKeySequence(item->KeyboardShortcut()), QKeySequence(w.keys));
            // What the menu draws: a separator is a bare line, with no "-" caption beside it.
            QAction *shown = item->Action();
            // Looks at the Qt menu as well as the item, since an item could be right in name and
            // caption and still be absent from what is drawn.
            EXPECT_TRUE(menu->Menu()->actions().contains(shown));
            EXPECT_EQ(shown->isSeparator(), item->IsSeparator());
            if (item->IsSeparator()) {
                // The item's own text is "-", as checked above, so this shows that the caption is
                // not passed on to the drawn action.
                EXPECT_EQ(shown->text(), QString());
            }
        }
    }
    using R = fw::MenuItem::Role;
    EXPECT_EQ(bar->FindItem("FilePreference")->ItemRole(), R::Preferences);
    EXPECT_EQ(bar->FindItem("FileQuit")->ItemRole(), R::Quit);
    EXPECT_EQ(bar->FindItem("AppleApplicationAbout")->ItemRole(), R::About);
    // Has to be a submenu even while no recent file has been added, as its entries are filled in
    // later.
    EXPECT_TRUE(bar->FindItem("FileUseResent")->IsMenu());
}

TEST_F(AppMenuTest, ApplicationAndWindowEnableTheirItems) {
    writePackage();
    App app;
    cWin &win = openMainWindow(app);
    fw::MenuItem &bar = *win.MenuBar();
    // The table's separators are numbered 0 to 5, so nothing in the bar answers to 6 and the
    // accessor gives null.
    EXPECT_EQ(win.UntitledMenu6(), nullptr);
    // Looks the item up anew on each call and uses the result unchecked, so the names passed in
    // have to exist in the bar.
    auto enabled = [&](const char *name) { return bar.FindItem(name)->Enabled(); };

    // First pass on a freshly opened window, with no recent files; the items found disabled here
    // are the ones the second half of the test gets enabled.
    fw::UpdateMenuItems(bar, &win);
    for (const char *name :
         {"AppleApplicationAbout", "FileNew", "FileOpen", "FileURL", "FileSaveSetting", "FileClose"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("WindowMainWindow"));
    EXPECT_FALSE(enabled("WindowProgress"));
    EXPECT_FALSE(enabled("FileUseResent"));
    EXPECT_EQ(bar.FindItem("FileUseResent")->Count(), 0);

    // Two recent files, the later one first; the list is rebuilt on every pass.
    const fs::path older = root() / "older.mov", newer = root() / "newer.mov";
    writeFile(older, "");
    writeFile(newer, "");
    Globals::gRecent->SetFile(fw::FolderItem::FromPath(older.string()));
    Globals::gRecent->SetFile(fw::FolderItem::FromPath(newer.string()));
    // The hidden window, the added progress entry and the progress-only mark are set together, so
    // the checks below show their joint effect on the next pass.
    Globals::MainWinHide = true;
    DownProgModule::gDPD.push_back(std::make_shared<DownProgData>());
    win.IsProgWin = true;
    fw::UpdateMenuItems(bar, &win);
    // Run twice on purpose: a pass that appended to the submenu without emptying it would leave
    // four entries where two are expected.
    fw::UpdateMenuItems(bar, &win);
    // The list is global, so it is cut back to one entry before a fatal check further down could
    // end the test and leave the added one behind.
    DownProgModule::gDPD.resize(1);
    EXPECT_TRUE(enabled("FileUseResent"));
    EXPECT_TRUE(enabled("WindowMainWindow"));
    EXPECT_TRUE(enabled("WindowProgress"));
    EXPECT_FALSE(enabled("FileClose")) << "not in a progress-only window";
    fw::MenuItem *recent = bar.FindItem("FileUseResent");
    ASSERT_EQ(recent->Count(), 2);
    // The expected captions come from the same function the menu uses, so this checks the order,
    // last added first, and not the wording.
    EXPECT_EQ(recent->Item(0)->Text(), RecentMenuItemText(*fw::FolderItem::FromPath(newer.string())));
    EXPECT_EQ(recent->Item(1)->Text(), RecentMenuItemText(*fw::FolderItem::FromPath(older.string())));
    EXPECT_TRUE(recent->Item(0)->Enabled());
}

TEST_F(AppMenuTest, RecentItemOpensItsFileOrSaysItIsGone) {
    writePackage();
    App app;
    cWin &win = openMainWindow(app);
    const fs::path clip = root() / "clip.mov";
    writeFile(clip, "");
    // The item is built by hand from a file and run directly, without going through the bar or an
    // enabling pass.
    OpenRecentMenuItem present(fw::FolderItem::FromPath(clip.string()));
    EXPECT_TRUE(present.Event_Action());
    ASSERT_EQ(win.ConvFileList->ListCount(), 1);
    EXPECT_EQ(win.ConvFileList->Cell(0, 0), "clip.mov");

    const fs::path gone = root() / "gone.mov";
    // The file exists while the item is made and is removed only afterwards, as happens when a
    // remembered file disappears between two uses.
    writeFile(gone, "");
    OpenRecentMenuItem vanished(fw::FolderItem::FromPath(gone.string()));
    fs::remove(gone);
    // Queued before the action that raises the message; the attached check runs on the request and
    // compares its text with the item's own caption.
    fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect([&](const fw::DialogRequest &r) {
        EXPECT_EQ(r.Text, vanished.Text() + "は、見つかりませんでした...");
    }));
    // Returns true as with the file that was found, so the result does not tell the two cases
    // apart. The unchanged count of one row shows that nothing was added.
    EXPECT_TRUE(vanished.Event_Action());
    EXPECT_EQ(win.ConvFileList->ListCount(), 1);
}

} // namespace
} // namespace apptest
