// Menus: items found by name, the enabling pass, the handler chain and
// shortcuts in the framework's notation.
#include "platform/framework/ui/Menu.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "platform/framework/ui/Window.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTest>

#include <string>
#include <vector>

namespace {

using fw::MenuItem;

// Builds the menu bar that the tests below search by item name, enable and trigger, with handlers
// added by each test. The order of the File items counts: New, Close, separator, Save, recent,
// Quit are 0 to 5, and a test looks for the recent menu at position 4. Quit gets a role and no
// handler, so it shows what the framework does by itself, and the recent item is made a submenu
// while still empty.
std::shared_ptr<fw::MenuBar> makeBar() {
    auto bar = std::make_shared<fw::MenuBar>();
    auto file = bar->Append("FileMenu", "ファイル");
    file->Append("FileNew", "新規...", "Cmd+N");
    file->Append("FileClose", "閉じる", "Cmd+W");
    file->Append("UntitledMenu5", "-");
    file->Append("FileSaveSetting", "変換設定を保存...");
    auto recent = file->Append("FileUseResent", "最近使った項目を開く");
    recent->SetIsMenu(true);
    auto quit = file->Append("FileQuit", "Quit", "Cmd+Q");
    quit->SetRole(MenuItem::Role::Quit);
    auto edit = bar->Append("EditMenu", "編集");
    edit->Append("EditSelectAll", "すべてを選択", "Cmd+A");
    return bar;
}

// Puts the bar on an active window with one text field, which gives a command its full path: item,
// focused control, window, application.
class MenuTest : public fw::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        bar = makeBar();
        win = std::make_unique<fw::Window>();
        win->SetTitle("main");
        win->SetMenuBar(bar);
        field = &win->Add<fw::EditField>("OutFolderEF");
        field->SetBounds(10, 10, 200, 22);
        win->Show();
        // Waits for activation, not mere exposure, because keyboard focus and shortcuts depend on
        // the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(win->Widget()));
        // Quitting only counts here, so the test process goes on.
        fw::SetQuitAction([this] { ++quits; });
    }
    void TearDown() override {
        // The action captures this, so it is cleared before the fixture is destroyed.
        fw::SetQuitAction({});
        UiTest::TearDown();
    }
    // FindItem gives null for an unknown name and the result is not checked, so name must be an
    // item of makeBar.
    bool enabled(const std::string &name) { return bar->FindItem(name)->Enabled(); }
    std::shared_ptr<fw::MenuBar> bar;
    std::unique_ptr<fw::Window> win;
    fw::EditField *field = nullptr;
    fw::Application app;
    int quits = 0;
};

