// Stopping jobs: the window's skip and abort buttons, an ffmpeg that ignores
// its quit command, quitting during a conversion, and the progress-only run's
// stop from the job progress window and its lost progress record.
#include "RunTestSupport.h"

#include <algorithm>

#include "engine/logic/EngineShells.h"
#include "engine/logic/OutputStage.h"
#include "platform/desktop/FakeLauncher.h"
#include "platform/desktop/Launcher.h"
#include "platform/framework/ui/Application.h"

namespace runtest {
namespace {

const std::string kShortLine = "\"\"<%AppPath%>\\cores\\ffmpeg\" -y -i \"<%InputFile%>\" -vn -acodec aac -f "
                               "ipod \"<%OutputFile%>.m4a\"\"";

class StopTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        makeMovie(media() / "a.mov");
        fs::copy_file(media() / "a.mov", media() / "b.mov");
        fs::copy_file(media() / "a.mov", media() / "c.mov");
    }
    // The window's ffmpeg step has read progress.
    static bool encoding(cWin &w) {
        return w.ffmpegTimer->Mode() != 0 && w.fsh && w.fsh->IsRunning() && w.ConvPBar->Value() >= 1;
    }
    static std::size_t count(const std::string &text, const std::string &what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(StopTest, SkipEndsTheRunningJobAsCancelledAndTheQueueGoesOn) {
    cWin &w = newWindow();
    auto a = queue(w, media() / "a.mov", {kLongLine});
    auto b = queue(w, media() / "b.mov", {kShortLine});
    auto c = queue(w, media() / "c.mov", {kShortLine});
    w.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return encoding(w); }));
    EXPECT_TRUE(w.StopPB[0]->Enabled()) << "two jobs wait";
    EXPECT_TRUE(w.StopPB[1]->Enabled());
    const fs::path partial = w.OutputRealFi->POSIXPath();
    w.StopPB[0]->Push();
    ASSERT_TRUE(waitUntil([&] { return idle(w); })) << w.LogEf->Text();

    const Finished &fa = finishedOf(a);
    EXPECT_EQ(a->ErrNum, -128);
    EXPECT_NE(fa.log.find("変換が中止されました...\n\"a.mov\"の変換作業終了..."), std::string::npos)
        << fa.log;
    EXPECT_EQ(fa.log.find("正しく出力できませんでした..."), std::string::npos);
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_TRUE(fs::exists(trash() / partial.filename())) << "the partial output went to the Trash";
    EXPECT_EQ(b->ErrNum, 0);
    EXPECT_EQ(c->ErrNum, 0);
    EXPECT_FALSE(w.userStop);
    EXPECT_FALSE(w.StopPB[0]->Enabled());
    EXPECT_FALSE(w.StopPB[1]->Enabled());
}

// 中止 ends the run it stops, not the window's queue for good: a file added
// after the stopped run has ended, with 自動 ticked, starts by itself.
TEST_F(StopTest, AfterAnAbortOfTheOnlyJobAFileAddedWithAutoStartsByItself) {
    cWin &w = newWindow();
    auto a = queue(w, media() / "a.mov", {kLongLine});
    w.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return encoding(w); }));
    w.StopPB[1]->Push();
    ASSERT_TRUE(waitUntil([&] { return idle(w); })) << w.LogEf->Text();
    EXPECT_EQ(a->ErrNum, -128);

    w.AutoCB->SetValue(true);
    auto b = add(w, media() / "b.mov", {kShortLine});
    ASSERT_TRUE(b);
    EXPECT_FALSE(w.StartBB->Enabled());
    ASSERT_TRUE(waitUntil([&] { return idle(w); })) << w.LogEf->Text();
    EXPECT_TRUE(w.mFile.empty()) << "the added file waits for a start that never comes";
    EXPECT_EQ(w.ConvFileList->ListCount(), 0);
    ASSERT_EQ(finishedCount(), 2u) << w.LogEf->Text();
    EXPECT_EQ(b->ErrNum, 0) << finishedOf(b).log;
    EXPECT_TRUE(fs::exists(b->OutputRealFile)) << b->OutputRealFile;
}

