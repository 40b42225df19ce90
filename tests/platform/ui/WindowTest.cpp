// Windows: open and close events, the quit sequence, drops, and handlers
// whose exceptions never leave the event loop.
#include "platform/framework/ui/Window.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/Controls.h"
#include "platform/framework/ui/EditField.h"
#include "platform/framework/ui/UiTestSupport.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using fw::testing::UiTest;

// A window class the way the program writes them: controls made in the
// constructor, events as overridden methods.
class LoggingWindow : public fw::Window {
public:
    // Keeps a reference to the caller's log, so the log must outlive the window. With refuse set,
    // the window turns down each attempt to close it until a test clears refuse_.
    explicit LoggingWindow(std::vector<std::string> &log, bool refuse = false) : refuse_(refuse), log_(log) {
        SetTitle("w");
        auto &label = Add<fw::StaticText>("StatusST");
        // Capturing label by reference is sound though the variable is local: it is itself a
        // reference, bound to the control that Add made.
        label.OnOpen = [this, &label] {
            log_.push_back("StatusST.Open");
            label.SetText("");
        };
        Add<fw::PushButton>("StartBB").OnOpen = [this] { log_.push_back("StartBB.Open"); };
    }
    void Event_Open() override { log_.push_back("Open"); }
    // True means refuse. The log entry tells a plain close from one asked for by a quit.
    bool Event_CancelClose(bool quitting) override {
        log_.push_back(quitting ? "CancelClose(quit)" : "CancelClose");
        return refuse_;
    }
    void Event_Close() override { log_.push_back("Close"); }
    // The item starts at its first entry and NextItem moves on until there are no more, hence the
    // do loop. Text is tested first, so an entry that offered both text and a file would be logged
    // as text.
    void Event_DropObject(fw::DragItem &item, int) override {
        do {
            if (item.TextAvailable())
                log_.push_back("text:" + item.Text());
            else if (item.FolderItemAvailable())
                log_.push_back("file:" + item.FolderItem()->Name());
        } while (item.NextItem());
    }
    // Public so that a test can let a window go that refused before.
    bool refuse_;

private:
    std::vector<std::string> &log_;
};

// Replaces the quit action with a counter. The log belongs to the fixture and so outlives the
// windows that tests create as locals.
class WindowTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        fw::SetQuitAction([this] { ++quits; });
    }
    void TearDown() override {
        // The action captures this and must not remain set after the fixture is gone.
        fw::SetQuitAction({});
        UiTest::TearDown();
    }
    std::vector<std::string> log;
    int quits = 0;
};

TEST_F(WindowTest, ControlsOpenBeforeTheWindowOnce) {
    auto w = fw::NewWindow<LoggingWindow>(log);
    w->Show();
    // Show has already opened the window; a second opening would repeat the three entries checked
    // next.
    w->EnsureOpen();
    EXPECT_EQ(log, (std::vector<std::string>{"StatusST.Open", "StartBB.Open", "Open"}));
    // A control with Event_Open overridden, where the window's own controls use the OnOpen member.
    // Add passes the log on to its constructor.
    struct OpeningBox : fw::CheckBox {
        explicit OpeningBox(std::vector<std::string> &log) : log_(log) {}
        void Event_Open() override { log_.push_back("AutoCB.Open"); }
        std::vector<std::string> &log_;
    };
    w->Add<OpeningBox>("AutoCB", log);
    EXPECT_EQ(log.back(), "AutoCB.Open"); // a control added to an open window opens at once
}

TEST_F(WindowTest, CloseAsksCancelCloseFirstAndARefusalKeepsTheWindow) {
    auto w = fw::NewWindow<LoggingWindow>(log, true);
    w->Show();
    // Drops the opening events, so that the log holds only what closing does.
    log.clear();
    w->Close();
    EXPECT_EQ(log, std::vector<std::string>{"CancelClose"});
    EXPECT_TRUE(w->Visible());
    EXPECT_FALSE(w->Closed());

    w->refuse_ = false;
    w->Widget()->close(); // the close box goes the same way
    // The first CancelClose is from the refused attempt, the other two entries from the close that
    // went through.
    EXPECT_EQ(log, (std::vector<std::string>{"CancelClose", "CancelClose", "Close"}));
    EXPECT_TRUE(w->Closed());
    EXPECT_FALSE(w->Visible());
    w->Show(); // a closed window stays closed
    EXPECT_FALSE(w->Visible());
    // A closed window must leave the list of windows even while w still holds the object.
    const auto open = fw::Window::All();
    EXPECT_EQ(std::find(open.begin(), open.end(), w.get()), open.end());
}

