// The life of the main window and of progress-only windows: closing hides the
// main window, quitting with jobs left asks and writes every job's result,
// a progress-only window that closes last ends a program started only for it,
// and the window's choices survive a restart.
#include "MainWindowFixture.h"

#include "app/ExtEditFieldClass.h"
#include "app/TransMenus.h"
#include "engine/logic/DownProgData.h"
#include "engine/logic/EngineShells.h"
#include "settings/CConvSetting.h"
#include "settings/PreferClass.h"

#include <QMessageBox>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

namespace apptest {
namespace {

const std::string kQuitText = "アプリケーション終了による変換中止";

class AppWindowLifeTest : public MainWindowFixture {
protected:
    // A job read from a job file, queued in w.
    std::shared_ptr<CConvSetting> jobFromFile(cWin &w, const std::string &name) {
        auto job = std::make_shared<CConvSetting>(file(name + ".mov").POSIXPath(), "");
        const fs::path path = root() / "jobs" / (name + ".vjb");
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(job->WriteData(fw::FolderItem::FromPath(path.string()), false));
        w.AddConvFileList(job);
        return job;
    }
    // The result a job file holds: "ErrNum|ErrStr".
    static std::string result(const std::shared_ptr<CConvSetting> &job) {
        CConvSetting back;
        EXPECT_TRUE(back.ReadData(*job->mSettingFile, true));
        return std::to_string(back.ErrNum) + "|" + back.ErrStr;
    }
    std::shared_ptr<cWin> progressWindow() {
        auto p = fw::NewWindow<cWin>();
        p->IsProgWin = true;
        Globals::ProgW.push_back(p);
        return p;
    }
};

TEST_F(AppWindowLifeTest, ClosingTheMainWindowAloneOnScreenQuitsAskingWhenJobsWait) {
    // The menu bar lives in the main window: hidden with nothing else on
    // screen, it could never be brought back.
    cWin &w = openWindow();
    w.AddConvFile(file("waiting.mov"), "");
    fw::DialogScript::Push(fw::DialogAnswer::Press("キャンセル"));
    w.Close(); // quits on the next turn of the event loop, asking first
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fw::DialogScript::Asked().empty(); }));
    EXPECT_EQ(fw::DialogScript::Asked().size(), 1u);
    EXPECT_TRUE(w.Visible()) << "kept: the queue stays on screen";
    EXPECT_FALSE(Globals::MainWinHide);
    EXPECT_EQ(quits(), 0);

    w.mFile.clear();
    w.ConvFileList->DeleteAllRows();
    w.Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits() > 0; }));
    EXPECT_EQ(quits(), 1);
}

