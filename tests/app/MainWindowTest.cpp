// The main window as built: its controls in creation order with their texts
// and states, the lists, the timers, the two layouts and the triangle.
#include "tests/support/AppTestSupport.h"

#include "app/ExtEditFieldClass.h"
#include "app/TransMenus.h"
#include "settings/PreferClass.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QtTest/QTest>

#include <set>

namespace apptest {
namespace {

// What a control shows, compactly: captions and texts, values in brackets.
std::string shown(const fw::Control &c) {
    // Each cast gives null unless the control is of that type, so the first match decides and a
    // more derived type would have to be tested before its base. BevelButton is not named here,
    // yet the table below expects its captions, so it has to match through one of these casts.
    if (auto *t = dynamic_cast<const fw::StaticText *>(&c))
        return t->Text();
    if (auto *g = dynamic_cast<const fw::GroupBox *>(&c))
        return g->Caption();
    if (auto *b = dynamic_cast<const fw::PushButton *>(&c))
        return b->Caption();
    if (auto *x = dynamic_cast<const fw::CheckBox *>(&c))
        return x->Caption() + (x->Value() ? " [x]" : " [ ]");
    if (auto *r = dynamic_cast<const fw::RadioButton *>(&c))
        return r->Caption() + (r->Value() ? " (o)" : " ( )");
    if (auto *e = dynamic_cast<const fw::EditField *>(&c))
        return e->Text();
    if (auto *p = dynamic_cast<const fw::PopupMenu *>(&c)) {
        // The chosen index comes first, -1 when nothing is chosen, then each item after a bar. An
        // item with empty text therefore leaves two bars in a row.
        std::string s = "#" + std::to_string(p->ListIndex());
        for (int i = 0; i < p->ListCount(); ++i)
            s += "|" + p->List(i);
        return s;
    }
    if (auto *l = dynamic_cast<const fw::Listbox *>(&c)) {
        std::string s;
        // Bars stand only between headings, so a last column without a heading shows as a trailing
        // bar: ConvFileList has seven named columns and an eighth with none.
        for (int i = 0; i < l->ColumnCount(); ++i)
            s += (i ? "|" : "") + l->Heading(i);
        return s;
    }
    if (auto *t = dynamic_cast<const fw::TimerControl *>(&c))
        return "mode " + std::to_string(t->Mode()) + " every " + std::to_string(t->Period());
    if (auto *p = dynamic_cast<const fw::ProgressBar *>(&c))
        return std::to_string(p->Value()) + "/" + std::to_string(p->Maximum());
    if (auto *d = dynamic_cast<const fw::DisclosureTriangle *>(&c))
        return d->Value() ? "open" : "closed";
    // Reached by kinds without text to show, such as the Separator row, which expects an empty
    // string.
    return "";
}

// One expected control. The text is compared with what shown() returns, so it carries the marks
// added there, such as "[x]" for a ticked box or "#-1" for a popup without a choice.
struct ControlRow {
    const char *kind;
    const char *name;
    // -1 for a control that stands alone, otherwise its position among the controls sharing the
    // name, such as 0 to 4 for OutTypeRB.
    int index;
    const char *group; // "SetGB", "CnvGB" or "" for the window
    std::string text;
    bool enabled;
    bool visible;
};

// Defined ahead of kControls because the rows copy it while the table is being initialised, and
// objects in one source file are initialised in the order they are defined.
const std::string E = "";
// Row i is matched with ControlAt(i), so a control added in the middle of the window needs its row
// at the same place, or each row after it is compared with the wrong control. Elements of one
// array need not be neighbours: OutTypeRB 4 and StopPB 1 are created well after the others of
// their name.
const std::vector<ControlRow> kControls = {
    {"GroupBox", "SetGB", -1, "", "設定：", true, true},
    {"PopupMenu", "tclb", -1, "SetGB", "#-1", true, true},
    {"EditField", "TransDesc", -1, "SetGB", E, true, true},
    {"PopupMenu", "SList", -1, "SetGB", "#-1", true, true},
    {"StaticText", "StaticText1", -1, "SetGB", "機種:", true, true},
    {"StaticText", "StaticText2", -1, "SetGB", "出力:", true, true},
    {"GroupBox", "CnvGB", -1, "", "変換：", true, true},
    {"ProgressBar", "ConvPBar", -1, "CnvGB", "0/100", true, true},
    {"StaticText", "StatusST", -1, "CnvGB", "Idle...", true, true},
    {"RadioButton", "OutTypeRB", 0, "CnvGB", "元ファイルと同じフォルダに出力 (o)", true, true},
    {"RadioButton", "OutTypeRB", 1, "CnvGB", "出力先を指定 ( )", true, true},
    {"RadioButton", "OutTypeRB", 2, "CnvGB", "iTunesに追加 ( )", true, true},
    {"RadioButton", "OutTypeRB", 3, "CnvGB", "iPodに追加: ( )", true, true},
    {"PopupMenu", "iPodPM", -1, "CnvGB", "#-1", true, true},
    {"PushButton", "ExpFoldSelPB", -1, "CnvGB", "参照", true, true},
    {"Listbox", "ConvFileList", -1, "CnvGB",
     "変換ファイル|タイトル|アーティスト|アルバム|ジャンル|年|ビデオ|", true, true},
    {"EditField", "OutFolderEF", -1, "CnvGB", E, true, true},
    {"StaticText", "InputFileNameEF", -1, "CnvGB", "変換中:", false, true},
    {"BevelButton", "FileUpBB", -1, "CnvGB", "↑", false, true},
    {"BevelButton", "FileDwnBB", -1, "CnvGB", "↓", false, true},
    {"BevelButton", "FileSelBB", -1, "CnvGB", "ファイル選択", true, true},
    {"BevelButton", "FileDelBB", -1, "CnvGB", "削除", false, true},
    {"PushButton", "StopPB", 0, "CnvGB", "スキップ", false, true},
    {"Separator", "Separator2", -1, "CnvGB", E, true, true},
    {"CheckBox", "ShowOutFileCB", -1, "CnvGB", "変換後Finderで表示 [x]", true, true},
    {"CheckBox", "AutoCB", -1, "CnvGB", "自動 [ ]", true, true},
    {"PushButton", "StartBB", -1, "CnvGB", "スタート", false, true},
    {"EditField", "iPodEF", -1, "CnvGB", "Quorin iPod", true, true},
    {"PopupMenu", "OutputPresetMenu", -1, "CnvGB", "#-1", true, true},
    {"StaticText", "LeftTimeST", -1, "CnvGB", "(0%済み)", true, true},
    {"PushButton", "StopPB", 1, "CnvGB", "中止", false, true},
    {"StaticText", "RemeinEF", -1, "CnvGB", "残り：０", true, false},
    {"BevelButton", "FileUpdateSetBB", -1, "CnvGB", "☆", false, true},
    {"RadioButton", "OutTypeRB", 4, "CnvGB", "MTPデバイスに転送 ( )", true, true},
    {"Listbox", "clb", -1, "", "変換中コマンド|", true, true},
    {"EditField", "cmdEf", -1, "", E, true, true},
    {"EditField", "LogEf", -1, "", E, true, true},
    {"Timer", "ffmpegTimer", -1, "", "mode 0 every 500", true, true},
    {"EditField", "SelectedCommandsEF", -1, "", E, true, true},
    {"Timer", "ConvFileTimer", -1, "", "mode 0 every 500", true, true},
    {"PushButton", "ExpFileSelPB", -1, "", "ファイル", true, true},
    {"Timer", "ItemSettingTimer", -1, "", "mode 0 every 500", true, true},
    {"StaticText", "StaticText4", -1, "", "コマンド:", true, true},
    {"DisclosureTriangle", "DisclosureTriangle1", -1, "", "open", true, true},
    {"BevelButton", "SaveBB", -1, "", "設定編集", true, true},
    {"BevelButton", "UseBB", -1, "", "書換えを利用", false, true},
    {"PopupMenu", "PopupMenu1", -1, "",
     "#-1|ffmpeg 使い方のページ|Transcoding.iniカスタマイズのページ|設定を調べる", true, true},
    {"Timer", "CmdTimer", -1, "", "mode 0 every 500", true, true},
    {"Timer", "ProgInfoTimer", -1, "", "mode 0 every 1000", true, true},
    {"BevelButton", "UseBB1", -1, "", "簡単設定", true, true},
};

// Built on AppTest, so no window is ready at the start. Each test makes its own, either a bare
// cWin to see the layout or one opened through App to see what opening changes.
class AppMainWindowTest : public AppTest {};

TEST_F(AppMainWindowTest, ControlsAreCreatedInOrderWithTheirTextsAndStates) {
    cWin win; // built, not yet opened: the texts and states of the layout
    EXPECT_EQ(win.Title(), "Vidmori（Vidmori）");
    EXPECT_EQ(win.Width(), 700);
    EXPECT_EQ(win.Height(), 600);
    EXPECT_FALSE(win.Resizable());
    EXPECT_FALSE(win.Visible());
    // Compares pointers: the window has to use the shared bar itself, not an equal copy.
    EXPECT_EQ(win.MenuBar(), MenuBar1::Shared().get());
    // Fatal on a mismatch, since the loop runs to the window's count and uses it to index the
    // table; an extra control would read past the last row.
    ASSERT_EQ(win.ControlCount(), static_cast<int>(kControls.size()));
    for (int i = 0; i < win.ControlCount(); ++i) {
        const ControlRow &want = kControls[static_cast<std::size_t>(i)];
        const fw::Control &c = win.ControlAt(i);
        SCOPED_TRACE(std::to_string(i) + " " + want.name);
        EXPECT_EQ(c.Kind(), want.kind);
        EXPECT_EQ(c.Name(), want.name);
        EXPECT_EQ(c.Index(), want.index);
        // A control lying directly in the window has no parent, which is turned into the empty
        // group name used in the table.
        EXPECT_EQ(c.Parent() ? c.Parent()->Name() : std::string(), want.group);
        EXPECT_EQ(shown(c), want.text);
        EXPECT_EQ(c.Enabled(), want.enabled);
        EXPECT_EQ(c.Visible(), want.visible);
        // The lookup must return the very same object. A wrong index on one of the repeated names
        // would still find a control, but a different one.
        EXPECT_EQ(win.Find(want.name, want.index), &c) << "reached by name and index";
    }
    EXPECT_EQ(win.Elements("OutTypeRB").size(), 5u);
    EXPECT_EQ(win.Elements("StopPB").size(), 2u);
}

TEST_F(AppMainWindowTest, ListsFieldsAndStylesAreSetUpAsLaidOut) {
    cWin win;
    const fw::Listbox &list = *win.ConvFileList;
    ASSERT_EQ(list.ColumnCount(), 8);
    // The eighth column has width 0: it takes up no room on screen but still counts as a column,
    // and its heading is empty in the table above.
    const int widths[] = {90, 80, 80, 80, 80, 80, 100, 0};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(list.ColumnWidth(c), widths[c]) << "column " << c;
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_TRUE(list.HasHeading());
    EXPECT_FALSE(list.MultipleSelection());
    EXPECT_TRUE(list.ColumnsResizable());
    EXPECT_TRUE(list.Bold());

    EXPECT_EQ(win.clb->ColumnCount(), 2);
    // Same arrangement as in ConvFileList: the second column exists but has no width.
    EXPECT_EQ(win.clb->ColumnWidth(1), 0);
    EXPECT_FALSE(win.clb->ColumnsResizable());
    EXPECT_EQ(win.clb->Width(), 300);
    EXPECT_EQ(win.clb->Height(), 18);

    struct Field {
        fw::EditField *field;
        bool multiLine;
        bool readOnly;
        // True for a field of class ExtEditFieldClass, which must then also have its own handler
        // for EditSelectAll.
        bool ownSelectAll;
    };
    // In these rows the fields the user can type into are the ones with their own Select All, and
    // the read-only ones are plain edit fields without that handler.
    for (const Field &f : std::vector<Field>{{win.TransDesc, true, true, false},
                                             {win.cmdEf, true, true, false},
                                             {win.LogEf, true, true, false},
                                             {win.SelectedCommandsEF, true, false, true},
                                             {win.OutFolderEF, false, false, true},
                                             {win.iPodEF, false, false, true}}) {
        SCOPED_TRACE(f.field->Name());
        EXPECT_EQ(f.field->MultiLine(), f.multiLine);
        EXPECT_EQ(f.field->ReadOnly(), f.readOnly);
        EXPECT_FALSE(f.field->AcceptTabs());
        EXPECT_EQ(dynamic_cast<ExtEditFieldClass *>(f.field) != nullptr, f.ownSelectAll);
        EXPECT_EQ(f.field->HasMenuHandler("EditSelectAll"), f.ownSelectAll);
    }

    for (int i = 0; i < win.ControlCount(); ++i) {
        const fw::Control &c = win.ControlAt(i);
        // Timers are in the window's control list too but show no text, so size and weight mean
        // nothing for them.
        if (c.Kind() == "Timer")
            continue;
        // 10 is the common size; only the names picked out below differ, two status texts at 9 and
        // three controls at 12.
        double size = 10;
        if (c.Name() == "StatusST" || c.Name() == "RemeinEF")
            size = 9;
        if (c.Name() == "InputFileNameEF" || c.Name() == "FileUpBB" || c.Name() == "FileDwnBB")
            size = 12;
        EXPECT_EQ(c.TextSize(), size) << c.Name();
        // Weight does not follow size: both group boxes are bold at 10, while StatusST at 9 is not
        // bold.
        const bool bold = c.Name() == "SetGB" || c.Name() == "CnvGB" || c.Name() == "ConvFileList" ||
                          c.Name() == "InputFileNameEF" || c.Name() == "FileUpBB" ||
                          c.Name() == "FileDwnBB" || c.Name() == "LeftTimeST";
        EXPECT_EQ(c.Bold(), bold) << c.Name();
    }

    // The right-hand column lies right of both groups' narrow width, the
    // file-name button never on screen.
    for (const char *name : {"clb", "cmdEf", "LogEf", "SelectedCommandsEF", "StaticText4", "SaveBB", "UseBB",
                             "PopupMenu1", "UseBB1"})
        EXPECT_GE(win.Find(name)->Left(), 380) << name;
    // The button's bottom edge is above the window's top edge, so no part of it shows even though
    // it counts as visible in the table.
    EXPECT_LT(win.ExpFileSelPB->Top() + win.ExpFileSelPB->Height(), 0);
    // 361 is less than the narrow window's width of 375, so the triangle stays within reach in
    // both layouts and can bring the wide one back.
    EXPECT_EQ(win.DisclosureTriangle1->Left(), 361);
    EXPECT_EQ(win.DisclosureTriangle1->Top(), 2);
    EXPECT_EQ(win.PopupMenu1->Width(), 20);
    EXPECT_EQ(win.iPodPM->Width(), 20);
    EXPECT_EQ(win.OutputPresetMenu->Width(), 20);

    EXPECT_EQ(win.DisclosureTriangle1->HelpTag(), "情報を表示");
    const std::string tag = win.SelectedCommandsEF->HelpTag();
    // The tag's lines end in a carriage return, not a newline. As the text also ends with one, 24
    // returns mean 24 complete lines.
    EXPECT_EQ(std::count(tag.begin(), tag.end(), '\r'), 24);
    EXPECT_TRUE(tag.starts_with("------------------------------\rオーディオオプション\r"));
    EXPECT_TRUE(tag.ends_with("ボリューム調整 (256=通常)\r------------------------------\r"));

    // Checks size and content at once: nine entries, each an empty string.
    EXPECT_EQ(win.RandomNumber, std::vector<std::string>(9));
    EXPECT_TRUE(win.mFile.empty());
    EXPECT_FALSE(win.tccs);
    EXPECT_FALSE(win.IsProgWin);
}

TEST_F(AppMainWindowTest, OpeningEmptiesTheCaptionsAndRestoresTheRememberedChoices) {
    writePackage();
    App app;
    ASSERT_TRUE(app.Event_Open());
    // The preferences are changed after Event_Open and before Event_NewDocument, because the
    // window takes them over while it opens; set any later, they would not show in the controls
    // checked below.
    Globals::gPref->iPodName = "My iPod";
    Globals::gPref->OutSelFile = "/srv/out";
    Globals::gPref->OutType = 1;
    Globals::gPref->AutoStart = false;
    Globals::gPref->ShowOutFile = false;
    Globals::gPref->PresetFolder = {"<%Volume%>/PSP/MUSIC"};
    app.Event_NewDocument();
    cWin &win = *Globals::MainWin;
    // The layout itself starts with "Idle..." here and a percentage in LeftTimeST, so both being
    // empty shows that opening cleared them.
    EXPECT_EQ(win.StatusST->Text(), "");
    EXPECT_EQ(win.LeftTimeST->Text(), "");
    EXPECT_EQ(win.iPodEF->Text(), "My iPod");
    EXPECT_EQ(win.OutFolderEF->Text(), "/srv/out");
    // OutType is the index of the chosen radio button: 1 selects the second, and button 0, chosen
    // in the bare layout, has to give way.
    EXPECT_TRUE(win.OutTypeRB[1]->Value());
    EXPECT_FALSE(win.OutTypeRB[0]->Value());
    EXPECT_FALSE(win.AutoCB->Value());
    EXPECT_FALSE(win.ShowOutFileCB->Value());
    // Nothing is chosen, the remembered folder comes first, and the doubled bar is an entry with
    // empty text standing before the save command.
    EXPECT_EQ(shown(*win.OutputPresetMenu), "#-1|<%Volume%>/PSP/MUSIC||保存");
    EXPECT_EQ(shown(*win.iPodPM), "#-1|iPodを探す");
    EXPECT_FALSE(win.OutTypeRB[3]->Enabled()) << "no iPod found";
}

TEST_F(AppMainWindowTest, TriangleSwitchesBetweenNarrowAndWideLayouts) {
    writePackage();
    struct Case {
        bool remembered; // WinDisc in the preferences
        int width;
        int groupWidth;
    };
    // The remembered flag stands for the narrow layout: true opens the window at 375 with groups
    // of 360, false at 700 with groups of 690.
    for (const Case &c : std::vector<Case>{{true, 375, 360}, {false, 700, 690}}) {
        SCOPED_TRACE(c.remembered ? "narrow" : "wide");
        // Each pass builds a new App within the same test, so the globals left by the pass before
        // are reset first; otherwise its state could carry over into this one.
        Globals::Reset();
        App app;
        ASSERT_TRUE(app.Event_Open());
        Globals::gPref->WinDisc = c.remembered;
        app.Event_NewDocument();
        cWin &win = *Globals::MainWin;
        EXPECT_EQ(win.Width(), c.width);
        EXPECT_EQ(win.SetGB->Width(), c.groupWidth);
        EXPECT_EQ(win.CnvGB->Width(), c.groupWidth);
        // Only the width changes between the layouts; the height is 600 in both.
        EXPECT_EQ(win.Height(), 600);

        // A click on the triangle switches to the other layout, a second back.
        QTest::mouseClick(win.DisclosureTriangle1->Widget(), Qt::LeftButton);
        // The triangle's value goes with the narrow layout, not the wide one. Starting narrow, one
        // click leaves it false and the window 700 wide; starting wide, it becomes true at 375.
        EXPECT_EQ(win.DisclosureTriangle1->Value(), !c.remembered);
        EXPECT_EQ(win.Width(), c.remembered ? 700 : 375);
        EXPECT_EQ(win.CnvGB->Width(), c.remembered ? 690 : 360);
        // The second click has to restore exactly the starting sizes, so switching back and forth
        // adds up no error.
        QTest::mouseClick(win.DisclosureTriangle1->Widget(), Qt::LeftButton);
        EXPECT_EQ(win.Width(), c.width);
        EXPECT_EQ(win.SetGB->Width(), c.groupWidth);
    }
}

TEST_F(AppMainWindowTest, TabReachesOnlyTheControlsInsideTheWindow) {
    writePackage();
    for (const bool narrow : {true, false}) {
        SCOPED_TRACE(narrow ? "narrow" : "wide");
        Globals::Reset();
        App app;
        ASSERT_TRUE(app.Event_Open());
        Globals::gPref->WinDisc = narrow;
        app.Event_NewDocument();
        cWin &win = *Globals::MainWin;
        win.Widget()->activateWindow();
        // Keyboard focus belongs to the active window. Without waiting for it there might be no
        // focus widget to send the first Tab to.
        ASSERT_TRUE(QTest::qWaitForWindowActive(win.Widget()));
        // Gives the walk a known starting point in the left column, which is on screen in both
        // layouts.
        win.tclb->SetFocus();
        std::set<std::string> reached;
        // The table above has 50 rows, timers and plain texts among them, so 80 presses are enough
        // to go round the tab order and start again.
        for (int i = 0; i < 80; ++i) {
            // Sent to whichever widget has the focus at that moment, so each press carries on from
            // where the last one landed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const fw::Control *c = win.Focus();
            ASSERT_TRUE(c) << "after " << i + 1 << " tabs";
            reached.insert(c->Name());
            // Asks for an overlap with the window, so a control partly cut off still passes. With
            // a width of 375, one whose left edge is at 380 fails.
            EXPECT_TRUE(c->Left() < win.Width() && c->Left() + c->Width() > 0 && c->Top() < win.Height() &&
                        c->Top() + c->Height() > 0)
                << c->Name() << " lies outside the window";
        }
        // Guards against a walk that stays on a few controls, which would pass the check above
        // without having visited much.
        EXPECT_TRUE(reached.count("OutFolderEF") && reached.count("ConvFileList")) << "the left column";
        // A set counts a name once however often it was reached, so the sum is 2 when both fields
        // were visited and 0 when neither was.
        EXPECT_EQ(reached.count("LogEf") + reached.count("SelectedCommandsEF"), narrow ? 0u : 2u)
            << "the right column";
        EXPECT_EQ(reached.count("ExpFileSelPB"), 0u) << "above the top edge";
    }
}

TEST_F(AppMainWindowTest, GroupFramesRunAboveTheControlsTheyHold) {
    writePackage();
    // The font a Japanese desktop gives the program (its captions are taller than the Latin one's).
    const QFont latin = QApplication::font();
    // Set before the window is built, so that its layout is made with the taller captions.
    QApplication::setFont(QFont("Noto Sans CJK JP", latin.pointSize()));
    App app;
    ASSERT_TRUE(app.Event_Open());
    app.Event_NewDocument();
    cWin &win = *Globals::MainWin;
    // The font belongs to the whole application, so it is put back before the measuring, where a
    // fatal check could leave the test early.
    QApplication::setFont(latin);
    for (const fw::GroupBox *group : {win.SetGB, win.CnvGB}) {
        // The frame's top line, where the group's picture first changes in a column the caption leaves alone.
        const QImage image = group->Widget()->grab().toImage();
        const int x = image.width() - 12;
        int line = 0;
        // Moves down until a pixel differs from the one in the top row. If rows 0 to 6 match and
        // row 7 does not, line is 7; a picture with no change runs to its height and fails the
        // assertion below.
        while (line < image.height() && image.pixel(x, line) == image.pixel(x, 0))
            ++line;
        ASSERT_LT(line, image.height()) << group->Name();
        // Line is measured within the group's picture while Top() of group and control share one
        // origin, so the group's own Top() is added. With a group at 10 and a line at 7, its
        // controls must start below 17.
        for (const fw::Control *c : win.ControlsInside(group))
            EXPECT_GT(c->Top(), group->Top() + line)
                << c->Describe() << ": the frame of " << group->Name() << " runs through it";
    }
}

TEST_F(AppMainWindowTest, EachOpenedWindowTakesTheNextId) {
    writePackage();
    App app;
    ASSERT_TRUE(app.Event_Open());
    auto first = fw::NewWindow<cWin>();
    auto second = fw::NewWindow<cWin>();
    // Closing must not give the id back: the next window gets 3 although 1 is no longer in use.
    // The closed window is still held here, so its id can be read afterwards.
    first->Close();
    auto third = fw::NewWindow<cWin>();
    EXPECT_EQ(first->mWinID, 1);
    EXPECT_EQ(second->mWinID, 2);
    EXPECT_EQ(third->mWinID, 3);
    // The counter holds the last id given out, not the number of open windows, which is two by
    // now.
    EXPECT_EQ(Globals::gCounter, 3);
}

} // namespace
} // namespace apptest
