// The list box: selection events, editable and check-box cells, column
// widths, double clicks and the contextual menu.
#include "platform/framework/ui/Listbox.h"
#include "platform/framework/ui/Menu.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "platform/framework/ui/Window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <vector>

namespace {

using fw::DialogAnswer;
using fw::DialogScript;
using fw::Listbox;

// Drives a list box inside a shown window and compares what the program sees through its events
// and getters with what the Qt table underneath holds. SetUp builds eight columns and logs the
// ListIndex at each OnChange into changes, so a test checks both how often the event came and with
// which row. Tests act either through the list box's own calls or by sending mouse and key events
// to the table, because several events must come from the second way and not from the first.
class ListboxTest : public fw::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        win = std::make_unique<fw::Window>();
        win->SetBounds(20, 20, 620, 300);
        list = &win->Add<Listbox>("ConvFileList");
        list->SetBounds(5, 5, 610, 280);
        // Columns 0 to 7: the widths and headings below both list eight entries, and the last
        // width of 0 hides column 7.
        list->SetColumnCount(8);
        list->SetColumnWidths("90,80,80,80,80,80,100,0");
        list->SetHasHeading(true);
        list->SetHeadings(
            {"変換ファイル", "タイトル", "アーティスト", "アルバム", "ジャンル", "年", "ビデオ", ""});
        list->OnChange = [this] { changes.push_back(list->ListIndex()); };
        win->Show();
        // Mouse events need a laid-out, exposed window, and an ASSERT here stops the test before
        // it clicks at meaningless positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win->Widget()));
    }
    // Columns 1 to 5 become editable, while 0 and 6 keep the default type. The id goes into hidden
    // column 7, so a row carries its key without showing it.
    void addJob(const std::string &file, int id) {
        list->AddRow(file);
        // Has to be read right after AddRow, while the new row is the last one.
        const int row = list->LastIndex();
        for (int c = 1; c <= 5; ++c)
            list->SetCellType(row, c, Listbox::TypeEditable);
        list->SetCell(row, 7, std::to_string(id));
    }
    // The cast is unchecked: it holds only as long as the list box's widget is a QTableWidget.
    QTableWidget *table() const { return static_cast<QTableWidget *>(list->Widget()); }
    // visualRect answers in viewport coordinates, so clicks at this point go to
    // table()->viewport() and not to the table itself.
    QPoint cellCenter(int row, int column) const {
        return table()->visualRect(table()->model()->index(row, column)).center();
    }
    std::unique_ptr<fw::Window> win;
    // Taken from the reference Add returned; the fixture does not delete it, and it is of use only
    // while win lives.
    Listbox *list = nullptr;
    std::vector<int> changes;
};

// The steps share one list and build on each other, so their order matters. With a, b, c and row 1
// selected, inserting z above moves the index to 2 and removing it brings back 1, both without an
// event. Removing row 1 itself gives -1, again in silence.
TEST_F(ListboxTest, ChangeComesFromSelectionNeverFromRows) {
    struct Step {
        const char *what;
        std::function<void()> act;
        int index;
        // The whole log since the test began, not just this step's events, so a late or extra
        // event fails the step where it first shows.
        std::vector<int> changesSoFar;
    };
    const std::vector<Step> steps = {
        {"rows added", [&] { addJob("a.mov", 1), addJob("b.mov", 2), addJob("c.mov", 3); }, -1, {}},
        {"ListIndex from code", [&] { list->SetListIndex(1); }, 1, {1}},
        {"the same again", [&] { list->SetListIndex(1); }, 1, {1}},
        {"row inserted above", [&] { list->InsertRow(0, "z.mov"); }, 2, {1}},
        {"row removed above", [&] { list->RemoveRow(0); }, 1, {1}},
        {"selected row removed", [&] { list->RemoveRow(1); }, -1, {1}},
        {"row added at the end", [&] { addJob("d.mov", 4); }, -1, {1}},
        {"row added below the selection", [&] { list->SetListIndex(0), addJob("e.mov", 5); }, 0, {1, 0}},
        {"select, then delete all rows",
         [&] { list->SetListIndex(2), list->DeleteAllRows(); },
         -1,
         {1, 0, 2}},
    };
    for (const auto &s : steps) {
        s.act();
        // Lets queued events run first, so a change raised late is still counted against its own
        // step.
        QApplication::processEvents();
        EXPECT_EQ(list->ListIndex(), s.index) << s.what;
        EXPECT_EQ(changes, s.changesSoFar) << s.what;
        // The table's own selection has to agree with ListIndex, with an empty selection standing
        // for -1.
        const auto selected = table()->selectionModel()->selectedRows();
        EXPECT_EQ(selected.isEmpty() ? -1 : selected.first().row(), s.index) << s.what;
    }
}

