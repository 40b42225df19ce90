// Control semantics the program relies on: events raised by code and by the
// user the framework's way, texts kept as written, controls found by name.
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/PopupMenu.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "platform/framework/ui/Window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <vector>

namespace {

using fw::testing::UiTest;

// Drives the framework's controls and compares them with the Qt widgets behind them. A test adds
// controls by name to the window made in SetUp, hooks callbacks that record into local variables
// where events matter, and then acts in one of two ways: through the control's own setters, as
// program code would, or by sending mouse and key events to Widget(), as a user would. Tests that
// send clicks or keys call show() first, because the window has to be on screen for them. Results
// are read from the control and often from the Qt widget too, so that a disagreement between the
// two shows up.
class ControlsTest : public UiTest {
protected:
    // The base SetUp runs before the window is built. The size 400 by 300 matters beyond this
    // method: the lock test at the end computes its expected numbers from it.
    void SetUp() override {
        UiTest::SetUp();
        win = std::make_unique<fw::Window>();
        win->SetTitle("test");
        win->SetBounds(10, 10, 400, 300);
    }
    // Showing a window is asynchronous, so this waits for the exposure before a test sends input
    // or relies on laid out geometry. ASSERT_TRUE only works in a function returning void, and on
    // a timeout it leaves this helper with the test marked as failed.
    void show() {
        win->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win->Widget()));
    }
    // Lives until the fixture object is destroyed, which is after the test body and TearDown. The
    // references that Add returns are valid only as long as this window is.
    std::unique_ptr<fw::Window> win;
};

// The event follows a change of value, not a call: setting true, true, false gives two actions,
// and the click that turns the box on again makes three.
TEST_F(ControlsTest, CheckBoxActionRunsOnEveryChangeByCodeOrUser) {
    auto &cb = win->Add<fw::CheckBox>("AutoCB");
    int actions = 0;
    cb.OnAction = [&] { ++actions; };
    show();

    cb.SetValue(true);
    EXPECT_EQ(actions, 1);
    cb.SetValue(true); // no change, no event
    EXPECT_EQ(actions, 1);
    cb.SetValue(false);
    EXPECT_EQ(actions, 2);

    auto *box = static_cast<QCheckBox *>(cb.Widget());
    // The click lands 4 pixels from the left edge at half height, on the indicator. The middle of
    // a wide check box with a short caption can lie outside the area that reacts.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    EXPECT_TRUE(cb.Value());
    EXPECT_EQ(actions, 3);
}

TEST_F(ControlsTest, PopupMenuChangeOnlyFromSelectionNeverFromRows) {
    auto &pm = win->Add<fw::PopupMenu>("tclb");
    std::vector<int> changes;
    // Reading ListIndex inside the callback also proves that the new index is already in place
    // when the event is raised.
    pm.OnChange = [&] { changes.push_back(pm.ListIndex()); };
    show();

    // The steps run on one menu and build on each other. changesSoFar is cumulative: a step that
    // must raise no event repeats the list of the step before it.
    struct Step {
        const char *what;
        std::function<void()> act;
        int index;
        std::vector<int> changesSoFar;
    };
    // After the first two steps the rows are a, b, c, a separator and 保存, at 0 to 4. Choosing 2
    // selects c; inserting z at 0 pushes c to 3 and removing z brings it back to 2, both silently
    // because the chosen row is still the same. Removing c itself leaves -1, again without an
    // event.
    const std::vector<Step> steps = {
        {"first AddRow selects nothing", [&] { pm.AddRow("a"); }, -1, {}},
        {"more rows and a separator",
         [&] {
             pm.AddRows({"b", "c"}), pm.AddSeparator(), pm.AddRow("保存");
         },
         -1,
         {}},
        {"ListIndex from code", [&] { pm.SetListIndex(2); }, 2, {2}},
        {"same ListIndex again", [&] { pm.SetListIndex(2); }, 2, {2}},
        {"insert above the selection", [&] { pm.InsertRow(0, "z"); }, 3, {2}},
        {"remove a row above it", [&] { pm.RemoveRow(0); }, 2, {2}},
        {"remove the selected row", [&] { pm.RemoveRow(2); }, -1, {2}},
        {"back to none from code", [&] { pm.SetListIndex(1), pm.SetListIndex(-1); }, -1, {2, 1, -1}},
        {"delete all rows", [&] { pm.SetListIndex(0), pm.DeleteAllRows(); }, -1, {2, 1, -1, 0}},
    };
    for (const auto &s : steps) {
        s.act();
        EXPECT_EQ(pm.ListIndex(), s.index) << s.what;
        EXPECT_EQ(changes, s.changesSoFar) << s.what;
        // A plain QComboBox selects its first row by itself when a row is added to an empty list.
        // Checking the widget's own index catches that, as the first step expects -1 on both
        // sides.
        EXPECT_EQ(static_cast<QComboBox *>(pm.Widget())->currentIndex(), s.index) << s.what;
    }
    EXPECT_THROW(pm.SetListIndex(0), fw::OutOfBoundsException); // empty menu
}

