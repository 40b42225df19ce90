// The job progress window on the offscreen platform: its layout, the refresh
// that follows the progress records, the stop buttons and the remembered place.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "../logic/EngineTestSupport.h"
#include "engine/window/DownProgressWindow.h"
#include "platform/framework/ui/UiTestSupport.h"
#include "tests/support/QtLeftovers.h"

// Drives the job progress window through the global record list gDPD that it displays. Records
// enter with AddDownData, and a call to InfoTimer_Action then drops emptied entries, sizes the
// window, sets the scroll range and fills the rows, so the tests call it directly instead of
// waiting for the timer. Job entries start at index 1, so row r at scroll value s shows gDPD[s + r
// + 1]. The window, the list and the stored place outlive a single window object, which is why the
// fixture resets them around each test.
VM_UI_TEST_ENVIRONMENT();

namespace {

namespace fs = std::filesystem;
using namespace DownProgModule;

class ProgressWindow : public enginetest::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        QCoreApplication::setApplicationName("Vidmori");
        DownProgressWindow::ResetShared();
        Reset();
        fw::ResetBeepCount();
    }
    // The window goes before the records it shows, and both go before Qt is settled, so whatever
    // SettleQt still reports was leaked by the test. The temporary home is taken down last.
    void TearDown() override {
        DownProgressWindow::ResetShared();
        Reset();
        const vmtest::QtLeftovers left = vmtest::SettleQt();
        EXPECT_TRUE(left.empty()) << left.describe();
        TempHome::TearDown();
    }
    // Registers n records named job1 … jobn through the window.
    std::shared_ptr<DownProgressWindow> addJobs(int n) {
        // Shared returns the window in use or makes one, so a second call in the same test adds to
        // the same window unless that one was closed.
        auto w = DownProgressWindow::Shared();
        for (int i = 0; i < n; ++i) {
            auto r = std::make_shared<DownProgData>();
            // The name comes from the record's own number, not from i, so numbering runs on across
            // calls: addJobs(1) followed by addJobs(6) gives job1 to job7.
            r->mName = "job" + std::to_string(r->mID);
            w->AddDownData(r);
        }
        return w;
    }
    // Reads the labels as displayed, not the records, so a refresh must come first; rows may be at
    // most kRows.
    std::vector<std::string> names(const DownProgressWindow &w, int rows) {
        std::vector<std::string> out;
        for (int i = 0; i < rows; ++i)
            out.push_back(w.dName[i]->Text());
        return out;
    }
};

TEST_F(ProgressWindow, LayoutAsCreated) {
    auto w = DownProgressWindow::Shared();
    EXPECT_FALSE(w->Visible());
    EXPECT_EQ(w->Title(), "ダウンロード中");
    EXPECT_EQ(w->Width(), 265);
    EXPECT_EQ(w->MinWidth(), 265);
    EXPECT_EQ(w->MaxWidth(), 32000);
    EXPECT_FALSE(w->MaximizeButton());
    const int h = w->mOneH;
    // A row's height is the top of its separator, so in a window one row high the separator starts
    // just past the bottom edge.
    EXPECT_EQ(h, w->dSep[0]->Top());
    EXPECT_GE(h, 55) << "the designed row, taller when the fonts need it";
    EXPECT_EQ(w->Height(), h);
    EXPECT_EQ(w->MaxHeight(), h);
    const fw::ScreenBounds screen = fw::Screen(0);
    EXPECT_EQ(w->Left(), screen.Width - 265 - 15);
    EXPECT_EQ(w->Top(), screen.Top + 50);

    struct Box {
        const char *name;
        int left, top, width, height; // the top is the least one
    };
    const std::vector<Box> row0 = {
        {"dName", 10, 8, 200, 15}, {"dStp", 229, 8, 10, 10}, {"dBar", 10, 23, 230, 12},
        {"dMsg", 10, 39, 230, 15}, {"dSep", 5, 55, 240, 4},
    };
    for (int i = 0; i < DownProgressWindow::kRows; ++i)
        for (const auto &b : row0) {
            // Rows are checked against row 0 and not against the table, because larger fonts may
            // push row 0's controls below their designed tops; the distance between rows must
            // still be exactly h.
            const fw::Control *c = w->Find(b.name, i);
            const fw::Control *first = w->Find(b.name, 0);
            ASSERT_NE(c, nullptr) << b.name << i;
            EXPECT_EQ(c->Left(), b.left) << b.name << i;
            EXPECT_GE(first->Top(), b.top) << b.name;
            EXPECT_EQ(c->Top(), first->Top() + h * i) << b.name << i;
            EXPECT_EQ(c->Width(), b.width) << b.name << i;
            // The message label is designed one pixel higher in the rows after the first: 16
            // instead of 15.
            EXPECT_GE(c->Height(), std::string(b.name) == "dMsg" && i > 0 ? 16 : b.height) << b.name << i;
        }
    EXPECT_EQ(w->dName[0]->Text(), "...");
    EXPECT_TRUE(w->dName[0]->Bold());
    EXPECT_EQ(w->dMsg[4]->Text(), "Start...");
    EXPECT_TRUE(w->dBar[2]->Indeterminate());
    EXPECT_EQ(w->dStp[0]->FillColor(), 0x7F0000u);
    EXPECT_EQ(w->Scr->Left(), 250);
    EXPECT_EQ(w->Scr->Width(), 16);
    EXPECT_EQ(w->Scr->Maximum(), 0);
    EXPECT_EQ(w->Scr->PageStep(), 20);
    EXPECT_EQ(w->InfoTimer->Mode(), fw::Timer::ModeMultiple);
    EXPECT_EQ(w->InfoTimer->Period(), 1000);
}

