// The log field, the edit-field class's own Select All, and the About window.
#include "tests/support/AppTestSupport.h"

#include "app/AboutWindow.h"
#include "app/ExtEditFieldClass.h"
#include "foundation/OrlanLapperLog.h"
#include "platform/framework/ui/Dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest/QTest>

#include <thread>

namespace apptest {
namespace {

// The field's widget may be the text area itself or a wrapper around one, so both are tried. The
// result is null when neither holds, and callers assert on it before reading the bar.
QScrollBar *verticalBar(fw::EditField &field) {
    auto *area = qobject_cast<QPlainTextEdit *>(field.Widget());
    if (!area)
        area = field.Widget()->findChild<QPlainTextEdit *>();
    return area ? area->verticalScrollBar() : nullptr;
}

// Adds nothing of its own: win_ and app_ come from AppWindowTest, and the empty class only gives
// these tests their suite name.
class AppLogAndAboutTest : public AppWindowTest {};

TEST_F(AppLogAndAboutTest, LogLinesAreAppendedWithTheirLabels) {
    auto sink = win_->LogSink();
    // Text comes first and label second. A label is put before the text with "=", so "12" with
    // "ErrNum" reads "ErrNum=12"; an empty label drops the "=" too, and two empty strings still
    // leave a bare newline.
    OrlanLapper::writeLn(sink.get(), "変換開始", "");
    OrlanLapper::writeLn(sink.get(), "12", "ErrNum");
    OrlanLapper::writeLn(sink.get(), "", "");
    EXPECT_EQ(win_->LogEf->Text(), "変換開始\nErrNum=12\n\n");
}

TEST_F(AppLogAndAboutTest, LogStaysScrolledToItsEndAfterTheUserScrolledUp) {
    auto sink = win_->LogSink();
    for (int i = 0; i < 300; ++i)
        OrlanLapper::writeLn(sink.get(), "line " + std::to_string(i), "");
    QScrollBar *bar = verticalBar(*win_->LogEf);
    ASSERT_TRUE(bar);
    // Without overflow the maximum would be 0 and the bar would count as "at its end" wherever the
    // log stood, so the 300 lines have to exceed the visible height.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    win_->LogEf->SetScrollPosition(0);
    // Proves the bar really left the end, so that its return there after the next write is the
    // work of that write.
    ASSERT_EQ(bar->value(), 0);
    OrlanLapper::writeLn(sink.get(), "one more", "");
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(AppLogAndAboutTest, LinesAddedAfterSelectAllAreNotSelected) {
    auto sink = win_->LogSink();
    OrlanLapper::writeLn(sink.get(), "変換開始", "");
    ASSERT_TRUE(win_->LogEf->BuiltinMenuAction("EditSelectAll"));
    const int selected = win_->LogEf->SelLength();
    // Counted in characters, not UTF-8 bytes: four for the text and one for its newline, where the
    // bytes would come to 13.
    ASSERT_EQ(selected, 5);
    // This line is five characters long as well, so a selection that grew with the text would now
    // measure 10.
    OrlanLapper::writeLn(sink.get(), "変換終了", "");
    EXPECT_EQ(win_->LogEf->SelStart(), 0);
    EXPECT_EQ(win_->LogEf->SelLength(), selected);
    EXPECT_EQ(win_->LogEf->SelText(), "変換開始\n");
    QScrollBar *bar = verticalBar(*win_->LogEf);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(AppLogAndAboutTest, LinesFromAnotherThreadArriveInOrderOnTheEventLoop) {
    auto sink = win_->LogSink();
    std::thread worker([sink] {
        for (int i = 0; i < 3; ++i)
            OrlanLapper::writeLn(sink.get(), "worker " + std::to_string(i), "A>");
    });
    // The main thread is blocked until the worker ends, so a write that waited for the event loop
    // would hang here. The lines can reach the field only once qWaitFor below runs the loop.
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return win_->LogEf->Text() == "A>=worker 0\nA>=worker 1\nA>=worker 2\n"; }, 5000))
        << win_->LogEf->Text();