// Quitting during a conversion stops it as 中止 does, and what the job was
// writing leaves the work folder the same way: the partial output goes to the
// Trash, the temporary file goes. The quit of the menu item and of closing the
// last window (fw::Quit) and the one a termination signal starts
// (fw::QuitUnattended) end the job through the same code.
TEST_F(StopTest, QuittingDuringAConversionLeavesNothingInTheWorkFolder) {
    // A minute of tone in real time into the job's temporary file and its output.
    const std::string line = "\"\"<%AppPath%>\\cores\\ffmpeg\" -y -re -f lavfi -i \"sine=d=60\" -i "
                             "\"<%InputFile%>\" -map 0:a -acodec aac -f ipod \"<%TemporaryFile%>.m4a\" "
                             "-map 0:a -acodec aac -f ipod \"<%OutputFile%>.m4a\"\"";
    struct Case {
        const char *what;
        const char *input;
        bool unattended;
    };
    for (const Case &c :
         {Case{"Quit, answered 終了", "a.mov", false}, Case{"a termination signal", "b.mov", true}}) {
        SCOPED_TRACE(c.what);
        cWin &w = newWindow();
        auto job = queue(w, media() / c.input, {line});
        w.DoStartAction();
        ASSERT_TRUE(waitUntil([&] { return encoding(w); })) << w.LogEf->Text();
        ASSERT_TRUE(w.TempFolder);
        const fs::path work = w.TempFolder->POSIXPath();
        const fs::path temporary = w.TemporaryFile + ".m4a";
        const fs::path partial = w.RunState().expander.OutputStageOfJob()->File().POSIXPath();
        ASSERT_TRUE(waitUntil([&] { return fs::exists(temporary) && fs::exists(partial); }));

        int quits = 0;
        fw::SetQuitAction([&] { ++quits; });
        if (c.unattended) {
            fw::QuitUnattended();
        } else {
            fw::DialogScript::Push(fw::DialogAnswer::Press("終了"));
            EXPECT_TRUE(fw::Quit());
        }
        fw::SetQuitAction({});
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(job->ErrNum, -128);
        EXPECT_FALSE(w.fsh->IsRunning());
        EXPECT_EQ(fileNames(work), std::vector<std::string>{}) << "the work folder holds what the job left";
        EXPECT_TRUE(fs::exists(trash() / partial.filename())) << "the partial output went to the Trash";
        EXPECT_FALSE(fs::exists(trash() / temporary.filename())) << "the temporary file is removed";
    }
}

TEST_F(StopTest, AbortDuringADownloadClosesCurlAtOnceAndStopsTheQueue) {
    QTcpServer silent; // accepts and never answers: curl waits
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.serverPort()) + "/movie.mov";
    cWin &w = newWindow();
    auto a = queue(w, media() / "a.mov",
                   {"\"\"curl\" -o \"<%TemporaryFile%>.mov\" --url \"" + url + "\"\"", kShortLine});
    auto b = queue(w, media() / "b.mov", {kShortLine});
    w.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return w.msh && w.msh->IsRunning(); }));
    EXPECT_EQ(w.ConvPBar->Maximum(), 100) << "curl's percentage";
    const pid_t curl = w.msh->Pid();
    w.StopPB[1]->Push();
    EXPECT_FALSE(w.msh) << "closed and dropped at once";
    EXPECT_NE(::kill(curl, 0), 0) << "curl has gone";
    ASSERT_TRUE(waitUntil([&] { return idle(w); })) << w.LogEf->Text();

    const Finished &fa = finishedOf(a);
    EXPECT_EQ(a->ErrNum, -128);
    EXPECT_EQ(fa.log.find("Result="), std::string::npos) << fa.log;
    EXPECT_NE(fa.log.find("変換が中止されました..."), std::string::npos);
    EXPECT_EQ(finishedCount(), 1u) << "no further job starts";
    ASSERT_EQ(w.mFile.size(), 1u);
    EXPECT_EQ(w.mFile[0], b);
    EXPECT_EQ(w.ConvFileList->ListCount(), 1);
    EXPECT_TRUE(w.StartBB->Enabled());
    EXPECT_FALSE(w.userStop);
}