TEST_F(ListboxTest, UserClickSelectsAndRaisesChangeRightClickDoesNot) {
    addJob("a.mov", 1);
    addJob("b.mov", 2);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellCenter(1, 0));
    EXPECT_EQ(list->ListIndex(), 1);
    EXPECT_EQ(changes, std::vector<int>{1});

    int built = 0;
    list->OnConstructContextualMenu = [&](fw::MenuItem &, int, int) {
        // Counts the requests for a menu; nothing is appended, so base stays empty.
        ++built;
        return false;
    };
    // Through the window, as the platform delivers it: the press, then the contextual event.
    const QPoint inWindow = table()->viewport()->mapTo(win->Widget(), cellCenter(0, 0));
    // Sent to the native window handle and not to the viewport, since Qt makes the contextual
    // event from a right press only on that path. The point is therefore in window coordinates.
    QTest::mouseClick(win->Widget()->windowHandle(), Qt::RightButton, {}, inWindow);
    // The right click fell on row 0 while row 1 was selected, so a click that moved the selection
    // would show as 0 here.
    EXPECT_EQ(list->ListIndex(), 1);
    EXPECT_EQ(changes, std::vector<int>{1});
    EXPECT_EQ(built, 1); // the menu was asked for, but left empty it shows nothing
}

TEST_F(ListboxTest, EditableCellsTakeTheUsersTextAndRaiseCellAction) {
    addJob("a.mov", 7);
    std::vector<std::pair<int, int>> actions;
    list->OnCellAction = [&](int r, int c) { actions.emplace_back(r, c); };
    list->SetListIndex(0);

    list->EditCell(0, 0); // not editable: nothing opens
    EXPECT_EQ(qobject_cast<QLineEdit *>(QApplication::focusWidget()), nullptr);

    list->EditCell(0, 2);
    // The editor is found by keyboard focus, so EditCell must have opened and focused it before
    // returning.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Artist");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the edit as a queued call
    EXPECT_EQ(list->Cell(0, 2), "Artist");
    EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{0, 2}}));

    // The handler is still installed, so an event raised by SetCell would make a second entry.
    list->SetCell(0, 1, "by code"); // code changes raise nothing
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_EQ(list->Cell(0, 7), "7");
}

TEST_F(ListboxTest, CheckBoxCellsToggleByClickAndByCode) {
    list->SetColumnCount(2);
    list->SetColumnWidths("180,*");
    list->AddRow("ffmpeg");
    list->SetCellType(0, 0, Listbox::TypeCheckbox);
    list->SetCell(0, 1, "/usr/bin/ffmpeg");
    std::vector<std::pair<int, int>> actions;
    list->OnCellAction = [&](int r, int c) { actions.emplace_back(r, c); };

    // A write by code changes the state without OnCellAction, whereas the same change made on the
    // table's item below raises it once. The list box must tell its own writes from the item's.
    list->SetCellCheck(0, 0, true);
    EXPECT_TRUE(list->CellCheck(0, 0));
    EXPECT_TRUE(actions.empty());

    QTableWidgetItem *item = table()->item(0, 0);
    item->setCheckState(Qt::Unchecked); // what the user's tick does to the item
    EXPECT_FALSE(list->CellCheck(0, 0));
    EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{0, 0}}));
    // An invalid QVariant differs from Qt::Unchecked: Qt draws a box for any check state that is
    // set, even an unchecked one.
    EXPECT_EQ(table()->item(0, 1)->data(Qt::CheckStateRole), QVariant()); // a text cell has no box
}