TEST_F(ProgressWindow, EachLineOfARowShowsWholeAboveTheNext) {
    auto w = addJobs(1);
    gDPD[1]->mName = "変換中：夏休みの記録 gjpqy.mov";
    gDPD[1]->mMsg = "00:00:12経過 (42%済み)、15:04:31 終了予定 (あと00:00:17)";
    gDPD[1]->mVal = 42;
    w->InfoTimer_Action();
    // There is only one record, so the texts are put into each row's labels by hand to measure the
    // hidden rows too.
    for (int i = 0; i < DownProgressWindow::kRows; ++i) {
        SCOPED_TRACE(i);
        w->dName[i]->SetText(gDPD[1]->mName);
        w->dMsg[i]->SetText(gDPD[1]->mMsg);
        // What each label needs for its text in its font, as the label itself measures it.
        for (const fw::StaticText *line : {w->dName[i], w->dMsg[i]})
            EXPECT_LE(line->Widget()->sizeHint().height(), line->Height()) << line->Name() << " is cut";
        const fw::Control *column[] = {w->dName[i], w->dBar[i], w->dMsg[i], w->dSep[i]};
        // Compares the three neighbouring pairs: name and bar, bar and message, message and
        // separator.
        for (int k = 0; k + 1 < 4; ++k)
            EXPECT_LE(column[k]->Top() + column[k]->Height(), column[k + 1]->Top())
                << column[k]->Name() << " runs into " << column[k + 1]->Name();
        EXPECT_LE(w->dStp[i]->Top() + w->dStp[i]->Height(), w->dBar[i]->Top());
    }
    EXPECT_EQ(w->Height(), w->dSep[0]->Top()) << "one row, its separator on the bottom edge";
}

TEST_F(ProgressWindow, RowsFollowTheRecords) {
    auto w = addJobs(1);
    EXPECT_TRUE(w->Visible()); // the first record shows the window
    w->InfoTimer_Action();
    const int h = w->mOneH;
    EXPECT_EQ(w->Height(), h);
    EXPECT_EQ(names(*w, 1), std::vector<std::string>{"job1"});

    addJobs(6);
    w->InfoTimer_Action();
    EXPECT_EQ(w->Height(), 5 * h);
    // Seven records less five visible rows leave two scroll steps.
    EXPECT_EQ(w->Scr->Maximum(), 2);
    EXPECT_EQ(names(*w, 5), (std::vector<std::string>{"job1", "job2", "job3", "job4", "job5"}));
    w->Scr->SetValue(2);
    w->InfoTimer_Action();
    EXPECT_EQ(names(*w, 5), (std::vector<std::string>{"job3", "job4", "job5", "job6", "job7"}));

    // Three jobs' windows close: their entries empty, the next refresh removes them.
    gDPD[1] = gDPD[2] = gDPD[3] = nullptr;
    // Four records remain and fit without scrolling, so the scroll value falls from 2 back to 0,
    // and job4 moves up to gDPD[1].
    w->InfoTimer_Action();
    EXPECT_EQ(w->Height(), 4 * h);
    EXPECT_EQ(w->MinHeight(), 4 * h);
    EXPECT_EQ(w->Scr->Maximum(), 0);
    EXPECT_EQ(w->Scr->Value(), 0);
    EXPECT_EQ(names(*w, 4), (std::vector<std::string>{"job4", "job5", "job6", "job7"}));

    // Percent 0 is an indeterminate bar, anything else a bar out of 100.
    for (double val : {37.0, 0.0, 99.9}) {
        gDPD[1]->mVal = val;
        gDPD[1]->mMsg = "at " + std::to_string(val);
        w->InfoTimer_Action();
        EXPECT_EQ(w->dBar[0]->Maximum(), val == 0 ? 0 : 100);
        // The fraction is cut off, not rounded: 99.9 shows as 99, so the bar is not full before
        // the job is done.
        EXPECT_EQ(w->dBar[0]->Value(), static_cast<int>(val));
        EXPECT_EQ(w->dMsg[0]->Text(), gDPD[1]->mMsg);
    }

    // No record left: the window closes; the next use makes a new one.
    Reset();
    w->InfoTimer_Action();
    EXPECT_TRUE(w->Closed());
    EXPECT_EQ(DownProgressWindow::Existing(), nullptr);
    // w still holds the closed window, so its address cannot be reused and the comparison really
    // proves a new object.
    EXPECT_NE(DownProgressWindow::Shared(), w);
}