TEST_F(StopTest, AnFFmpegThatIgnoresItsQuitCommandIsKilledTenSecondsLater) {
    const fs::path stubborn = root() / "bin" / "stubborn-ffmpeg";
    fs::create_directories(stubborn.parent_path());
    std::ofstream(stubborn) << "#!/bin/sh\nprintf 'Duration: 00:01:00.00, start: 0\\n'\nexec sleep 60\n";
    fs::permissions(stubborn, fs::perms::owner_all);
    cWin &w = newWindow();
    // The ten seconds, the polls and the queue's pause shortened; what happens
    // in between stays the same.
    w.RunState().killAfterQuitMs = 300;
    for (fw::TimerControl *t : {w.ffmpegTimer, w.CmdTimer, w.ConvFileTimer})
        t->SetPeriod(50);
    auto a = queue(w, media() / "a.mov", {"\"\"" + stubborn.string() + "\" -i \"<%InputFile%>\"\""});
    auto b = queue(w, media() / "b.mov", {kShortLine});
    w.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return w.fsh && w.fsh->IsRunning() && w.ConvPBar->Maximum() == 60; }));
    const pid_t child = w.fsh->Pid();
    w.StopPB_Action(0);
    ASSERT_TRUE(waitUntil([&] { return !w.tccs; }));
    EXPECT_EQ(a->ErrNum, -128);
    EXPECT_TRUE(w.fsh->IsRunning()) << "the next job waits for it";
    EXPECT_EQ(w.mFile.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return idle(w) && w.mFile.empty(); }, 30000)) << w.LogEf->Text();
    EXPECT_NE(::kill(child, 0), 0);
    EXPECT_NE(w.LogEf->Text().find("ffmpegが終了しないため強制終了しました..."), std::string::npos);
    EXPECT_EQ(b->ErrNum, 0) << finishedOf(b).log;
}

TEST_F(StopTest, TheProgressWindowsStopClickEndsTheJobOfItsRow) {
    std::shared_ptr<CConvSetting> a, b;
    const fs::path fileA = root() / "a.vjb", fileB = root() / "b.vjb";
    cWin &wa = progressOnlyWindow(media() / "a.mov", {kLongLine}, &a);
    cWin &wb = progressOnlyWindow(media() / "b.mov", {kLongLine}, &b);
    ASSERT_TRUE(a->WriteData(fw::FolderItem::FromPath(fileA.string()), false));
    ASSERT_TRUE(b->WriteData(fw::FolderItem::FromPath(fileB.string()), false));
    EXPECT_EQ(DownProgressWindow::Shared()->Title(), "変換中...");
    ASSERT_TRUE(waitUntil([&] { return encoding(wa) && encoding(wb); }));
    EXPECT_FALSE(wa.StopPB[0]->Enabled()) << "no job waits in a progress-only window";
    // Within a second the record shows the job's name and ffmpeg's status (no
    // duration is known for a live source, so no percent).
    ASSERT_TRUE(waitUntil([&] { return wb.mDPD->mMsg.find("time=") != std::string::npos; }, 5000));
    EXPECT_EQ(wb.mDPD->mName, "変換中：b");
    EXPECT_EQ(wb.mDPD->mVal, 0);

    std::shared_ptr<DownProgressWindow> progress = DownProgressWindow::Existing();
    ASSERT_TRUE(progress);
    progress->dStp_MouseDown(1, 5, 5); // the second row: the second job
    ASSERT_TRUE(waitUntil([&] { return wb.Closed(); }, 10000)) << wb.LogEf->Text();
    EXPECT_EQ(b->ErrNum, -60);
    EXPECT_NE(wb.LogEf->Text().find("正しく出力できませんでした...\n Error#=-60\n"), std::string::npos)
        << wb.LogEf->Text();
    EXPECT_EQ(count(wb.LogEf->Text(), "の変換作業終了..."), 1u) << "the job ends once";
    EXPECT_TRUE(wa.tccs) << "the other job runs on";
    EXPECT_EQ(a->ErrNum, 0);

    progress->dStp_MouseDown(0, 5, 5);
    ASSERT_TRUE(waitUntil([&] { return wa.Closed(); }, 10000)) << wa.LogEf->Text();
    EXPECT_EQ(a->ErrNum, -60);
    for (const fs::path &file : {fileA, fileB}) {
        CConvSetting back;
        ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(file.string()), true));
        EXPECT_EQ(back.ErrNum, -60) << file;
    }
}