TEST_F(ListboxTest, ColumnWidthsFromTheFrameworksNotation) {
    EXPECT_EQ(list->ColumnWidth(0), 90);
    EXPECT_EQ(list->ColumnWidth(6), 100);
    EXPECT_EQ(list->ColumnWidth(7), 0);
    EXPECT_TRUE(table()->isColumnHidden(7));
    EXPECT_EQ(list->Heading(1), "タイトル");

    list->SetColumnCount(5);
    list->SetColumnWidths("70,70,70"); // the last two share the rest
    // The list is 610 wide, so about 400 is left after three columns of 70. The bound of 300
    // leaves room for frame and scroll bar.
    const int rest = list->ColumnWidth(3) + list->ColumnWidth(4);
    EXPECT_EQ(list->ColumnWidth(2), 70);
    // An odd remainder cannot be halved evenly, hence the tolerance of one pixel.
    EXPECT_NEAR(list->ColumnWidth(3), list->ColumnWidth(4), 1);
    EXPECT_GT(rest, 300);
    EXPECT_FALSE(table()->isColumnHidden(4));
}

TEST_F(ListboxTest, DoubleClickAndScriptedContextualMenu) {
    addJob("a.mov", 1);
    addJob("b.mov", 2);
    list->SetListIndex(1);
    int doubleClicks = 0;
    list->OnDoubleClick = [&] { ++doubleClicks; };
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, {}, cellCenter(1, 0));
    EXPECT_EQ(doubleClicks, 1);

    std::vector<std::string> chosen;
    // Returns false just like the handler of the right-click test, yet this menu opens because it
    // has items.
    list->OnConstructContextualMenu = [](fw::MenuItem &base, int, int) {
        for (const char *t : {"Finderで表示...", "QuickTime Playerで開く...", "-", "情報を編集する..."})
            base.Append(std::make_shared<fw::MenuItem>("", t));
        return false;
    };
    list->OnContextualMenuAction = [&](fw::MenuItem &hit) {
        chosen.push_back(hit.Text());
        return false;
    };
    // Answers are queued before the menus open and used in order: the first call chooses an item,
    // the second is cancelled. The expected buttons leave out the "-" entry, which is a separator
    // and no choice.
    DialogScript::Push(DialogAnswer::Press("情報を編集する...").Expect([](const fw::DialogRequest &r) {
        EXPECT_EQ(r.Buttons, (std::vector<std::string>{"Finderで表示...", "QuickTime Playerで開く...",
                                                       "情報を編集する..."}));
    }));
    DialogScript::Push(DialogAnswer::Cancel());
    list->OpenContextualMenu(10, 10);
    list->OpenContextualMenu(10, 10);
    // Two openings but one entry: the cancelled menu does not reach OnContextualMenuAction.
    EXPECT_EQ(chosen, std::vector<std::string>{"情報を編集する..."});
    EXPECT_EQ(list->ListIndex(), 1);
}

// With a single row only index 0 exists, so 1 is already out of range for reading and selecting. A
// column too far to the right is treated differently and reads as empty text.
TEST_F(ListboxTest, BadIndexesThrowTheFrameworksException) {
    addJob("a.mov", 1);
    EXPECT_THROW(list->Cell(1, 0), fw::OutOfBoundsException);
    EXPECT_THROW(list->SetListIndex(1), fw::OutOfBoundsException);
    EXPECT_THROW(list->RemoveRow(-1), fw::OutOfBoundsException);
    EXPECT_THROW(list->InsertRow(2), fw::OutOfBoundsException);
    EXPECT_EQ(list->Cell(0, 40), ""); // beyond the shown columns, still a cell
}

} // namespace