// Window a would agree to close but has to stay open because b refuses: closing starts only after
// every window has been asked. Each window writes its own log, so the order in which they are
// asked is left open.
TEST_F(WindowTest, QuitAsksEveryWindowBeforeAnyCloses) {
    std::vector<std::string> logA, logB;
    auto a = fw::NewWindow<LoggingWindow>(logA);
    auto b = fw::NewWindow<LoggingWindow>(logB, true);
    a->Show();
    b->Show();
    logA.clear();
    logB.clear();

    EXPECT_FALSE(fw::Quit());
    EXPECT_FALSE(a->Closed());
    // The quit action belongs to a quit that succeeds, so a refused one leaves the count at 0.
    EXPECT_EQ(quits, 0);
    // One question and no Close, with quitting passed as true.
    EXPECT_EQ(logB, std::vector<std::string>{"CancelClose(quit)"});

    b->refuse_ = false;
    EXPECT_TRUE(fw::Quit());
    EXPECT_TRUE(a->Closed());
    EXPECT_TRUE(b->Closed());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(logA.back(), "Close");
}

// Close asks with quitting false, the handler calls Quit, and Quit asks the same window again with
// quitting true, then closes it. Control then returns to the outer Close, which finds the window
// closed and must not raise the event a second time: one close, one quit.
TEST_F(WindowTest, AWindowMayQuitFromItsOwnCancelClose) {
    fw::Window progress;
    progress.OnCancelClose = [&](bool quitting) {
        // Without this test the question asked by Quit would call Quit again, without end.
        if (!quitting)
            fw::Quit(); // the last progress-only window ends the program
        return false;
    };
    int closes = 0;
    progress.OnClose = [&] { ++closes; };
    progress.Show();
    progress.Close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(WindowTest, GeometryIsKeptAsSetAndRaisesMovedAndResized) {
    fw::Window w;
    int moved = 0, resized = 0;
    w.OnMoved = [&] { ++moved; };
    w.OnResized = [&] { ++resized; };
    w.SetResizable(false);
    w.SetBounds(100, 80, 700, 600);
    w.Show();
    w.SetWidth(375);
    // A position far off the screen has to be kept, not pulled back into view.
    w.SetLeft(-10000);
    EXPECT_EQ(w.Left(), -10000);
    EXPECT_EQ(w.Top(), 80);
    EXPECT_EQ(w.Width(), 375);
    // Width means the content's width, with no window frame included.
    EXPECT_EQ(w.Content()->width(), 375);
    // SetBounds changes both place and size, SetLeft only the place and SetWidth only the size,
    // which makes two of each. An event raised twice for one change would break the counts.
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(resized, 2);
    w.SetMinHeight(55);
    w.SetMaxHeight(55);
    w.SetHeight(110); // a height outside the limits takes effect all the same
    EXPECT_EQ(w.Height(), 110);
    EXPECT_EQ(w.Content()->height(), 110);
}

// The caller owns the result; the tests put it into a unique_ptr at once. An empty alsoText leaves
// the text unset instead of setting an empty one.
QMimeData *fileDrop(const std::vector<QString> &paths, const QString &alsoText) {
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const auto &p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    if (!alsoText.isEmpty())
        data->setText(alsoText);
    return data;
}

// Plays a drag in Qt's order: enter first, and the drop only if the enter was accepted, so false
// can mean a refusal at either step. Events are sent, not posted, so the handlers have run on
// return. The data remains the caller's.
bool sendDrop(QWidget *target, QMimeData *data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST_F(WindowTest, DropsOfFilesAndTextReachTheWindowsHandler) {
    QTemporaryDir dir;
    const QString a = dir.filePath("clip.mov"), b = dir.filePath("job.vjb");
    for (const auto &p : {a, b}) {
        QFile f(p);
        // The files are created, if empty, so the dropped paths lead to something real.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto w = fw::NewWindow<LoggingWindow>(log);
    auto &field = w->Add<fw::EditField>("OutFolderEF");
    field.SetBounds(0, 40, 200, 22);
    w->Show();
    log.clear();

    // Not accepted yet.
    std::unique_ptr<QMimeData> none(fileDrop({a}, {}));
    EXPECT_FALSE(sendDrop(w->Content(), none.get()));

    w->AcceptTextDrop();
    w->AcceptFileDrop(fw::FileType{"any", {}, {}, {}, {}});
    // The unique_ptr makes a case movable but not copyable, which is why the vector is filled by
    // push_back and not from a list.
    struct Case {
        const char *what;
        std::unique_ptr<QMimeData> data;
        QWidget *target;
        std::vector<std::string> delivered;
    };
    auto textOnly = std::make_unique<QMimeData>();
    textOnly->setText("see http://example.com/a.mp4 now");
    // A URL that is no local file: it is expected to arrive as text, not as a folder item.
    auto link = std::make_unique<QMimeData>();
    link->setUrls({QUrl("https://example.com/v.flv")});
    std::vector<Case> cases;
    // The data holds two files and also their paths as text, yet only the files may arrive. The
    // window's handler looks for text first, so a text entry passed along would show up in the
    // log.
    cases.push_back({"two files, with their names as text too",
                     std::unique_ptr<QMimeData>(fileDrop({a, b}, a + "\n" + b)),
                     w->Content(),
                     {"file:clip.mov", "file:job.vjb"}});
    cases.push_back(
        {"plain text", std::move(textOnly), w->Content(), {"text:see http://example.com/a.mp4 now"}});
    cases.push_back({"a web link", std::move(link), w->Content(), {"text:https://example.com/v.flv"}});
    cases.push_back({"files dropped on an edit field go to the window",
                     std::unique_ptr<QMimeData>(fileDrop({a}, a)),
                     field.Widget(),
                     {"file:clip.mov"}});
    for (auto &c : cases) {
        log.clear();
        EXPECT_TRUE(sendDrop(c.target, c.data.get())) << c.what;
        EXPECT_EQ(log, c.delivered) << c.what;
    }
    EXPECT_EQ(field.Text(), ""); // the field did not take the file's path as text
}

TEST_F(WindowTest, AControlThatAcceptsTextTakesItsOwnDrops) {
    fw::Window w;
    // With true as its argument the field's widget is a scroll area, as the cast further down
    // relies on.
    auto &url = w.Add<fw::EditField>("UrlEF", true);
    url.AcceptTextDrop();
    url.OnDropObject = [&](fw::DragItem &item, int) {
        if (item.TextAvailable() && !item.Text().empty())
            url.SetText(item.Text());
    };
    w.Show();
    QMimeData data;
    data.setText("http://example.com/x.mp4");
    // Qt delivers a scroll area's drops to its viewport, so that is the target.
    EXPECT_TRUE(sendDrop(static_cast<QAbstractScrollArea *>(url.Widget())->viewport(), &data));
    EXPECT_EQ(url.Text(), "http://example.com/x.mp4");
}

// Throws a framework exception, a standard one and a plain int, so the guard around handlers
// cannot rely on a common base class.
TEST_F(WindowTest, HandlerExceptionsNeverLeaveTheEventLoop) {
    fw::testing::ExpectHandlerExceptions expected;
    fw::Window w;
    w.SetTitle("main");
    auto &button = w.Add<fw::PushButton>("StartBB");
    button.SetBounds(10, 10, 80, 24);
    button.OnAction = [] { throw fw::NilObjectException("tccs"); };
    auto &box = w.Add<fw::CheckBox>("AutoCB");
    box.OnAction = [] { throw std::runtime_error("plain"); };
    auto &timer = w.Add<fw::TimerControl>("ConvFileTimer");
    int ticks = 0;
    timer.OnAction = [&] {
        ++ticks;
        throw 42;
    };
    // The first of the five failures: it is thrown during Show, and the window must still come up.
    w.OnOpen = [] { throw fw::OutOfBoundsException(); };
    w.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Widget()));

    QTest::mouseClick(static_cast<QPushButton *>(button.Widget()), Qt::LeftButton);
    // Setting the value by code raises Action too, and that adds a failure to the count.
    box.SetValue(true);
    EXPECT_TRUE(box.Value()); // the value stands, the failure was reported
    timer.SetPeriod(10);
    timer.SetMode(2);
    // Runs the event loop until the second tick. A timer stopped by its first exception would time
    // out here.
    QTRY_VERIFY(ticks >= 2); // still ticking after its action threw
    timer.SetMode(0);
    // Open, button and check box give one each and the timer at least two. It may tick more often
    // before it is stopped, so this is a lower bound.
    EXPECT_GE(expected.Count(), 5);
}

TEST_F(WindowTest, ReportedFailuresNameTheControlAndEvent) {
    std::vector<std::string> reports;
    fw::SetEventExceptionHandler([&](const std::string &m) { reports.push_back(m); });
    fw::Window w;
    w.SetTitle("Vidmori");
    // Made with an index, which the report must include, as two controls could share the name.
    auto &stop = w.AddElement<fw::PushButton>("StopPB", 1);
    stop.OnAction = [] { throw fw::KeyNotFoundException("no job"); };
    stop.Push();
    // The handler set above refers to the local reports, so the environment's own go back in
    // before the test returns.
    fw::testing::UiEnvironment::InstallHandlers();
    // The form is window title, control name with index, event, then the exception's message.
    EXPECT_EQ(reports, std::vector<std::string>{"Vidmori.StopPB(1).Action: no job"});
}

} // namespace