TEST_F(StopTest, AProgressOnlyJobWhoseRecordIsGoneEndsWithMinus40) {
    std::shared_ptr<CConvSetting> job;
    cWin &w = progressOnlyWindow(media() / "a.mov", {kLongLine}, &job);
    ASSERT_TRUE(waitUntil([&] { return encoding(w); }));
    w.mDPD.reset();
    ASSERT_TRUE(waitUntil([&] { return w.Closed(); }, 15000)) << w.LogEf->Text();
    EXPECT_EQ(job->ErrNum, -40);
    EXPECT_EQ(job->ErrStr, "User canceled...");
    EXPECT_NE(w.LogEf->Text().find("User canceled... Error#=-40"), std::string::npos) << w.LogEf->Text();
}

TEST_F(StopTest, AProgressOnlyWindowRunsItsJobAndClosesItself) {
    std::shared_ptr<CConvSetting> job;
    cWin &w = progressOnlyWindow(media() / "a.mov", {kShortLine}, &job);
    EXPECT_TRUE(w.RemeinEF->Visible());
    EXPECT_EQ(w.RemeinEF->Text(), "残り変換ファイル：1個");
    EXPECT_EQ(w.RemeinEF->HelpTag(), (media() / "a.mov").string() + "\r");
    ASSERT_TRUE(waitUntil([&] { return w.Closed(); }, 30000)) << w.LogEf->Text();
    EXPECT_EQ(job->ErrNum, 0);
    EXPECT_FALSE(w.RemeinEF->Visible());
    EXPECT_TRUE(w.mDPD == nullptr || w.mDPD->mCmp);
}

// The progress-only windows are never shown: the job progress window is what
// the user sees of their runs. In a program started only for them, closing it
// by hand, or Ctrl+Q in it, is Quit: every job stops with the quit's result
// in its job file, and no application is started for a result. Once the main
// window was opened, the close box only closes the window and the job runs on.
class ProgressWindowCloseTest : public StopTest {
protected:
    void SetUp() override {
        StopTest::SetUp();
        launcher_ = std::make_shared<desktop::FakeLauncher>();
        desktop::setLauncher(launcher_);
        fw::SetQuitAction([this] { ++quits_; });
    }
    void TearDown() override {
        fw::SetQuitAction({});
        desktop::setLauncher(nullptr);
        StopTest::TearDown();
    }
    std::shared_ptr<desktop::FakeLauncher> launcher_;
    int quits_ = 0;
};