TEST_F(MenuTest, ShortcutNotationMapsCmdToCtrl) {
    struct Case {
        const char *framework;
        QKeySequence qt;
    };
    // Qt::CTRL stands for Cmd in each case. An unknown modifier gives an empty sequence: "Hyper+N"
    // must not shrink to a plain N, which would fire while typing.
    const std::vector<Case> cases = {
        {"Cmd+N", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Cmd+,", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"Cmd+Shift+S", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Option+X", QKeySequence(Qt::ALT | Qt::Key_X)},
        {"Cmd+Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"", QKeySequence()},
        {"Hyper+N", QKeySequence()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fw::ShortcutKeySequence(c.framework), c.qt) << c.framework;
}

TEST_F(MenuTest, ItemsAreFoundByNameAndSubmenusCanBeRebuilt) {
    EXPECT_EQ(bar->FindItem("FileSaveSetting")->Text(), "変換設定を保存...");
    EXPECT_EQ(bar->FindItem("UntitledMenu6"), nullptr);
    EXPECT_TRUE(bar->FindItem("UntitledMenu5")->IsSeparator());

    MenuItem *recent = bar->FindItem("FileUseResent");
    // Fetched before the rebuilds on purpose: the later count of its actions shows that the same
    // QMenu is refilled and not replaced.
    QMenu *qmenu = recent->Menu();
    // Two rounds, so entries left behind by RemoveAll would add up to 4 instead of 2.
    for (int round = 0; round < 2; ++round) {
        recent->RemoveAll();
        for (const char *name : {"a.mov => /x/a.mov", "b.mov => /x/b.mov"})
            recent->Append(std::make_shared<MenuItem>("", name));
    }
    EXPECT_EQ(recent->Count(), 2);
    EXPECT_EQ(qmenu->actions().size(), 2);
    recent->RemoveAll();
    EXPECT_TRUE(recent->IsMenu()); // an empty recent menu stays a submenu
    EXPECT_EQ(bar->FindItem("FileMenu")->Menu()->actions().at(4), recent->Action());
}

TEST_F(MenuTest, EnablingPassDisablesUnhandledItemsThenRunsTheEventsInOrder) {
    std::vector<std::string> order;
    // Handlers sit at different levels, and one anywhere on the path is enough to enable its item.
    app.AddMenuHandler("FileNew", [] { return true; });
    win->AddMenuHandler("FileClose", [] { return true; });
    win->AddMenuHandler("FileSaveSetting", [] { return true; });
    field->OnEnableMenuItems = [&] { order.push_back("control"); };
    win->OnEnableMenuItems = [&] {
        order.push_back("window");
        bar->FindItem("FileClose")->SetEnabled(false); // as a progress-only window does
    };
    app.OnEnableMenuItems = [&] {
        order.push_back("app");
        bar->FindItem("FileUseResent")->SetEnabled(false);
    };
    field->SetFocus();
    fw::UpdateMenuItems(*bar, win.get());

    // From the innermost outwards, so the application has the last word on an item's state.
    EXPECT_EQ(order, (std::vector<std::string>{"control", "window", "app"}));
    struct Expect {
        const char *item;
        bool on;
    };
    // FileClose has a handler and is still off, which proves that the events run after the
    // handlers have been looked up. FileQuit has no handler and is on through its role.
    for (const auto &e : std::vector<Expect>{{"FileNew", true},
                                             {"FileClose", false},
                                             {"FileSaveSetting", true},
                                             {"FileUseResent", false},
                                             {"FileQuit", true},
                                             {"EditSelectAll", true}, // a focused text field handles it
                                             {"FileMenu", true}})
        EXPECT_EQ(enabled(e.item), e.on) << e.item;

    win->Widget()->setFocus(); // no text field in focus: Select All has no handler
    // Select All was enabled by the first pass, so this also shows that each pass works the state
    // out anew.
    fw::UpdateMenuItems(*bar, win.get());
    EXPECT_FALSE(enabled("EditSelectAll"));
}

TEST_F(MenuTest, OpeningAMenuRunsThePassAndAChosenItemGoesToItsHandler) {
    int hidden = 1, shown = 0;
    app.AddMenuHandler("FileNew", [&] {
        ++shown;
        return true;
    });
    // Reads hidden at each pass, so changing the variable is enough to change the item the next
    // time the menu opens.
    app.OnEnableMenuItems = [&] { bar->FindItem("FileNew")->SetEnabled(hidden > 0); };
    QMenu *file = bar->FindItem("FileMenu")->Menu();
    // Emitting the signal stands for opening the menu, without a popup that would wait for input.
    emit file->aboutToShow();
    EXPECT_TRUE(enabled("FileNew"));
    EXPECT_FALSE(enabled("FileSaveSetting")); // nobody handles it here

    bar->FindItem("FileNew")->Action()->trigger(); // the user's choice, acted on after the menu closed
    // Still 0 because the choice is queued; the handler runs once the event loop turns.
    EXPECT_EQ(shown, 0);
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);

    hidden = 0;
    emit file->aboutToShow();
    // Looks at the QAction itself, since that is what the user sees greyed out.
    EXPECT_FALSE(bar->FindItem("FileNew")->Action()->isEnabled());
}

// False passes the command on and true ends the chain. The item and the control decline, the
// window accepts, and so the application's handler, though it would also accept, is not called.
TEST_F(MenuTest, HandlerChainStopsAtTheFirstThatHandles) {
    std::vector<std::string> calls;
    auto item = bar->FindItem("FileSaveSetting");
    item->OnAction = [&] {
        calls.push_back("item");
        return false;
    };
    field->AddMenuHandler("FileSaveSetting", [&] {
        calls.push_back("control");
        return false;
    });
    win->AddMenuHandler("FileSaveSetting", [&] {
        calls.push_back("window");
        return true;
    });
    app.AddMenuHandler("FileSaveSetting", [&] {
        calls.push_back("app");
        return true;
    });
    // Without the focus the field would have no place in the chain and "control" would be missing.
    field->SetFocus();
    EXPECT_TRUE(item->Trigger(win.get()));
    EXPECT_EQ(calls, (std::vector<std::string>{"item", "control", "window"}));

    item->SetAutoEnable(false); // disabled by the pass: nothing runs
    calls.clear();
    // UpdateMenuItems is not called in between, so Trigger itself has to respect the disabled
    // state. False means that nothing handled the command.
    EXPECT_FALSE(item->Trigger(win.get()));
    EXPECT_TRUE(calls.empty());
}

TEST_F(MenuTest, ShortcutsRunThePassThenTheHandler) {
    int closes = 0;
    bool closeAllowed = true;
    win->AddMenuHandler("FileClose", [&] {
        ++closes;
        return true;
    });
    // The shortcut is pressed without opening a menu, so this event must run as part of the key
    // press for closeAllowed to have an effect.
    win->OnEnableMenuItems = [&] { bar->FindItem("FileClose")->SetEnabled(closeAllowed); };
    QTest::keyClick(win->Widget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
    closeAllowed = false; // the window disables the item: the key does nothing
    QTest::keyClick(win->Widget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);

    QTest::keyClick(win->Widget(), Qt::Key_Q, Qt::ControlModifier); // the framework's own Quit
    EXPECT_EQ(quits, 1);
}

TEST_F(MenuTest, EditItemsActOnTheFocusedFieldAndAControlHandlerComesFirst) {
    field->SetText("/home/user/Desktop");
    field->SetFocus();
    EXPECT_TRUE(bar->FindItem("EditSelectAll")->Trigger(win.get()));
    // "/home/user/Desktop" has 5 + 5 + 8 = 18 characters, so the whole text is selected.
    EXPECT_EQ(field->SelLength(), 18);

    int own = 0;
    field->AddMenuHandler("EditSelectAll", [&] {
        ++own;
        field->SetSelStart(0);
        field->SetSelLength(5);
        return true;
    });
    EXPECT_TRUE(bar->FindItem("EditSelectAll")->Trigger(win.get()));
    EXPECT_EQ(own, 1);
    // Five characters, "/home". Had the built-in Select All run after the control's handler, this
    // would be 18 again.
    EXPECT_EQ(field->SelLength(), 5);
}

} // namespace