    // A line for a window that has gone is dropped.
    Globals::MainWin.reset();
    // The local sink is still held, so writeLn gets a live sink whose window is gone; win_ is
    // cleared so that nothing reaches the window through it.
    win_ = nullptr;
    EXPECT_NO_THROW(OrlanLapper::writeLn(sink.get(), "late", ""));
}

TEST_F(AppLogAndAboutTest, OwnSelectAllSelectsTheWholeTextAndIsAlwaysEnabled) {
    ExtEditFieldClass &field = *win_->SelectedCommandsEF;
    struct Case {
        std::string text;
        // In characters, blank lines included: "Command0=" is 9 and the three Japanese characters
        // make 12; the last text is two letters and four newlines, 6.
        int expectedLength;
    };
    for (const Case &c : std::vector<Case>{{"", 0}, {"Command0=日本語", 12}, {"a\n\nb\n\n", 6}}) {
        field.SetText(c.text);
        // Puts a bare caret after the first character, so that a selection from 0 can only come
        // from the menu call. Empty text has no position 1 and starts at 0.
        field.SetSelStart(static_cast<int>(c.text.empty() ? 0 : 1));
        field.SetSelLength(0);
        // The answer is false even though the selection is made, so the result alone says nothing
        // about success; the two checks below do.
        EXPECT_TRUE(field.HandleMenu("EditSelectAll") == false) << "reported as not taken";
        EXPECT_EQ(field.SelStart(), 0) << c.text;
        EXPECT_EQ(field.SelLength(), c.expectedLength) << c.text;

        fw::MenuItem *item = win_->EditSelectAll();
        // Switched off by hand first, so that the enabled state seen afterwards comes from the
        // field's own event, for the empty text too.
        item->SetEnabled(false);
        field.Event_EnableMenuItems();
        EXPECT_TRUE(item->Enabled());
    }
    EXPECT_FALSE(field.Event_MouseDown(1, 1));
}

TEST_F(AppLogAndAboutTest, AboutShowsNameAndVersionAndAClickClosesIt) {
    struct Case {
        const char *what;
        std::function<void(AboutWindow &)> click;
    };
    const std::vector<Case> cases = {
        {"click beside the texts",
         [](AboutWindow &w) { QTest::mouseClick(w.Content(), Qt::LeftButton, {}, QPoint(415, 5)); }},
        {"click on the credits",
         [](AboutWindow &w) { QTest::mouseClick(w.StaticText1->Widget(), Qt::LeftButton); }},
        {"Escape", [](AboutWindow &w) { QTest::keyClick(w.Widget(), Qt::Key_Escape); }},
    };
    AboutWindow *previous = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AboutWindow *shown = nullptr;
        // Queued before the About action below, which then runs this callback on the window it
        // shows. The callback fills in shown, and the assertion after the action proves that it
        // ran.
        fw::DialogScript::Push(fw::DialogAnswer::DriveWindow([&](fw::Window &w) {
            auto &about = dynamic_cast<AboutWindow &>(w);
            shown = &about;
            EXPECT_EQ(about.Title(), "Vidmori");
            EXPECT_EQ(about.Frame(), fw::Window::FramePlainBox);
            EXPECT_EQ(about.Width(), 426);
            EXPECT_GE(about.Height(), 330) << "taller only when the text needs it";
            EXPECT_FALSE(about.Resizable());
            EXPECT_EQ(about.StaticText2->Text(), "ver " + App::ShortVersion());
            EXPECT_FALSE(App::ShortVersion().empty());
            EXPECT_EQ(about.StaticText3->Text(), "Vidmori by Quorin Utilities");
            EXPECT_EQ(about.StaticText3->TextSize(), 18);
            EXPECT_TRUE(about.StaticText1->Bold());
            // Heading, version and text each show whole, one below the other, inside the window.
            const fw::StaticText *column[] = {about.StaticText3, about.StaticText2, about.StaticText1};
            // Carries the bottom edge of the text before. It starts at 0, so the first text must
            // not begin above the window's top edge.
            int above = 0;
            for (const fw::StaticText *t : column) {
                const auto *label = qobject_cast<const QLabel *>(t->Widget());
                ASSERT_TRUE(label);
                const int needed =
                    label->wordWrap() ? label->heightForWidth(t->Width()) : label->sizeHint().height();
                EXPECT_LE(needed, t->Height()) << t->Name() << " is cut";
                EXPECT_GE(t->Top(), above) << t->Name() << " runs into the text above it";
                above = t->Top() + t->Height();
            }
            EXPECT_LE(above, about.Height()) << "the last line lies inside the window";
            c.click(about);
            EXPECT_TRUE(about.Closed());
        }));
        EXPECT_TRUE(app_->_AppleApplicationAbout_Action());
        ASSERT_TRUE(shown);
        EXPECT_NE(shown, previous) << "a closed About is made anew";
        previous = shown;
    }
}

} // namespace
} // namespace apptest