TEST_F(ProgressWindowCloseTest, ClosingItInAProgramStartedForItsJobsStopsThemAndLaunchesNothing) {
    struct Case {
        const char *what;
        int jobs;
        bool mainWindowOpened;
        bool ctrlQ; // else the close box
        bool quits;
    };
    const std::vector<Case> cases = {
        {"close box", 1, false, false, true},
        {"Ctrl+Q", 1, false, true, true},
        {"close box, two jobs", 2, false, false, true},
        {"close box, the main window opened", 1, true, false, false},
    };
    int jobFiles = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Globals::ProgW.assign(1, nullptr);
        DownProgressWindow::ResetShared();
        DownProgModule::Reset();
        quits_ = 0;
        launcher_->requests.clear();
        std::vector<cWin *> windows;
        std::vector<fs::path> files;
        for (int i = 0; i < c.jobs; ++i) {
            std::shared_ptr<CConvSetting> job;
            windows.push_back(&progressOnlyWindow(media() / (i == 0 ? "a.mov" : "b.mov"), {kLongLine}, &job));
            job->LaunchApp = "/usr/bin/true"; // the sender, sent the result when the job ends
            files.push_back(root() / ("job" + std::to_string(++jobFiles) + ".vjb"));
            ASSERT_TRUE(job->WriteData(fw::FolderItem::FromPath(files.back().string()), false));
        }
        Globals::MainWinOpend = c.mainWindowOpened;
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(windows.begin(), windows.end(), [](cWin *w) { return encoding(*w); });
        }));
        const std::shared_ptr<DownProgressWindow> progress = DownProgressWindow::Existing();
        ASSERT_TRUE(progress);
        ASSERT_TRUE(progress->Visible());

        if (c.ctrlQ) {
            progress->Widget()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(progress->Widget()));
            QTest::keyClick(progress->Widget(), Qt::Key_Q, Qt::ControlModifier);
        } else {
            progress->Widget()->close(); // as the close box does
        }
        if (!c.quits) {
            EXPECT_TRUE(progress->Closed());
            EXPECT_FALSE(waitUntil([&] { return quits_ > 0 || windows[0]->Closed(); }, 1500));
            EXPECT_TRUE(encoding(*windows[0])) << "the job runs on";
            windows[0]->StopPB_Action(1);
            ASSERT_TRUE(waitUntil([&] { return windows[0]->Closed(); }, 15000)) << windows[0]->LogEf->Text();
            EXPECT_EQ(launcher_->requests.size(), 1u) << "a job that finishes sends its result";
            continue;
        }
        const bool quit = waitUntil([&] { return quits_ > 0; }, 10000);
        EXPECT_TRUE(quit) << windows[0]->LogEf->Text();
        if (!quit) {
            for (cWin *w : windows) { // the next case starts with none running
                w->StopPB_Action(1);
                EXPECT_TRUE(waitUntil([&] { return w->Closed(); }, 15000));
            }
            continue;
        }
        EXPECT_EQ(quits_, 1);
        EXPECT_TRUE(progress->Closed());
        for (cWin *w : windows) {
            EXPECT_TRUE(w->Closed());
            EXPECT_FALSE(w->tccs);
            EXPECT_FALSE(w->fsh && w->fsh->IsRunning()) << "no ffmpeg outlives the quit";
        }
        for (const fs::path &file : files) {
            CConvSetting back;
            ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(file.string()), true));
            EXPECT_EQ(back.ErrNum, -128) << file;
            EXPECT_EQ(back.ErrStr, "アプリケーション終了による変換中止") << file;
        }
        // A result that came back late would start it on a later turn.
        EXPECT_FALSE(waitUntil([&] { return !launcher_->requests.empty(); }, 1000))
            << "LaunchApp was started";
    }
}

// The once-a-second mirror may tick before the queue driver's first turn: the
// window must not close while its job still waits.
TEST_F(StopTest, AProgressOnlyWindowWaitsForItsQueuedJob) {
    std::shared_ptr<CConvSetting> job;
    cWin &w = progressOnlyWindow(media() / "a.mov", {kShortLine}, &job);
    w.ConvFileTimer->SetMode(fw::Timer::ModeOff);
    w.ProgInfoTimer_Action();
    EXPECT_FALSE(waitUntil([&] { return w.Closed(); }, 300));
    w.ConvFileTimer->SetMode(fw::Timer::ModeMultiple);
    ASSERT_TRUE(waitUntil([&] { return w.Closed(); }, 30000)) << w.LogEf->Text();
    EXPECT_EQ(job->ErrNum, 0);
}

} // namespace
} // namespace runtest
