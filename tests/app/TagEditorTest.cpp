// The tag editor and the device-model window, driven as a user would: a
// double click on a queued job opens the editor, OK / Cancel put the job back
// at its row, "変換スタート" hands it to a progress-only run; the device-model
// window opens the wiki page of the chosen or typed model.
#include "MainWindowFixture.h"

#include "media/DeviceModelPage.h"
#include "media/VideoKind.h"
#include "media/ui/DataWin.h"
#include "media/ui/StillFrames.h"
#include "media/ui/kisyuWindow.h"
#include "platform/desktop/FakeLauncher.h"
#include "platform/desktop/FakeOpenURL.h"
#include "settings/CConvSetting.h"
#include "settings/MClipmori.h"

#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <ctime>

namespace apptest {
namespace {

// A preview that opens what the test says, at once.
class FakePreview : public PreviewBackend {
public:
    // Both values are fixed when the preview is made: the answer goes to whoever calls Load, and
    // the position is what Position reports from then on, so time never moves by itself.
    explicit FakePreview(Loaded answer, double position) : answer_(answer), position_(position) {}
    // The widget is made on the first call and the same one is returned afterwards. It has no
    // parent here and this class never deletes it, so whoever embeds it has to take ownership.
    QWidget *Widget() override { return widget_ ? widget_ : (widget_ = new QWidget); }
    // done runs inside Load, before it returns. The caller must therefore be ready for its answer
    // at that moment, and tests using this fake need no waiting.
    void Load(const std::string &, std::function<void(Loaded)> done) override { done(answer_); }
    double Position() const override { return position_; }
    void Unload() override {}

private:
    Loaded answer_;
    double position_;
    QWidget *widget_ = nullptr;
};

// Common ground for the editor tests. A test sets the preview first, then fills the queue, then
// works the editor through edit; the preview factory is global, so what SetUp installs has to be
// taken out again in TearDown.
class TagEditorTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // By default a preview opens and shows the player; a test that needs another answer calls
        // usePreview again before it opens the editor.
        usePreview({true, 2, true});
    }
    void TearDown() override {
        // The factory outlives the fixture, so it is cleared here; otherwise a later test would
        // get the fake preview of this one.
        SetPreviewFactory(nullptr);
        MainWindowFixture::TearDown();
    }
    // Affects only editors opened afterwards. Both values are captured by copy, so the factory can
    // still be called after this function has returned. The default of 65.25 seconds gives a
    // position with minutes, seconds and hundredths.
    void usePreview(PreviewBackend::Loaded answer, double position = 65.25) {
        SetPreviewFactory([answer, position] { return std::make_unique<FakePreview>(answer, position); });
    }
    // Adds the files in the order given, so the n-th name is row n, counted from 0. An empty list
    // gives a window with nothing queued.
    cWin &queued(const Strings &names) {
        cWin &w = openWindow();
        for (const std::string &n : names)
            w.AddConvFile(file(n), "");
        return w;
    }
    // Column 7 of the list holds the job's ID as text, and FindNumWithID turns that into an index
    // into mFile, so the lookup does not assume that rows and mFile have the same order. The row
    // must exist and its cell must be a number, or std::stoi throws. An ID that is not found gives
    // a null pointer.
    std::shared_ptr<CConvSetting> jobAt(cWin &w, int row) {
        const std::int32_t i = w.FindNumWithID(std::stoi(w.ConvFileList->Cell(row, 7)));
        return i < 0 ? nullptr : w.mFile[static_cast<std::size_t>(i)];
    }
    // Double-clicks the row; edit works the editor, which must close itself.
    void edit(cWin &w, int row, std::function<void(DataWin &)> work) {
        // The answer has to be queued before the double click, because the editor opens and is
        // worked within that click. The cast is to a reference, so a window of another type throws
        // instead of passing a null pointer to work.
        fw::DialogScript::Push(
            fw::DialogAnswer::DriveWindow([work](fw::Window &win) { work(dynamic_cast<DataWin &>(win)); }));
        w.ConvFileList->SetListIndex(row);
        // When this returns, work has run and the editor is closed, which is why tests can check
        // the queue right after calling edit.
        w.ConvFileList_DoubleClick();
    }
};