TEST_F(ControlsTest, APopupMenuShortensAChoiceWiderThanItself) {
    auto &pm = win->Add<fw::PopupMenu>("SList");
    // The width is fixed so that the short row fits and the long title does not; the test depends
    // on that difference.
    pm.SetBounds(10, 10, 292, 24);
    const std::string longTitle = "320x240 (H.264 Baseline 600kbps/AAC 128kbps) QuickTime書き出し";
    pm.AddRows({"AAC 128kbps", longTitle});
    show();
    pm.SetListIndex(0);
    EXPECT_EQ(pm.ShownText(), "AAC 128kbps") << "a text that fits is shown whole";
    pm.SetListIndex(1);
    const std::string shown = pm.ShownText();
    EXPECT_NE(shown, longTitle);
    EXPECT_NE(shown.find("…"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(0, 8), "320x240 ") << "its start and its end stay: " << shown;
    // The count is in bytes of UTF-8: 9 for QuickTime and 4 times 3 for 書き出し make 21. The cut
    // therefore has to fall in the middle of the title, keeping both ends.
    EXPECT_EQ(shown.substr(shown.size() - 21), "QuickTime書き出し");
    // Shortening affects only what is drawn. Text() still gives the whole title, so code comparing
    // row texts is not disturbed by the menu's width.
    EXPECT_EQ(pm.Text(), longTitle);
}

TEST_F(ControlsTest, PopupMenuUserChoiceRaisesChangeAndSkipsSeparators) {
    auto &pm = win->Add<fw::PopupMenu>("OutputPresetMenu");
    pm.AddRows({"/a", "/b"});
    pm.AddSeparator();
    pm.AddRow("保存");
    std::vector<int> changes;
    pm.OnChange = [&] { changes.push_back(pm.ListIndex()); };
    show();
    // A separator takes up a row number like any other row: two paths, the separator at 2 and 保存
    // at 3 make four.
    EXPECT_EQ(pm.ListCount(), 4);
    EXPECT_TRUE(pm.IsSeparator(2));

    auto *box = static_cast<QComboBox *>(pm.Widget());
    box->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(box, Qt::Key_Down); // the user steps through the rows
    // Starting from no selection, three presses of Down give 0, 1 and then 3, since the separator
    // at 2 is stepped over without an event of its own.
    EXPECT_EQ(changes, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(pm.Text(), "保存");
    pm.SetEnabled(false);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(ControlsTest, EditFieldKeepsLineEndsAsWritten) {
    auto &multi = win->Add<fw::EditField>("LogEf", true);
    auto &single = win->Add<fw::EditField>("OutFolderEF");
    int changes = 0;
    multi.OnTextChange = [&] { ++changes; };
    show();

    // The list covers CR, LF, CRLF, a mix of the three, the empty text and non-ASCII text. A
    // QPlainTextEdit hands its text back with LF only, so the original line ends cannot be read
    // back from the widget alone.
    const std::vector<std::string> texts = {"a\rb\r", "a\nb\n",  "a\r\nb\r\n", "mixed\r\nend\rx\n",
                                            "",       "日本語\r"};
    for (const auto &t : texts) {
        multi.SetText(t);
        EXPECT_EQ(multi.Text(), t);
        single.SetText(t);
        EXPECT_EQ(single.Text(), t);
    }
    // One event per SetText on the multiline field, six in all, the empty text included. This
    // differs from the check box, where setting the same value is silent.
    EXPECT_EQ(changes, static_cast<int>(texts.size()));
    multi.SetText(texts.back()); // the same text again still raises TextChange
    EXPECT_EQ(changes, static_cast<int>(texts.size()) + 1);

    multi.SetText("line1\rline2");
    // AppendText adds no line break of its own; the leading CR in the argument is what starts the
    // third line.
    multi.AppendText("\rline3\r");
    EXPECT_EQ(multi.Text(), "line1\rline2\rline3\r");
    EXPECT_EQ(static_cast<QPlainTextEdit *>(multi.Widget())->toPlainText(), "line1\nline2\nline3\n");
}

TEST_F(ControlsTest, UserEditsUseTheLineEndOfTheTextSetByCode) {
    // The text set by code decides which line end a typed Return becomes. A text without a line
    // end, as in the last case, falls back to LF.
    struct Case {
        std::string set;
        std::string afterTyping;
    };
    const std::vector<Case> cases = {
        {"one\rtwo", "one\rtwo\rX"},
        {"one\r\ntwo", "one\r\ntwo\r\nX"},
        {"one\ntwo", "one\ntwo\nX"},
        {"one", "one\nX"},
    };
    auto &ef = win->Add<fw::EditField>("SelectedCommandsEF", true);
    int userChanges = 0;
    ef.OnTextChange = [&] { ++userChanges; };
    show();
    auto *area = static_cast<QPlainTextEdit *>(ef.Widget());
    for (const auto &c : cases) {
        ef.SetText(c.set);
        // SetText has just raised the event itself, so the counter starts again here and counts
        // only the typing: Return and X give 2.
        userChanges = 0;
        area->setFocus();
        area->moveCursor(QTextCursor::End);
        QTest::keyClick(area, Qt::Key_Return);
        QTest::keyClicks(area, "X");
        EXPECT_EQ(ef.Text(), c.afterTyping) << c.set;
        EXPECT_EQ(userChanges, 2) << c.set;
    }
}

TEST_F(ControlsTest, ALongTextIsShownWithoutABlockALine) {
    auto &ef = win->Add<fw::EditField>("SelectedCommandsEF", true);
    show();
    auto *area = static_cast<QPlainTextEdit *>(ef.Widget());
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "Command" + std::to_string(i) + "=x\r\n\r\n";
    ef.SetText(text);
    EXPECT_EQ(ef.Text(), text);
    // A document block per line is what makes such a text slow to set.
    EXPECT_LE(area->document()->blockCount(), 40000 / 8);
    QString shown = QString::fromStdString(text);
    // Offsets for the selection come from this LF version, because a line end counts as one
    // character there. Command17 starts at 10 * 12 + 7 * 13 = 211; in the CRLF text it would be at
    // 245.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(area->toPlainText(), shown);
    // Selections count characters as before, and an edit reads back with the text's line ends.
    ef.SetSelStart(static_cast<int>(shown.indexOf(QStringLiteral("Command17=x"))));
    ef.SetSelLength(11);
    EXPECT_EQ(ef.SelText(), "Command17=x");
    area->setFocus();
    area->moveCursor(QTextCursor::End);
    QTest::keyClicks(area, "Y");
    QTest::keyClick(area, Qt::Key_Return);
    // The text ends with a line end, so Y starts a new last line, and the Return typed after it
    // must come back as CRLF like the rest.
    EXPECT_EQ(ef.Text(), text + "Y\r\n");

    ef.SetText("a\nb\n");
    // Two lines and the empty one after the final LF make three blocks.
    EXPECT_EQ(area->document()->blockCount(), 3) << "a short text keeps a block a line";
}

TEST_F(ControlsTest, EditFieldSelectionAndScrollPosition) {
    auto &ef = win->Add<fw::EditField>("LogEf", true);
    ef.SetBounds(0, 0, 200, 60);
    ef.SetReadOnly(true);
    show();
    std::string log;
    for (int i = 0; i < 200; ++i)
        log += "line " + std::to_string(i) + "\n";
    ef.SetText(log);
    QApplication::processEvents();
    // The largest 32-bit signed number stands for "to the end": it must be limited to the real
    // range rather than rejected. The position counts lines, so with 200 lines in a field 60
    // pixels high it ends up above 150.
    ef.SetScrollPosition(2147483647);
    EXPECT_GT(ef.ScrollPosition(), 150);
    ef.SetScrollPosition(0);
    EXPECT_EQ(ef.ScrollPosition(), 0);

    ef.SetText("日本語abc");
    ef.SelectAll();
    EXPECT_EQ(ef.SelStart(), 0);
    // Selections count characters, not bytes: 日本語abc has 6 characters but 12 bytes in UTF-8. Start
    // 3 with length 2 therefore gives "ab".
    EXPECT_EQ(ef.SelLength(), 6);
    ef.SetSelStart(3);
    ef.SetSelLength(2);
    EXPECT_EQ(ef.SelText(), "ab");
}

TEST_F(ControlsTest, RadioButtonsAreExclusiveWithinTheirContainer) {
    auto &group = win->Add<fw::GroupBox>("CnvGB");
    std::vector<fw::RadioButton *> rb;
    for (int i = 0; i < 3; ++i) {
        // The addresses are kept while further elements are added, so the window must not move its
        // controls in memory as it grows.
        rb.push_back(&win->AddElement<fw::RadioButton>("OutTypeRB", i));
        rb.back()->SetParent(&group);
        rb.back()->SetBounds(10, 10 + 25 * i, 150, 20);
    }
    auto &other = win->Add<fw::RadioButton>("Elsewhere"); // another container: not exclusive with the array
    int actions = 0;
    rb[2]->OnAction = [&] { ++actions; };
    show();

    // The order matters: selecting other between the two array buttons shows that it neither
    // clears rb[0] nor is cleared by rb[2]. Only rb[2] has a callback, so one action is expected.
    rb[0]->SetValue(true);
    other.SetValue(true);
    rb[2]->SetValue(true);
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(rb[0]->Value());
    EXPECT_TRUE(rb[2]->Value());
    EXPECT_TRUE(other.Value());

    rb[2]->SetEnabled(false); // a disabled button may stay selected
    EXPECT_TRUE(rb[2]->Value());
    rb[2]->SetEnabled(true);

    auto *w1 = static_cast<QRadioButton *>(rb[1]->Widget());
    QTest::mouseClick(w1, Qt::LeftButton, {}, QPoint(4, w1->height() / 2));
    EXPECT_TRUE(rb[1]->Value());
    EXPECT_FALSE(rb[2]->Value());
    QTest::mouseClick(w1, Qt::LeftButton, {}, QPoint(4, w1->height() / 2)); // a click never deselects
    EXPECT_TRUE(rb[1]->Value());
}

TEST_F(ControlsTest, ProgressBarMaximumZeroIsIndeterminate) {
    auto &bar = win->Add<fw::ProgressBar>("ConvPBar");
    auto *q = static_cast<QProgressBar *>(bar.Widget());
    // The first pair is what code sets, the second what the QProgressBar should hold. A qtValue of
    // -1 marks a case where Qt's value is not compared.
    struct Case {
        std::int32_t maximum, value;
        int qtMax, qtValue;
    };
    // A maximum of 0 gives Qt the range 0 to 0, which it draws as a busy bar. In the last case the
    // control still reports 250 while the widget stops at 100. One bar runs through the cases in
    // order, so the third also covers the way back from indeterminate.
    const std::vector<Case> cases = {
        {100, 37, 100, 37}, {0, 37, 0, -1}, {100, 0, 100, 0}, {100, 250, 100, 100}};
    for (const auto &c : cases) {
        bar.SetMaximum(c.maximum);
        bar.SetValue(c.value);
        EXPECT_EQ(bar.Value(), c.value);
        EXPECT_EQ(bar.Indeterminate(), c.maximum == 0);
        EXPECT_EQ(q->maximum(), c.qtMax);
        if (c.qtValue >= 0) {
            EXPECT_EQ(q->value(), c.qtValue);
        }
    }
}

TEST_F(ControlsTest, DisclosureTriangleActionOnChangeByCode) {
    auto &tri = win->Add<fw::DisclosureTriangle>("DisclosureTriangle1");
    std::vector<bool> seen;
    tri.OnAction = [&] { seen.push_back(tri.Value()); };
    tri.SetValue(true);
    tri.SetValue(true);
    tri.SetValue(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // The pointing finger while the mouse is over it.
    tri.OnMouseEnter = [&] { win->SetMouseCursor(fw::MouseCursor::FingerPointer); };
    tri.OnMouseExit = [&] { win->SetMouseCursor(fw::MouseCursor::Standard); };
    // Sending the events straight to the widget makes the test independent of the real pointer
    // position, and sendEvent returns only after the callback has run.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(tri.Widget(), &enter);
    EXPECT_EQ(win->Widget()->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tri.Widget(), &leave);
    EXPECT_EQ(win->Widget()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ControlsTest, ControlsAreFoundByNameAndIndexInCreationOrder) {
    auto &group = win->Add<fw::GroupBox>("SetGB");
    group.SetCaption("設定：");
    // Index 1 is created before index 0 on purpose: the listing below must show creation order,
    // while Elements() must return them sorted by index.
    win->AddElement<fw::PushButton>("StopPB", 1).SetCaption("中止");
    win->AddElement<fw::PushButton>("StopPB", 0).SetCaption("スキップ");
    auto &label = win->Add<fw::StaticText>("StatusST");
    label.SetText("Idle...");
    label.SetVisible(false);
    auto &timer = win->Add<fw::TimerControl>("ConvFileTimer");
    timer.SetPeriod(500);
    win->Get<fw::PushButton>("StopPB", 0).SetEnabled(false);

    std::vector<std::string> listing;
    for (int i = 0; i < win->ControlCount(); ++i)
        listing.push_back(win->ControlAt(i).Describe());
    EXPECT_EQ(listing, (std::vector<std::string>{
                           "GroupBox SetGB caption=\"設定：\"",
                           "PushButton StopPB(1) caption=\"中止\"",
                           "PushButton StopPB(0) caption=\"スキップ\" disabled",
                           "StaticText StatusST text=\"Idle...\" hidden",
                           "Timer ConvFileTimer mode=0 period=500",
                       }));

    auto elements = win->Elements("StopPB");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0]->Index(), 0);
    EXPECT_EQ(win->Find("StopPB"), nullptr); // an array element needs its index
    EXPECT_THROW(win->Get<fw::PushButton>("Missing"), fw::KeyNotFoundException);
    EXPECT_THROW(win->Get<fw::CheckBox>("StatusST"), fw::IllegalCastException);
    // The window holds five controls, at 0 to 4, so 5 is the first position out of range.
    EXPECT_THROW(win->ControlAt(5), fw::OutOfBoundsException);
}

TEST_F(ControlsTest, MovingAGroupMovesItsControlsAndLocksFollowTheWindow) {
    auto &group = win->Add<fw::GroupBox>("CnvGB");
    group.SetBounds(5, 5, 360, 200);
    auto &bar = win->Add<fw::ProgressBar>("ConvPBar");
    bar.SetParent(&group);
    bar.SetBounds(15, 25, 300, 12);
    auto &log = win->Add<fw::EditField>("LogEf", true);
    log.SetBounds(10, 220, 380, 70);
    log.LockRight = true;
    log.LockBottom = true;
    auto &button = win->Add<fw::PushButton>("OK");
    button.SetBounds(300, 260, 80, 20);
    // Locked on both sides the button would stretch as the log field does. Without the left lock
    // it keeps its width and moves with the right edge.
    button.LockLeft = false;
    button.LockRight = true;

    // The group's left and top go from 5 to -1000, a shift of -1005, and the bar goes with it from
    // 15 to -990. Its coordinates are therefore relative to the window, not the group, and the
    // group's larger size does not affect it.
    group.SetBounds(-1000, -1000, 2000, 2000);
    EXPECT_EQ(bar.Left(), 15 - 1005);
    EXPECT_EQ(bar.Top(), 25 - 1005);

    // The window grows by 100 and 50. The log field goes from 380 by 70 to 480 by 120, and the
    // button moves from 300 to 400.
    win->SetWidth(500);
    win->SetHeight(350);
    EXPECT_EQ(log.Width(), 480);
    EXPECT_EQ(log.Height(), 120);
    EXPECT_EQ(button.Left(), 400);
    EXPECT_EQ(button.Width(), 80);
}

TEST_F(ControlsTest, ComboBoxTextAndRowChoice) {
    auto &cb = win->Add<fw::ComboBox>("ComboBox4");
    cb.AddRows({"160x120", "176x144 QCIF"});
    std::vector<std::string> events;
    cb.OnTextChange = [&] { events.push_back("text:" + cb.Text()); };
    // Changes the text from inside the change event, as a program would to strip a remark from a
    // row. The row's text is already in the field at this point, so 176x144 QCIF is cut at the
    // blank to 176x144, which raises a further text event but no second change event.
    cb.OnChange = [&] {
        events.push_back("change:" + std::to_string(cb.ListIndex()));
        const auto blank = cb.Text().find(' ');
        if (blank != std::string::npos)
            cb.SetText(cb.Text().substr(0, blank));
    };
    show();
    cb.SetListIndex(0);
    cb.ChooseRow(1); // the user picks the second row
    cb.SetText("320x240");
    EXPECT_EQ(events, (std::vector<std::string>{"text:160x120", "change:0", "text:176x144 QCIF", "change:1",
                                                "text:176x144", "text:320x240"}));
    EXPECT_EQ(static_cast<QComboBox *>(cb.Widget())->lineEdit()->text(), "320x240");
}

} // namespace