TEST_F(ProgressWindow, StopButtonMarksTheRecordItShows) {
    auto w = addJobs(7);
    w->InfoTimer_Action();
    w->Scr->SetValue(2);
    // Row 3 at scroll value 2 stands for entry 3 + 2 + 1 = 6; the click lands in the middle of the
    // 10 by 10 button.
    QTest::mouseClick(w->dStp[3]->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(fw::BeepCount(), 1);
    for (std::size_t i = 1; i < gDPD.size(); ++i) {
        const bool hit = i == 6;
        EXPECT_EQ(gDPD[i]->mErr, hit ? -60 : 0) << i;
        EXPECT_EQ(gDPD[i]->mCmp, hit) << i;
        EXPECT_EQ(gDPD[i]->mIDX, hit ? "(中止) " : "") << i;
    }
    // The mark shows in the label only after a refresh, which puts mIDX in front of the name.
    w->InfoTimer_Action();
    EXPECT_EQ(w->dName[3]->Text(), "(中止) job6");

    // The row's job went away since the last refresh: the click only beeps.
    gDPD[7] = nullptr;
    // Row 4 at scroll value 2 is entry 7, which was just emptied, so the handler must cope with a
    // null record.
    EXPECT_FALSE(w->dStp_MouseDown(4, 5, 5));
    EXPECT_EQ(fw::BeepCount(), 2);
}

TEST_F(ProgressWindow, PlaceAndWidthAreRemembered) {
    auto w = addJobs(1);
    w->SetWidth(400);
    // The window grew by 400 - 265 = 135, so name, bar and separator widen by 135 (200 to 335 for
    // the name), while the stop button and scroll bar keep their width and move right by 135.
    EXPECT_EQ(w->dName[2]->Width(), 335);
    EXPECT_EQ(w->dBar[2]->Width(), 365);
    EXPECT_EQ(w->dSep[4]->Width(), 375);
    EXPECT_EQ(w->dStp[1]->Left(), 364);
    EXPECT_EQ(w->Scr->Left(), 385);
    w->SetBounds(120, 45, 400, w->Height());
    EXPECT_EQ(gDLWinWidth, 400);
    EXPECT_EQ(gDLWinLeft, 120);
    w->Close();
    // The first three lines are left, top and width, in that order.
    EXPECT_EQ(enginetest::readFile(root / "home/.config/Quorin Utilities/DownloadProgress/Vidmori.txt"),
              "120\n45\n400\n0\n");

    // The next window of the run opens there, 400 wide.
    auto next = DownProgressWindow::Shared();
    EXPECT_NE(next, w);
    EXPECT_EQ(next->Width(), 400);
    EXPECT_EQ(next->Left(), 120);
    EXPECT_EQ(next->Top(), 45);
}

TEST_F(ProgressWindow, ARecordAddedBesideStaleEntriesDoesNotShowTheWindow) {
    auto w = addJobs(2);
    w->Close(); // the user closes the window while two jobs run
    gDPD[1] = gDPD[2] = nullptr;
    auto third = addJobs(1);
    EXPECT_NE(third, w);
    EXPECT_FALSE(third->Visible());
    third->InfoTimer_Action();
    // The refresh works on a hidden window as well: both emptied entries go, leaving entry 0 and
    // job3.
    EXPECT_EQ(gDPD.size(), 2u);
    third->Show(); // the Window menu item
    EXPECT_TRUE(third->Visible());
    EXPECT_EQ(third->dName[0]->Text(), "job3");
}

TEST(ProgressWindowPosition, StoredPlaceMustLieOnAScreen) {
    const std::vector<fw::ScreenBounds> one = {{0, 0, 1920, 1080}};
    // The second screen spans -1280 to 0 across, so a negative left can be a valid place.
    const std::vector<fw::ScreenBounds> two = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
    struct Case {
        std::vector<fw::ScreenBounds> screens;
        std::int32_t left, top, wantLeft, wantTop;
    };
    const std::vector<Case> cases = {
        {one, 0, 300, 1640, 300}, // no left stored: the default left, the top stays
        {one, 0, 0, 1640, 50},
        {one, 100, 1075, 1640, 50}, // 5 pixels above the bottom edge: both default
        {one, 5000, 100, 1640, 50},
        {one, 300, 200, 300, 200},
        {two, -800, 200, -800, 200}, // on the screen to the left of the main one
    };
    for (const auto &c : cases) {
        std::int32_t left = c.left, top = c.top;
        // left and top are corrected in place. The default left is 1920 - 265 - 15 = 1640 and the
        // default top is 50, the same margins LayoutAsCreated expects.
        DownProgressWindow::CheckPosition(c.screens, 265, left, top);
        EXPECT_EQ(left, c.wantLeft) << c.left << "," << c.top;
        EXPECT_EQ(top, c.wantTop) << c.left << "," << c.top;
    }
}

} // namespace