TEST_F(TagEditorTest, StartUpInstallsTheEditorAndItShowsTheJob) {
    EXPECT_TRUE(TagEditorLink::Available());
    cWin &w = queued({"a.mov", "b.mov"});
    // The values are written to the job itself, not to the list cells, because the editor fills
    // its fields from the job.
    jobAt(w, 1)->mArtist = "Artist";
    jobAt(w, 1)->mTrackNumber = "3";
    jobAt(w, 1)->mTrackCount = "12";
    jobAt(w, 1)->mVideoType = "kVdT";
    // Shows that the lambda ran at all. Without it, an editor that never opened would skip every
    // check inside and the test could still pass.
    bool seen = false;
    edit(w, 1, [&](DataWin &d) {
        seen = true;
        EXPECT_EQ(d.Title(), "b.mov");
        EXPECT_EQ(d.Width(), 430);
        EXPECT_EQ(d.Height(), 340);
        EXPECT_EQ(d.TitleEf->Text(), "b") << "an empty title shows the input title";
        EXPECT_EQ(d.ArtistEf->Text(), "Artist");
        EXPECT_EQ(d.TrackNumEf->Text(), "3");
        EXPECT_EQ(d.TotalTrackEf->Text(), "12");
        EXPECT_EQ(d.VideoKindPM->ListIndex(), 3);
        EXPECT_EQ(d.PopupMenu1->ListCount(), 148);
        EXPECT_EQ(d.PopupMenu1->List(0), "Acapella");
        EXPECT_EQ(d.PopupMenu1->List(147), "Vocal");
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // tm_year counts from 1900. The menu runs from five years back to four years ahead: for
        // 2030 that is 2025 to 2034, ten rows with the current year at row 5.
        const int year = local.tm_year + 1900;
        // The count is asserted before row 9 is read. A failed ASSERT inside a lambda leaves only
        // the lambda, so the Cancel at its end would not be pushed either.
        ASSERT_EQ(d.PopupMenu2->ListCount(), 10);
        EXPECT_EQ(d.PopupMenu2->List(0), std::to_string(year - 5));
        EXPECT_EQ(d.PopupMenu2->List(9), std::to_string(year + 4));
        EXPECT_EQ(w.mFile.size(), 1u) << "out of the queue while edited";
        EXPECT_TRUE(d.mp->Visible());
        EXPECT_EQ(d.Timer1->Mode(), fw::Timer::ModeMultiple);
        // Firing the timer by hand updates the position text without waiting for the event loop.
        // 65.25 seconds is one minute and 5.25 seconds, hence "1:05.25".
        d.Timer1->Fire();
        EXPECT_EQ(d.posST->Text(), "1:05.25");
        d.CancelBtn->Push();
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(column(w, 0), (Strings{"a.mov", "b.mov"}));
}

TEST_F(TagEditorTest, OKTakesTheEditsAndPutsTheJobBackAtItsRow) {
    cWin &w = queued({"a.mov", "b.mov", "c.mov"});
    edit(w, 1, [](DataWin &d) {
        d.TitleEf->SetText("新しい題名");
        d.ArtistEf->SetText("Artist");
        d.AlbumEf->SetText("Album");
        d.TrackNumEf->SetText("x");
        // The menu keeps no selection: its ListIndex is back at -1 after a choice. Choosing row
        // 117 a second time therefore still counts as a choice and replaces the text typed in
        // between.
        d.PopupMenu1->ChooseRow(117); // "Rock"
        d.GenreEf->SetText("typed over");
        d.PopupMenu1->ChooseRow(117);
        EXPECT_EQ(d.GenreEf->Text(), "Rock") << "the same genre again is copied again";
        EXPECT_EQ(d.PopupMenu1->ListIndex(), -1);
        // Row 5 is the current year, as the first row is the year minus five; mYear is compared
        // with that below.
        d.PopupMenu2->ChooseRow(5);
        EXPECT_EQ(d.PopupMenu2->ListIndex(), -1);
        d.VideoKindPM->ChooseRow(2);
        d.OKBtn->Push();
        EXPECT_TRUE(d.Closed());
    });
    EXPECT_EQ(column(w, 0), (Strings{"a.mov", "b.mov", "c.mov"}));
    const auto job = jobAt(w, 1);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->mTitle, "新しい題名");
    // A title typed in the editor goes into both fields, so the input title that stands in for an
    // empty title follows it.
    EXPECT_EQ(job->InputTitle, "新しい題名");
    EXPECT_EQ(job->mGenre, "Rock");
    EXPECT_EQ(job->mTrackNumber, "x") << "taken as typed";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(job->mYear, std::to_string(local.tm_year + 1900));
    EXPECT_EQ(job->mVideoType, "kVdV");
    // The list must show the edited values as well as the job holding them: title, artist, album
    // and genre in columns 1 to 4, and in column 6 the display text of the kind, not its code.
    for (const auto &[c, text] : std::vector<std::pair<int, std::string>>{
             {1, "新しい題名"}, {2, "Artist"}, {3, "Album"}, {4, "Rock"}, {6, "ミュージックビデオ"}}) {
        EXPECT_EQ(w.ConvFileList->Cell(1, c), text) << c;
    }
    // The row is taken out of the list during editing and inserted again afterwards, so its cell
    // types have to be set again or the user could no longer type in it.
    EXPECT_EQ(w.ConvFileList->CellType(1, 3), fw::Listbox::TypeEditable);
    EXPECT_EQ(w.mFile.size(), 3u);
}

TEST_F(TagEditorTest, CancelDropsTheTextEditsButKeepsTheVideoKind) {
    cWin &w = queued({"a.mov"});
    jobAt(w, 0)->mVideoType = "kVdX";
    jobAt(w, 0)->mArtist = "kept";
    // Changes the cell only; the job still says "kept". After Cancel the row is written from the
    // job, so this text is gone.
    w.ConvFileList->SetCell(0, 2, "typed in the list");
    edit(w, 0, [](DataWin &d) {
        EXPECT_EQ(d.VideoKindPM->ListIndex(), 0) << "an unknown kind shows as none";
        EXPECT_EQ(d.ArtistEf->Text(), "kept") << "cells typed in the list are not shown";
        d.ArtistEf->SetText("dropped");
        d.VideoKindPM->ChooseRow(1);
        d.CancelBtn->Push();
    });
    const auto job = jobAt(w, 0);
    EXPECT_EQ(job->mArtist, "kept");
    // Row 1 was chosen before Cancel and stays chosen, unlike the artist text. The unknown code
    // "kVdX" is thereby replaced by "kVdM".
    EXPECT_EQ(job->mVideoType, "kVdM");
    EXPECT_EQ(w.ConvFileList->Cell(0, 2), "kept");
    EXPECT_EQ(w.ConvFileList->Cell(0, 6), "ムービー");

    edit(w, 0, [](DataWin &d) {
        d.VideoKindPM->ChooseRow(0);
        d.Close(); // closed some other way: back as with Cancel
    });
    ASSERT_EQ(w.mFile.size(), 1u);
    // Row 0 stands for no kind and is stored as an empty code. It is kept although neither button
    // was pushed.
    EXPECT_EQ(jobAt(w, 0)->mVideoType, "");
}

TEST_F(TagEditorTest, EscapeIsCancelWhereverTheFocusIs) {
    cWin &w = queued({"a.mov", "b.mov"});
    jobAt(w, 1)->mArtist = "kept";
    struct Case {
        const char *focus;
        // A function rather than a pointer, since the editor and its controls exist only while
        // edit runs.
        std::function<QWidget *(DataWin &)> widget; // where the key goes
    };
    const std::vector<Case> cases = {
        {"a tag field", [](DataWin &d) { return d.ArtistEf->Widget(); }},
        {"the video-kind menu", [](DataWin &d) { return d.VideoKindPM->Widget(); }},
        {"the OK button", [](DataWin &d) { return d.OKBtn->Widget(); }},
        {"no control", [](DataWin &d) { return d.Widget(); }},
    };
    // The rounds share one window. That works because Escape leaves the queue and the job as they
    // were, so each round starts from the same state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.focus);
        bool closed = false;
        edit(w, 1, [&](DataWin &d) {
            d.ArtistEf->SetText("dropped");
            QWidget *target = c.widget(d);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
            // Read while the editor is still at hand and checked after edit has returned, when d
            // can no longer be used.
            closed = d.Closed();
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(column(w, 0), (Strings{"a.mov", "b.mov"})) << "back at its row";
        EXPECT_EQ(jobAt(w, 1)->mArtist, "kept");
        releaseClosedWindows();
    }
}

TEST_F(TagEditorTest, AVideoKindCodeInAnyLetterCaseIsTheKindTheQueueShows) {
    cWin &w = queued({"a.mov"});
    struct Case {
        std::string code;
        int index;
        std::string kept, shown;
    };
    for (const Case &c : std::vector<Case>{{"kvdm", 1, "kVdM", "ムービー"},
                                           {"KVDV", 2, "kVdV", "ミュージックビデオ"},
                                           {"kVdt", 3, "kVdT", "テレビ番組"}}) {
        SCOPED_TRACE(c.code);
        // Writing the field does not refresh the list, so the cell is set separately to what the
        // queue would show for this code.
        jobAt(w, 0)->mVideoType = c.code;
        w.ConvFileList->SetCell(0, 6, VideoKind::TextForCode(c.code));
        ASSERT_EQ(w.ConvFileList->Cell(0, 6), c.shown);
        edit(w, 0, [&](DataWin &d) {
            EXPECT_EQ(d.VideoKindPM->ListIndex(), c.index);
            d.CancelBtn->Push();
        });
        // Opening and cancelling is enough to bring the code to its usual spelling: "kvdm" selects
        // row 1 and comes back as "kVdM".
        EXPECT_EQ(jobAt(w, 0)->mVideoType, c.kept);
        EXPECT_EQ(w.ConvFileList->Cell(0, 6), c.shown);
    }
}

TEST_F(TagEditorTest, ARowThatNoLongerExistsPutsTheJobAtTheEnd) {
    cWin &w = queued({"a.mov", "b.mov", "c.mov"});
    edit(w, 2, [&](DataWin &d) {
        // The queue took rows meanwhile.
        w.ConvFileList->RemoveRow(0);
        // Row 0 again, because b.mov moved up when a.mov was removed. The row of c.mov is already
        // out of the list during editing, so the list is now empty.
        w.ConvFileList->RemoveRow(0);
        // bnn is the row the job goes back to. 7 lies beyond the end of the empty list, so the job
        // has to be appended, giving one row.
        d.bnn = 7;
        d.OKBtn->Push();
    });
    EXPECT_EQ(column(w, 0), (Strings{"c.mov"}));
    // jobAt goes through the ID in the row, so this also shows that the row and its entry in mFile
    // still belong together.
    EXPECT_TRUE(jobAt(w, 0));
}

TEST_F(TagEditorTest, ConvertStartHandsTheJobToAProgressOnlyRunOrKeepsItWhenThatFails) {
    auto launcher = std::make_shared<desktop::FakeLauncher>();
    desktop::setLauncher(launcher);
    fs::create_directories(program().parent_path());
    // An empty file is enough, as the fake launcher records the request without running anything.
    writeFile(program(), "");
    cWin &w = queued({"a.mov", "b.mov"});
    edit(w, 1, [](DataWin &d) {
        d.TitleEf->SetText("走る");
        d.PushButton3->Push();
        EXPECT_TRUE(d.Closed());
    });
    EXPECT_EQ(column(w, 0), (Strings{"a.mov"})) << "the job does not come back";
    ASSERT_EQ(launcher->requests.size(), 1u);
    // The request must name the application bundle, not the executable in it: three steps up from
    // X.app/Contents/MacOS/program is X.app.
    EXPECT_TRUE(launcher->requests[0].inBackground);
    EXPECT_EQ(fs::path(launcher->requests[0].application),
              program().parent_path().parent_path().parent_path());
    CConvSetting handed;
    // Reads the document named in the request, as the started program would, so the checks below
    // cover what was really written to disk, including the title typed just before.
    ASSERT_TRUE(handed.ReadData(*fw::FolderItem::FromPath(launcher->requests[0].document), false));
    EXPECT_TRUE(handed.OnlyProgress);
    EXPECT_EQ(handed.mTitle, "走る");
    EXPECT_TRUE(handed.LaunchApp.empty()) << "no requester is recorded";

    // The same launcher now refuses. The job has to return to its row with OnlyProgress off, as it
    // stays an ordinary job of this queue.
    launcher->openResult = false;
    edit(w, 0, [](DataWin &d) { d.PushButton3->Push(); });
    EXPECT_EQ(column(w, 0), (Strings{"a.mov"})) << "a failed hand-over keeps the job queued";
    EXPECT_FALSE(jobAt(w, 0)->OnlyProgress);
    // The count covers both attempts, so the successful hand-over made no sound.
    EXPECT_EQ(fw::BeepCount(), 1);
}

TEST_F(TagEditorTest, TheCtrlBarOnlyForSoundAndNoPlayerForWhatDoesNotOpen) {
    cWin &w = queued({"a.m4a", "b.txt"});
    // Must come before edit, since the editor asks the factory for its preview when it opens. For
    // this answer the player is only the 16-point bar, without a picture area above it.
    usePreview({true, 1, false});
    edit(w, 0, [](DataWin &d) {
        EXPECT_EQ(d.mp->Left(), 20);
        EXPECT_EQ(d.mp->Top(), 238);
        EXPECT_EQ(d.mp->Width(), 390);
        EXPECT_EQ(d.mp->Height(), 16);
        EXPECT_EQ(d.posST->Left(), 290);
        d.CancelBtn->Push();
    });
    // The member left out takes its default. When nothing opens, the player and the position text
    // are hidden and the timer stays off, yet OK still puts the job back.
    usePreview({false, 0});
    edit(w, 1, [](DataWin &d) {
        EXPECT_FALSE(d.mp->Visible());
        EXPECT_FALSE(d.posST->Visible());
        EXPECT_EQ(d.Timer1->Mode(), fw::Timer::ModeOff);
        d.OKBtn->Push();
    });
    EXPECT_EQ(w.mFile.size(), 2u);
}

// Where Qt Multimedia cannot play (here: the offscreen screen), the preview
// shows still frames decoded from the file, the slider choosing the frame.
class TagEditorStillsTest : public TagEditorTest {
protected:
    void SetUp() override {
        TagEditorTest::SetUp();
        // Has to follow the base SetUp, which installs the fake. With no factory set, the editor
        // falls back to its own preview.
        SetPreviewFactory(nullptr);
    }
    // A window whose queue stays put: with 自動 on, the queue would take the
    // other rows to convert while a test waits for a decoded frame.
    cWin &heldQueue() {
        cWin &w = queued({});
        // Switched off while the queue is still empty, so no file added later can be picked up.
        w.AutoCB->SetValue(false);
        return w;
    }
    // A one-second movie made with ffmpeg from the lavfi arguments.
    fw::FolderItem made(const std::string &name, const std::string &args) {
        const fw::FolderItem f = file(name);
        // -y lets ffmpeg overwrite the file if it is already there, instead of asking. The path is
        // in single quotes for the shell, so name must not contain one.
        const std::string cmd = "ffmpeg -v error -y " + args + " '" + f.POSIXPath() + "'";
        // Needs ffmpeg on the PATH. This is EXPECT because ASSERT cannot be used in a function
        // that returns a value; the message gives the command to run by hand.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return f;
    }
    // Null as long as the player has no such child, so callers test it before use.
    static FramePicture *picture(DataWin &d) { return d.mp->Widget()->findChild<FramePicture *>(); }
    // Renders the widget and takes the colour in the middle of the picture, not of the widget.
    // Call it only once the picture has arrived, as p is not checked.
    static QColor centre(DataWin &d) {
        FramePicture *p = picture(d);
        return p->grab().toImage().pixelColor(p->PictureRect().center());
    }
};

TEST_F(TagEditorStillsTest, AMovieShowsAFrameWithItsAspectAndTheSliderChoosesIt) {
    // Red for half a second, then blue, with sound; the same picture stored twice as wide as high.
    const std::string redThenBlue =
        "-f lavfi -i color=c=red:s=320x240:r=10:d=0.5 "
        "-f lavfi -i color=c=blue:s=320x240:r=10:d=0.5 -f lavfi -i sine=duration=1 "
        "-filter_complex '[0:v][1:v]concat=n=2:v=1:a=0[v]' -map '[v]' -map 2:a "
        "-c:v mpeg4 -c:a aac";
    made("movie.mp4", redThenBlue);
    made("wide.mp4", "-f lavfi -i color=c=red:s=320x240:r=10:d=1,setsar=2 -c:v mpeg4");
    cWin &w = heldQueue();
    w.AddConvFile(*fw::FolderItem::FromPath((root() / "media" / "movie.mp4").string()), "");
    w.AddConvFile(*fw::FolderItem::FromPath((root() / "media" / "wide.mp4").string()), "");
    const struct {
        int row;
        // The picture is scaled to fit whole. 320 x 240 is limited by the width: 100/320 gives 100
        // x 75. With pixels twice as wide the second one counts as 640 x 240, so 100/640 gives a
        // height of 37.5, cut to 37.
        QSize shown; // in the 100 x 84 picture area above the 16-point bar
    } cases[] = {{0, {100, 75}}, {1, {100, 37}}};
    ASSERT_EQ(w.ConvFileList->ListCount(), 2);
    for (const auto &c : cases) {
        edit(w, c.row, [&](DataWin &d) {
            // Decoding finishes some time after the editor has opened, so the test waits up to 30
            // seconds. It is an ASSERT because the lines below use picture(d) without checking it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return picture(d) && picture(d)->HasPicture(); }, 30000))
                << c.row;
            EXPECT_TRUE(d.mp->Visible());
            EXPECT_EQ(d.mp->Height(), 100) << "the picture area, not the bar alone";
            EXPECT_EQ(d.Timer1->Mode(), fw::Timer::ModeMultiple);
            const QRect shown = picture(d)->PictureRect();
            EXPECT_EQ(shown.size(), c.shown) << c.row;
            EXPECT_EQ(shown.center(), picture(d)->rect().center()) << c.row;
            const QImage pixels = picture(d)->grab().toImage();
            // Both pictures are lower than the 84-point area, so the corner lies in the margin
            // above them.
            EXPECT_EQ(pixels.pixelColor(1, 1), QColor(Qt::black)) << "around the picture";
            const QColor red = centre(d);
            // Limits instead of exact values, because the lossy coding shifts the colours a
            // little.
            EXPECT_GT(red.red(), 200) << c.row;
            EXPECT_LT(red.blue(), 60) << c.row;

            d.Timer1->Fire();
            EXPECT_EQ(d.posST->Text(), "0.10") << "a tenth of the way in";
            if (c.row == 0) {
                QSlider *slider = d.mp->Widget()->findChild<QSlider *>();
                QToolButton *play = d.mp->Widget()->findChild<QToolButton *>();
                ASSERT_TRUE(slider && play);
                EXPECT_FALSE(play->isEnabled()) << "nothing plays here";
                // On a movie of one second, 800 stands for 0.8 s, well past the change from red to
                // blue at 0.5 s. The new frame is decoded later, so the colour is polled; the
                // position text follows when the timer is fired.
                slider->setValue(800);
                EXPECT_TRUE(QTest::qWaitFor([&] { return centre(d).blue() > 200; }, 30000))
                    << "the frame at 0.8 s";
                d.Timer1->Fire();
                EXPECT_EQ(d.posST->Text(), "0.80");
            }
            d.CancelBtn->Push();
        });
        releaseClosedWindows();
    }
}

// Two ways to have nothing to show: a valid file without a picture, and a file that is no movie at
// all. Both must end with the player hidden and the timer off.
TEST_F(TagEditorStillsTest, SoundAloneAndWhatIsNoMovieShowNoPlayer) {
    made("sound.m4a", "-f lavfi -i sine=duration=1 -c:a aac");
    file("text.mov", "no movie here");
    cWin &w = heldQueue();
    for (const char *name : {"sound.m4a", "text.mov"})
        w.AddConvFile(*fw::FolderItem::FromPath((root() / "media" / name).string()), "");
    for (int row : {0, 1}) {
        edit(w, row, [&](DataWin &d) {
            // The outcome is known only once the file has been tried, so the test waits for the
            // player to disappear before it checks the rest.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d.mp->Visible(); }, 30000)) << row;
            EXPECT_FALSE(d.posST->Visible());
            EXPECT_EQ(d.Timer1->Mode(), fw::Timer::ModeOff);
            d.OKBtn->Push();
        });
        releaseClosedWindows();
    }
    EXPECT_EQ(w.mFile.size(), 2u);
}

TEST(TagEditorTimes, ThePositionTextHasItsHundredths) {
    // Hours and minutes appear only when needed, and the parts after the first have two digits:
    // 3725.5 is 1 h 2 min 5.5 s. Rounding to hundredths has to come before the split into minutes;
    // otherwise 59.999 would give "60.00" instead of "1:00.00".
    const std::vector<std::pair<double, std::string>> cases = {
        {3725.5, "1:02:05.50"}, {65.25, "1:05.25"}, {7.5, "7.50"}, {0.25, "0.25"}, {0, "0.00"},
        {6.996, "7.00"},        {59.999, "1:00.00"}};
    for (const auto &[x, text] : cases)
        EXPECT_EQ(DataWin::QrnGetTimerString(x), text) << x;
}

// --- The device-model window -------------------------------------------------------------------------

TEST_F(TagEditorTest, TheDeviceModelWindowOpensThePageOfTheChosenOrTypedModel) {
    auto opener = std::make_shared<desktop::FakeUrlOpener>();
    desktop::setUrlOpener(opener);
    const std::shared_ptr<kisyuWindow> k = kisyuWindow::Instance();
    EXPECT_EQ(k->Title(), "機種");
    EXPECT_EQ(k->Width(), 269);
    EXPECT_EQ(k->Height(), 97);
    EXPECT_FALSE(k->Resizable());
    ASSERT_EQ(k->KisyuCB->ListCount(), 103);
    EXPECT_EQ(k->KisyuCB->Text(), "N505i") << "the first model is chosen at first";
    const std::string base = DeviceModelPage::kWikiBaseURL;
    // The model is encoded as EUC-JP and then percent-escaped: "プ" becomes %A5%D7, and a
    // half-width kana takes the prefix byte %8E. ASCII letters, digits and "-" stay as they are,
    // while a space, "&", "=" and "#" are escaped so that they cannot split the address. An empty
    // model opens the base page, and a model that is not in the list is accepted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PSP", base + "PSP"},
        {"ＰＥИＣＫ", base + "%A3%D0%A3%C5%A7%AA%A3%C3%A3%CB"},
        {"プレイやん", base + "%A5%D7%A5%EC%A5%A4%A4%E4%A4%F3"},
        {"iRiver H300ｼﾘｰｽﾞ", base + "iRiver%20H300%8E%BC%8E%D8%8E%B0%8E%BD%8E%DE"},
        {"", base},
        {"新機種 X", base + "%BF%B7%B5%A1%BC%EF%20X"},
        {"W-ZERO3", base + "W-ZERO3"},
        {"a&b=c#d", base + "a%26b%3Dc%23d"},
    };
    for (const auto &[typed, address] : cases) {
        k->KisyuCB->SetText(typed);
        k->PushButton1->Push();
        // Checked first because back() on an empty vector is undefined.
        ASSERT_FALSE(opener->opened.empty());
        EXPECT_EQ(opener->opened.back(), address) << typed;
        EXPECT_FALSE(k->Closed()) << "the window stays open";
    }
    // One page for each push, none opened twice.
    EXPECT_EQ(opener->opened.size(), cases.size());

    // The variable replaces the base address and takes effect with the window already open, so it
    // is read when the button is pushed. It is unset right away, as the failure below expects the
    // built-in address again.
    setenv("VIDMORI_KISYU_WIKI_URL", "https://wiki.example/pages?name=", 1);
    k->KisyuCB->SetText("PSP");
    k->PushButton1->Push();
    unsetenv("VIDMORI_KISYU_WIKI_URL");
    EXPECT_EQ(opener->opened.back(), "https://wiki.example/pages?name=PSP");

    // No browser to open the page: the user is told, with the address.
    opener->result = false;
    // Queued before the push that brings up the message. The model is still "PSP" from above, so
    // the text must end with that address.
    fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect([&](const fw::DialogRequest &r) {
        EXPECT_EQ(r.Text, "ブラウザでページを開けませんでした。次のアドレスをブラウザで開いて下さい...\n" +
                              base + "PSP");
    }));
    k->PushButton1->Push();
    EXPECT_FALSE(k->Closed());
    k->Close();
    // k still holds the closed window, so the new one cannot be given the same address in memory
    // and the comparison is reliable.
    EXPECT_NE(kisyuWindow::Instance(), k) << "a closed window is made anew";
}

} // namespace
} // namespace apptest
