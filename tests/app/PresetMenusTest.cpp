// The preset menus over a preset folder made at test time: choosing a type
// fills the items, choosing an item fills the command text, editing enables
// "書換えを利用", applying sets the commands the next job takes.
#include "tests/support/AppTestSupport.h"

#include "app/ExtEditFieldClass.h"
#include "app/TransMenus.h"
#include "platform/framework/Text.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/CDefaultSetting.h"

namespace apptest {
namespace {

using Strings = std::vector<std::string>;

// The field text for the first item: each command as "CommandN=value" followed by an empty line.
// The second value contains an "=" of its own, to catch splitting at the wrong one.
const std::string kTextA1 = "Command0=a0 -i x\n\nCommand1=a1 -metadata title=t\n\nCommand2=a2\n\n";

// Reads the menu back in row order, so one comparison covers both its contents and its order.
Strings rows(const fw::PopupMenu &menu) {
    Strings out;
    for (int i = 0; i < menu.ListCount(); ++i)
        out.push_back(menu.List(i));
    return out;
}

class AppPresetMenusTest : public AppWindowTest {
protected:
    // Puts a row into the running job's command list, to see who empties it.
    void fillCommandList() {
        // Emptying first guarantees exactly one row afterwards, so a count of 0 means somebody
        // cleared the list and 1 means it was left alone.
        win_->clb->DeleteAllRows();
        win_->clb->AddRow(std::vector<std::string>{"template", "expanded"});
    }
};

// Opening alone chooses the first type and its first item, and the other fields follow from that
// without any action by the user.
TEST_F(AppPresetMenusTest, OpeningFillsTypesItemsDescriptionAndCommandText) {
    cWin &w = *win_;
    EXPECT_EQ(rows(*w.tclb), (Strings{"Type A", "Type B", "Type C"}));
    EXPECT_EQ(w.tclb->ListIndex(), 0);
    EXPECT_EQ(rows(*w.SList), (Strings{"項目A1", "Item A2"}));
    EXPECT_EQ(w.SList->ListIndex(), 0);
    EXPECT_EQ(w.TransDesc->Text(), "説明A");
    EXPECT_EQ(w.SelectedCommandsEF->Text(), kTextA1);
    // The commands are the bare values, without their "CommandN=" keys. The text beside them keeps
    // the keys, as it is what later edits are compared with.
    EXPECT_EQ(w.SList->CnvCmd, (Strings{"a0 -i x", "a1 -metadata title=t", "a2"}));
    EXPECT_EQ(w.SList->SelectOriginalCommand, kTextA1);
    EXPECT_FALSE(w.UseBB->Enabled());
}

TEST_F(AppPresetMenusTest, ChoosingTypesAndItemsFillsTheRestAndEmptiesTheCommandList) {
    cWin &w = *win_;
    struct Step {
        const char *what;
        fw::PopupMenu *menu;
        int row;
        Strings items;
        std::string description;
        Strings commands;
    };
    // The steps run in order. An item without template 0 and a type without items both give an
    // empty command list, so nothing of the previous choice may remain.
    const std::vector<Step> steps = {
        {"item without template 0", w.SList, 1, {"項目A1", "Item A2"}, "説明A", {}},
        {"type with one item", w.tclb, 1, {"項目B1"}, "説明B", {"b0"}},
        {"type without items", w.tclb, 2, {}, "説明C", {}},
        {"back to the first type",
         w.tclb,
         0,
         {"項目A1", "Item A2"},
         "説明A",
         {"a0 -i x", "a1 -metadata title=t", "a2"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        fillCommandList();
        s.menu->ChooseRow(s.row);
        EXPECT_EQ(rows(*w.SList), s.items);
        EXPECT_EQ(w.TransDesc->Text(), s.description);
        EXPECT_EQ(w.SList->CnvCmd, s.commands);
        EXPECT_EQ(w.SelectedCommandsEF->Text(), TransSettingMenuClass::CommandText(s.commands));
        EXPECT_EQ(w.clb->ListCount(), 0);
        // Filling the field from a choice is not an edit, so it must not enable the button.
        EXPECT_FALSE(w.UseBB->Enabled());
    }
}

TEST_F(AppPresetMenusTest, EditingEnablesUseAndApplyingSetsTheCommands) {
    cWin &w = *win_;
    struct Edit {
        std::string text;
        bool useEnabled;
    };
    // Edits are compared with the item's text without regard to letter case, so the upper-case
    // copy counts as unchanged. As it follows a real edit, it also shows the button going off
    // again.
    for (const Edit &e : std::vector<Edit>{
             {kTextA1 + "Command3=new\n", true}, {fw::Uppercase(kTextA1), false}, {kTextA1, false}}) {
        w.SelectedCommandsEF->SetText(e.text);
        EXPECT_EQ(w.UseBB->Enabled(), e.useEnabled) << e.text;
    }

    struct Apply {
        const char *what;
        std::string text;
        Strings commands;
    };
    // A line is split at its first "=" and the key is ignored: "key=b=more text" gives "b=more
    // text". Empty lines and lines without "=" are dropped, and CR LF leaves no CR in the value.
    const std::vector<Apply> applies = {
        {"four lines", "any=a\n\nline without a value\nkey=b=more text", {"a", "b=more text"}},
        {"CR LF line ends", "Command0=x\r\nCommand1=y\r\n", {"x", "y"}},
        {"empty text", "", {}},
    };
    for (const Apply &a : applies) {
        SCOPED_TRACE(a.what);
        fillCommandList();
        w.SelectedCommandsEF->SetText(a.text);
        w.UseBB->Push();
        EXPECT_EQ(w.SList->CnvCmd, a.commands);
        EXPECT_EQ(w.SList->SelectOriginalCommand, a.text);
        EXPECT_FALSE(w.UseBB->Enabled());
        EXPECT_EQ(w.SelectedCommandsEF->Text(), a.text) << "the field keeps the text as typed";
        EXPECT_EQ(w.clb->ListCount(), 0);
        // The job takes the edited commands but still carries the titles of the chosen type and
        // item. Applying an empty text gives a job without commands, not a refusal.
        auto job = w.NewConvertSetting("/in/clip.mov", "");
        ASSERT_TRUE(job);
        EXPECT_EQ(job->Command, a.commands);
        EXPECT_EQ(job->InfoTitle, "Type A");
        EXPECT_EQ(job->ItemTitle, "項目A1");
        EXPECT_EQ(job->InfoDescription, "説明A");
    }
}

TEST_F(AppPresetMenusTest, TheRunningJobsCommandListIsLeftAlone) {
    cWin &w = *win_;
    // Puts the window into its running state by hand, with a job set but no engine started.
    w.tccs = std::make_shared<CConvSetting>((root() / "running.mov").string(), "");
    w.StartFinishConvertController(true);
    fillCommandList();
    w.SList->ChooseRow(1);
    w.SelectedCommandsEF->SetText("k=z");
    w.UseBB->Push();
    w.SetSettingMenu("Type B", "項目B1");
    // Fills the menus again and so returns to the first type and item. That is why the commands
    // below are those of A1 although Type B was chosen just before.
    w.tclb->SetTransData();
    EXPECT_EQ(w.clb->ListCount(), 1);
    EXPECT_EQ(w.SList->CnvCmd, (Strings{"a0 -i x", "a1 -metadata title=t", "a2"}))
        << "the choices still work";

    // Ends the running state. The same choice that spared the list above must now empty it.
    w.StartFinishConvertController(false);
    w.tccs.reset();
    w.SList->ChooseRow(1);
    EXPECT_EQ(w.clb->ListCount(), 0);
}

TEST_F(AppPresetMenusTest, SelectingByTitlesChoosesTheTypeAtOnceAndTheItemByTimer) {
    cWin &w = *win_;
    struct Case {
        const char *what;
        std::string type, item;
        int typeRow;
        bool armed;
        int itemRowAfterTimer;
        Strings commandsAfter;
    };
    // An unknown type changes nothing and leaves the timer off. A known type is chosen at once,
    // which puts the item menu on row 0. The timer then moves to the named item, or stays on row 0
    // if there is none: "missing" ends with Type B's first item and its command b0.
    const std::vector<Case> cases = {
        {"unknown type", "Type Z", "項目B1", 0, false, 0, {"a0 -i x", "a1 -metadata title=t", "a2"}},
        {"type and item, letter case ignored", "TYPE a", "item a2", 0, true, 1, {}},
        {"known type, unknown item", "Type B", "missing", 1, true, 0, {"b0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the first type with the timer off, as the previous case may have
        // left another type chosen.
        w.tclb->ChooseRow(0);
        w.ItemSettingTimer->SetMode(fw::Timer::ModeOff);
        w.SetSettingMenu(c.type, c.item);
        EXPECT_EQ(w.tclb->ListIndex(), c.typeRow);
        EXPECT_EQ(w.SList->ListIndex(), 0);
        EXPECT_EQ(w.ItemSettingTimer->Mode(), c.armed ? fw::Timer::ModeSingle : fw::Timer::ModeOff);
        // Runs the timer's action directly, so the test doesn't wait for real time to pass.
        if (c.armed)
            w.ItemSettingTimer->Fire();
        EXPECT_EQ(w.SList->ListIndex(), c.itemRowAfterTimer);
        EXPECT_EQ(w.SList->CnvCmd, c.commandsAfter);
    }
}

TEST_F(AppPresetMenusTest, AnOverlongCommandLineIsRefusedBeforeItIsShown) {
    cWin &w = *win_;
    const fs::path folder = root() / "long";
    // 10u << 20 is 10,485,760 bytes, far above the 131,072 named in the message. Only the second
    // command is too long, yet the whole item is refused, including the short first one.
    writePreset(
        folder / "Transcoding_1.ini", "Long", "d",
        {{"x", {"Command0=short", "Command1=" + std::string(10u << 20, 'x')}}, {"y", {"Command0=fine"}}});
    MClipmori::cds = std::make_shared<CDefaultSetting>(fw::FolderItem::FromPath(folder.string()));
    // The menus are filled from the store, so after replacing it they have to be filled again.
    w.tclb->SetTransData();
    EXPECT_TRUE(w.SList->CnvCmd.empty()) << "no job may take the item's commands";
    EXPECT_EQ(w.SelectedCommandsEF->Text(),
              "Command1の行が長すぎるため、この設定は使えません（131072バイトまで）");
    EXPECT_FALSE(w.UseBB->Enabled());
    // The refusal belongs to the one item; its neighbour in the same preset still works.
    w.SList->ChooseRow(1);
    EXPECT_EQ(w.SList->CnvCmd, (Strings{"fine"}));
}

TEST_F(AppPresetMenusTest, TypesSharingATitleSelectTheLastAndAnEmptyStoreChoosesNothing) {
    cWin &w = *win_;
    const fs::path twins = root() / "twins";
    writePreset(twins / "Transcoding_1.ini", "Same", "one", {{"x", {"Command0=one"}}});
    writePreset(twins / "Transcoding_2.ini", "Same", "two", {{"x", {"Command0=two"}}});
    MClipmori::cds = std::make_shared<CDefaultSetting>(fw::FolderItem::FromPath(twins.string()));
    w.tclb->SetTransData();
    // Both types match "same" when letter case is ignored, and the later row wins. The item needs
    // no timer here, since "x" is the first item and is chosen along with the type.
    w.SetSettingMenu("same", "x");
    EXPECT_EQ(w.tclb->ListIndex(), 1);
    EXPECT_EQ(w.SList->CnvCmd, (Strings{"two"}));

    fs::create_directories(root() / "empty");
    MClipmori::cds = std::make_shared<CDefaultSetting>(fw::FolderItem::FromPath((root() / "empty").string()));
    // With nothing in the store, what the earlier choice left must be cleared as well; otherwise a
    // new job would run the commands of a preset that is gone.
    w.tclb->SetTransData();
    EXPECT_EQ(w.tclb->ListCount(), 0);
    EXPECT_EQ(w.SList->ListCount(), 0);
    EXPECT_EQ(w.TransDesc->Text(), "");
    EXPECT_TRUE(w.SList->CnvCmd.empty()) << "no job may take another preset's commands";
    EXPECT_EQ(w.SelectedCommandsEF->Text(), "");
    // No type is chosen, so no job is made at all. This differs from an applied empty text, which
    // still gives a job.
    EXPECT_FALSE(w.NewConvertSetting("/in/clip.mov", ""));
    w.SaveBB->Push();
    EXPECT_EQ(fw::BeepCount(), 1);
}

} // namespace
} // namespace apptest