TEST_F(AppWindowLifeTest, ClosingTheMainWindowHidesItAndTheWindowMenuBringsItBack) {
    // Another window of the program is on screen, so its menu bar can show
    // the main window again.
    auto other = fw::NewWindow<fw::Window>();
    other->Show();
    cWin &w = openWindow();
    w.SetLeft(120);
    w.AddConvFile(file("waiting.mov"), "");
    w.ConvFileTimer->SetMode(fw::Timer::ModeMultiple);
    struct Way {
        const char *what;
        std::function<void()> close;
    };
    const std::vector<Way> ways = {
        {"close box", [&] { w.Close(); }},
        {"File > Close", [&] { EXPECT_TRUE(w.HandleMenu("FileClose")); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        way.close();
        EXPECT_FALSE(w.Visible());
        EXPECT_FALSE(w.Closed());
        EXPECT_TRUE(Globals::MainWinHide);
        EXPECT_EQ(Globals::MainWinLeft, 120);
        EXPECT_EQ(Globals::MainWin.get(), &w);
        EXPECT_EQ(w.mFile.size(), 1u);
        EXPECT_EQ(w.ConvFileTimer->Mode(), fw::Timer::ModeMultiple) << "the queue goes on";

        app().Event_EnableMenuItems();
        EXPECT_TRUE(w.WindowMainWindow()->Enabled());
        EXPECT_TRUE(app().HandleMenu("WindowMainWindow"));
        EXPECT_TRUE(w.Visible());
        EXPECT_EQ(w.Left(), 120);
        EXPECT_FALSE(Globals::MainWinHide);
    }
    // Opening the program again (a second start hands over nothing) shows it too.
    w.Close();
    EXPECT_FALSE(w.Visible());
    Globals::DoFileOpen(std::nullopt);
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(Globals::MainWin.get(), &w);
    EXPECT_TRUE(fw::DialogScript::Asked().empty());
    EXPECT_EQ(quits(), 0);
}

TEST_F(AppWindowLifeTest, ReturnOrEscapeInTheQuitQuestionKeepsTheJobs) {
    cWin &w = openWindow();
    w.AddConvFile(file("waiting.mov"), "");
    for (auto answer : {fw::DialogAnswer::Ok(), fw::DialogAnswer::Cancel()}) {
        fw::DialogScript::Clear();
        fw::DialogScript::Push(answer);
        EXPECT_FALSE(fw::Quit());
        EXPECT_EQ(fw::DialogScript::Asked().size(), 1u);
        EXPECT_EQ(w.mFile.size(), 1u);
        EXPECT_EQ(quits(), 0);
    }
}

TEST_F(AppWindowLifeTest, QuittingAsksOnlyWithJobsLeftOrSeveralProgressWindows) {
    struct Case {
        const char *what;
        int waiting;
        int progressWindows;
        std::optional<std::string> answer; // none: no question expected
        bool quits;
    };
    const std::vector<Case> cases = {
        {"nothing left", 0, 0, std::nullopt, true},
        {"one progress-only window", 0, 1, std::nullopt, true},
        {"two progress-only windows, kept", 0, 2, "キャンセル", false},
        {"two progress-only windows, quit", 0, 2, "終了", true},
        {"a waiting job, kept", 1, 0, "キャンセル", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Globals::Reset();
        ASSERT_TRUE(app().Event_Open());
        cWin &w = openWindow();
        for (int i = 0; i < c.waiting; ++i)
            w.AddConvFile(file("w" + std::to_string(i) + ".mov"), "");
        for (int i = 0; i < c.progressWindows; ++i)
            progressWindow();
        const int quitsBefore = quits();
        fw::ResetBeepCount();
        fw::DialogScript::Clear();
        if (c.answer)
            fw::DialogScript::Push(fw::DialogAnswer::Press(*c.answer).Expect([](const fw::DialogRequest &r) {
                EXPECT_EQ(r.Kind, fw::DialogKind::MessageDialog);
                EXPECT_EQ(r.Text, "変換中または変換するファイルが残っています...");
                EXPECT_EQ(r.Explanation, "終了してもいいですか？");
                EXPECT_EQ(r.Buttons, (Strings{"終了", "キャンセル"}));
            }));
        EXPECT_EQ(fw::Quit(), c.quits);
        EXPECT_EQ(fw::DialogScript::Asked().size(), c.answer ? 1u : 0u);
        EXPECT_EQ(fw::BeepCount(), c.answer ? 1 : 0);
        EXPECT_EQ(quits() - quitsBefore, c.quits ? 1 : 0);
        if (c.quits) {
            EXPECT_FALSE(Globals::MainWin);
            EXPECT_FALSE(Globals::MainWinOpend);
            EXPECT_EQ(Globals::ProgW.size(), 1u) << "every progress-only window left the list";
        } else {
            ASSERT_TRUE(Globals::MainWin);
            EXPECT_FALSE(Globals::MainWin->Closed());
            EXPECT_EQ(Globals::MainWin->mFile.size(), static_cast<std::size_t>(c.waiting));
            EXPECT_EQ(Globals::ProgW.size(), static_cast<std::size_t>(c.progressWindows) + 1);
        }
        releaseClosedWindows();
    }
}

TEST_F(AppWindowLifeTest, QuittingAllTheSameWritesTheQuitResultIntoEveryJobFile) {
    cWin &w = openWindow();
    const auto first = jobFromFile(w, "first");
    w.AddConvFile(file("dropped.mov"), "");
    const auto second = jobFromFile(w, "second");
    const std::shared_ptr<CConvSetting> dropped = w.mFile[1];

    // Answered "キャンセル" first: nothing is touched.
    fw::DialogScript::Push(fw::DialogAnswer::Press("キャンセル"));
    EXPECT_FALSE(fw::Quit());
    EXPECT_EQ(result(first), "0|");
    EXPECT_EQ(w.mFile.size(), 3u);

    // A running job from a job file, with a child process and a partial output.
    const auto running = jobFromFile(w, "running");
    w.mFile.pop_back();
    w.ConvFileList->RemoveRow(w.ConvFileList->ListCount() - 1);
    w.tccs = running;
    w.fsh = std::make_shared<ffmpegShell>();
    ASSERT_TRUE(w.fsh->Execute({"/bin/sleep", "30"}));
    const fw::FolderItem partial = file("out/partial.mp4", "half");
    w.OutputRealFi = partial;
    // A progress-only window with a waiting job of its own.
    auto progress = progressWindow();
    const auto handedOver = jobFromFile(*progress, "handed-over");
    const std::shared_ptr<cWin> keep = Globals::MainWin;

    fw::DialogScript::Push(fw::DialogAnswer::Press("終了"));
    EXPECT_TRUE(fw::Quit());
    for (const auto &job : {first, second, running, handedOver})
        EXPECT_EQ(result(job), "-128|" + kQuitText) << job->InputFile;
    EXPECT_FALSE(dropped->mSettingFile) << "a dropped file's job has no job file to write";
    EXPECT_EQ(dropped->ErrNum, -128);
    EXPECT_FALSE(keep->fsh->IsRunning()) << "no child outlives the quit";
    EXPECT_FALSE(fs::exists(partial.POSIXPath())) << "the unfinished output went to the Trash";
    EXPECT_EQ(keep->mFile.size(), 3u) << "the jobs stay in the queue";
    EXPECT_TRUE(keep->Closed());
    EXPECT_TRUE(progress->Closed());
}

TEST_F(AppWindowLifeTest, TheLastProgressWindowEndsAProgramStartedOnlyForIt) {
    struct Case {
        const char *what;
        bool mainWindowOpened;
        int progressWindows;
        int quits;
    };
    for (const Case &c : std::vector<Case>{{"started only for the job", false, 1, 1},
                                           {"another progress window remains", false, 2, 0},
                                           {"the main window was opened", true, 1, 0}}) {
        SCOPED_TRACE(c.what);
        Globals::Reset();
        ASSERT_TRUE(app().Event_Open());
        if (c.mainWindowOpened)
            openWindow();
        std::vector<std::shared_ptr<cWin>> windows;
        for (int i = 0; i < c.progressWindows; ++i)
            windows.push_back(progressWindow());
        cWin &p = *windows.front();
        p.SetLeft(33);
        p.SetTop(44);
        p.mDPD = std::make_shared<DownProgData>();
        p.mDPD->mID = 77;
        DownProgModule::gDPD = {nullptr, p.mDPD};
        const int quitsBefore = quits();
        p.Event_EnableMenuItems();
        EXPECT_FALSE(p.FileClose()->Enabled()) << "a progress-only window is not closed by hand";
        EXPECT_TRUE(p.FileSaveSetting()->Enabled());

        p.Close();
        EXPECT_TRUE(p.Closed());
        EXPECT_EQ(quits() - quitsBefore, c.quits);
        EXPECT_EQ(Globals::FindIndexProgW(p.mWinID), 0);
        EXPECT_EQ(Globals::ProgW.size(), static_cast<std::size_t>(c.progressWindows));
        EXPECT_EQ(DownProgModule::gDPD, (std::vector<std::shared_ptr<DownProgData>>{nullptr, nullptr}))
            << "the record's entry stays, empty, for the progress window to drop";
        EXPECT_FALSE(p.mDPD);
        EXPECT_EQ(Globals::gPref->mProgWinLeft, 33);
        EXPECT_EQ(Globals::gPref->mProgWinTop, 44);
        EXPECT_TRUE(fw::DialogScript::Asked().empty());
        windows.clear();
        releaseClosedWindows();
    }
    DownProgModule::gDPD = {nullptr};
}

TEST_F(AppWindowLifeTest, EndedFromOutsideUnderAQuestionTheWindowOutlivesTheQuestion) {
    // A termination signal arrives while a question of the main window is up.
    // The window closes, but the question belongs to it and the code that
    // asked runs on when the question ends: the window is torn down only then.
    openWindow();
    const std::weak_ptr<cWin> window = Globals::MainWin;
    bool aliveWhileAsked = false;
    {
        QMessageBox question(QMessageBox::Question, "Vidmori", "?", QMessageBox::Ok,
                             Globals::MainWin->Widget());
        QTimer::singleShot(0, [&] {
            fw::QuitUnattended();
            QTimer::singleShot(300, [&] {
                aliveWhileAsked = !window.expired();
                question.reject();
            });
        });
        question.exec();
    }
    EXPECT_TRUE(aliveWhileAsked);
    EXPECT_EQ(quits(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.expired(); }, 5000)) << "torn down after the question";
}

TEST_F(AppWindowLifeTest, TheProgramsEndTakesDownAWindowRetiredUnderAQuestion) {
    // As above, but the program ends as soon as the question's loop has, with
    // no further turn of the event loop: its end still takes the window down
    // before the QApplication goes.
    openWindow();
    const std::weak_ptr<cWin> window = Globals::MainWin;
    {
        QMessageBox question(QMessageBox::Question, "Vidmori", "?", QMessageBox::Ok,
                             Globals::MainWin->Widget());
        QTimer::singleShot(0, [&] {
            fw::QuitUnattended();
            QTimer::singleShot(0, [&] { question.reject(); });
        });
        question.exec();
    }
    EXPECT_EQ(quits(), 1);
    EXPECT_EQ(app().TearDown(), 0);
    EXPECT_TRUE(window.expired());
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(AppWindowLifeTest, TheProgramsEndWaitsForThePoolOnlyAFewSeconds) {
    // Work on Qt's pool that outlasts the end's wait (a still frame read
    // from a file that does not answer): the end goes on without it and
    // says how many threads are still at work.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->waitForDone(); // nothing of an earlier test's
    // Shared: the work holds them also if the test ends before it.
    const auto release = std::make_shared<QSemaphore>();
    const auto finished = std::make_shared<std::atomic<bool>>(false);
    pool->start([release, finished] {
        release->tryAcquire(1, 20000);
        *finished = true;
    });
    openWindow();
    testing::internal::CaptureStderr();
    const int left = app().TearDown();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(*finished) << "the end waited for the work to finish";
    release->release();
    EXPECT_TRUE(pool->waitForDone(20000));
    EXPECT_EQ(left, 0);
    EXPECT_NE(log.find("vidmori: 1 thread(s) of the thread pool still at work at the end"), std::string::npos)
        << log;
}

TEST_F(AppWindowLifeTest, TheWindowsChoicesSurviveARestart) {
    fs::create_directories(volumes() / "Pod" / "iPod_Control");
    {
        cWin &w = openWindow();
        w.tclb->ChooseRow(0);
        w.SList->ChooseRow(1); // "Item A2"
        w.OutFolderEF->SetText("/srv/out dir");
        w.OutTypeRB[3]->SetValue(true);
        w.ShowOutFileCB->SetValue(false);
        w.AutoCB->SetValue(true);
        w.iPodEF->SetText("Pod");
        w.DisclosureTriangle1->SetValue(false);
        w.OutputPresetMenu->ChooseRow(w.OutputPresetMenu->ListCount() - 1); // "保存"
        ASSERT_EQ(w.Width(), 700);
        ASSERT_TRUE(fw::Quit());
    }
    releaseClosedWindows();
    ASSERT_TRUE(fs::exists(preferencesFolder() / "Vidmori.prf"));

    // A fresh start reads the preferences file anew.
    Globals::Reset();
    ASSERT_TRUE(app().Event_Open());
    fs::remove_all(volumes() / "Pod");
    cWin &w = openWindow();
    if (w.ItemSettingTimer->Mode() != fw::Timer::ModeOff)
        w.ItemSettingTimer_Action(); // the item is chosen a moment after the type
    EXPECT_EQ(w.tclb->Text(), "Type A");
    EXPECT_EQ(w.SList->Text(), "Item A2");
    EXPECT_EQ(w.OutFolderEF->Text(), "/srv/out dir");
    EXPECT_TRUE(w.OutTypeRB[3]->Value()) << "chosen as stored, though no iPod is mounted now";
    EXPECT_FALSE(w.OutTypeRB[3]->Enabled());
    EXPECT_FALSE(w.ShowOutFileCB->Value());
    EXPECT_TRUE(w.AutoCB->Value());
    EXPECT_EQ(w.iPodEF->Text(), "Pod");
    EXPECT_FALSE(w.DisclosureTriangle1->Value());
    EXPECT_EQ(w.Width(), 700);
    const Strings menu = rows(*w.OutputPresetMenu);
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[menu.size() - 3], "/srv/out dir") << "the saved template, after the default ones";
    EXPECT_EQ(menu.back(), "保存");
}

} // namespace
} // namespace apptest
