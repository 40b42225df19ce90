// Delivery of a good output to a portable player (output type 4) through the
// fake device: the connection with its one question, the track and its tags,
// the progress in the window, the bar back at 0 of 100 afterwards, and 112 in
// the job file when nothing was sent. The output always stays beside the
// input, also when a stop or Quit comes during the transfer (through a player
// that holds its transfer until stopped) or while the player is asked for.
#include "RunTestSupport.h"

#include <stdexcept>

#include "engine/run/MyNjbQRN.h"
#include "engine/run/cWinRunSteps.h"
#include "platform/desktop/FakeLauncher.h"
#include "platform/desktop/Launcher.h"
#include "platform/framework/ui/Application.h"
#include "platform/player/FakePlayerDevice.h"

namespace runtest {
namespace {

using player::FakePlayerDevice;

const char *const kQuestion =
    "MTPデバイス接続し、OKをクリックして下さい...\nキャンセルする場合はそのままOKをクリックして下さい...";

struct PlayerCase {
    std::string name;
    int connectsOnAttempt;
    bool sendResult;
    bool asked;
    std::vector<std::string> lines; // after the output line
    bool sent;
    std::int32_t errNum; // nothing sent: 112
};

class PlayerDeliveryTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        script = std::make_shared<FakePlayerDevice::Script>();
        player::setDeviceFactory([s = script] { return std::make_unique<FakePlayerDevice>(s); });
        launcher = std::make_shared<desktop::FakeLauncher>();
        desktop::setLauncher(launcher);
    }
    void TearDown() override {
        desktop::setLauncher(nullptr);
        player::setDeviceFactory(nullptr);
        RunTest::TearDown();
    }
    std::shared_ptr<FakePlayerDevice::Script> script;
    // Records the applications a finished job's result is sent to.
    std::shared_ptr<desktop::FakeLauncher> launcher;

    // Waits until the transfer of the job's output is under way (the player holds it).
    void transferring(cWin &w, const std::shared_ptr<CConvSetting> &job) {
        ASSERT_TRUE(waitUntil([&] { return w.mNjb && w.mNjb->Sending() && !w.LeftTimeST->Text().empty(); }))
            << w.LogEf->Text();
        EXPECT_TRUE(fs::exists(job->OutputRealFile)) << "the conversion has finished";
    }
    // The job's output, its tags and a job file of its own, in a main window
    // or a progress-only one.
    std::shared_ptr<CConvSetting> deliveryJob(bool progressOnly, cWin *&w) {
        const fs::path input = media() / "clip.mov";
        makeMovie(input, 1.0);
        const std::string line = ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"");
        std::shared_ptr<CConvSetting> job;
        if (progressOnly) {
            w = &progressOnlyWindow(input, {line}, &job);
        } else {
            w = &newWindow();
            job = queue(*w, input, {line});
        }
        job->OutputType = 4;
        job->LaunchApp = "/usr/bin/true"; // the sender, sent the result when the job ends
        EXPECT_TRUE(job->WriteData(fw::FolderItem::FromPath((root() / "clip.vjb").string()), false));
        if (!progressOnly)
            w->DoStartAction();
        return job;
    }
    // What the job file says of the job: "ErrNum|ErrStr|OutputRealFile".
    std::string jobFileResult() const {
        CConvSetting back;
        EXPECT_TRUE(back.ReadData(*fw::FolderItem::FromPath((root() / "clip.vjb").string()), true));
        return std::to_string(back.ErrNum) + "|" + back.ErrStr + "|" + back.OutputRealFile;
    }
};

// A stop that comes while the finished job's output goes to the player ends
// the transfer; then, and only then, the job ends with the stop's number. The
// output stays.
TEST_F(PlayerDeliveryTest, AStopDuringTheTransferEndsItAndTheJobWithTheStopsNumber) {
    for (const bool progressOnly : {false, true}) {
        SCOPED_TRACE(progressOnly ? "the progress window's stop" : "中止");
        *script = FakePlayerDevice::Script();
        script->holdUntilStopped = true;
        cWin *w = nullptr;
        const auto job = deliveryJob(progressOnly, w);
        transferring(*w, job);
        if (progressOnly)
            DownProgressWindow::Existing()->dStp_MouseDown(0, 5, 5);
        else
            w->StopPB_Action(1);
        ASSERT_TRUE(waitUntil([&] { return !w->tccs; })) << w->LogEf->Text();
        const std::string log = w->LogEf->Text();
        EXPECT_EQ(job->ErrNum, progressOnly ? -60 : -128) << log;
        EXPECT_NE(log.find("転送エラー...\n転送を中止しました...\nMTPデバイス接続を解除しました..."),
                  std::string::npos)
            << log;
        EXPECT_TRUE(fs::exists(job->OutputRealFile)) << "the output stays beside the input";
        EXPECT_TRUE(fileNames(trash()).empty());
        EXPECT_EQ(script->disconnects, 1);
        EXPECT_EQ(jobFileResult(), std::to_string(job->ErrNum) + "||" + job->OutputRealFile);
        EXPECT_EQ(launcher->requests.size(), 1u) << "the result goes to the job's sender";
        launcher->requests.clear();
        if (progressOnly) {
            ASSERT_TRUE(waitUntil([&] { return w->Closed(); }));
        }
        fs::remove(job->OutputRealFile);
    }
}

// Quitting while the output goes to the player neither trashes the finished
// output nor waits for ever: the transfer is stopped, the job finishes with
// the quit's result and its output named, and the output stays.
TEST_F(PlayerDeliveryTest, QuittingDuringTheTransferKeepsTheFinishedOutput) {
    for (const bool progressOnly : {false, true}) {
        SCOPED_TRACE(progressOnly ? "a progress-only window" : "the main window");
        *script = FakePlayerDevice::Script();
        script->holdUntilStopped = true;
        cWin *w = nullptr;
        const auto job = deliveryJob(progressOnly, w);
        transferring(*w, job);
        int quits = 0;
        fw::SetQuitAction([&] { ++quits; });
        if (!progressOnly)
            fw::DialogScript::Push(fw::DialogAnswer::Press("終了"));
        EXPECT_TRUE(fw::Quit());
        fw::SetQuitAction({});
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(w->tccs) << "the job has finished";
        EXPECT_FALSE(w->mNjb);
        EXPECT_TRUE(fs::exists(job->OutputRealFile)) << "the finished output is kept";
        EXPECT_TRUE(fileNames(trash()).empty());
        EXPECT_EQ(script->disconnects, 1);
        EXPECT_EQ(jobFileResult(), "-128|アプリケーション終了による変換中止|" + job->OutputRealFile);
        EXPECT_TRUE(launcher->requests.empty()) << "the sender was started during the quit";
        EXPECT_NE(w->LogEf->Text().find("転送を中止しました..."), std::string::npos) << w->LogEf->Text();
        fs::remove(job->OutputRealFile);
    }
}

// The program ended from outside (SIGTERM, SIGHUP) while the player is asked
// for: the finished output stays where it is, the job file records the quit
// with that output, and the delivery goes no further (the player would have
// answered the second attempt).
TEST_F(PlayerDeliveryTest, AQuitUnderThePlayersQuestionKeepsTheOutputAndSendsNothing) {
    for (const bool progressOnly : {false, true}) {
        SCOPED_TRACE(progressOnly ? "a progress-only window" : "the main window");
        *script = FakePlayerDevice::Script();
        script->connectsOnAttempt = 2;
        int quits = 0;
        fw::SetQuitAction([&] { ++quits; });
        fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect([](const fw::DialogRequest &r) {
            EXPECT_EQ(r.Text, kQuestion);
            fw::QuitUnattended(); // what a termination signal does, while the question is up
        }));
        cWin *w = nullptr;
        const auto job = deliveryJob(progressOnly, w);
        ASSERT_TRUE(waitUntil([&] { return quits == 1 && !w->tccs; })) << w->LogEf->Text();
        fw::SetQuitAction({});
        const std::string log = w->LogEf->Text();
        EXPECT_EQ(script->connectAttempts, 1) << log;
        EXPECT_TRUE(script->sent.empty());
        EXPECT_EQ(log.find("MTPデバイスに接続しました..."), std::string::npos) << log;
        EXPECT_FALSE(w->mNjb);
        EXPECT_TRUE(fs::exists(job->OutputRealFile)) << "the finished output is kept";
        EXPECT_TRUE(fileNames(trash()).empty());
        EXPECT_EQ(jobFileResult(), "-128|アプリケーション終了による変換中止|" + job->OutputRealFile);
        EXPECT_TRUE(launcher->requests.empty()) << "the sender was started during the quit";
        fs::remove(job->OutputRealFile);
    }
}

// However a question of the finish is left, the quit's hook goes with it: a
// quit afterwards ends nothing through it (its job has ended by then, and
// ending it again would run its finish twice). The question has no way out
// but its answer, an exception and a quit under it.
TEST_F(PlayerDeliveryTest, AQuestionOfTheFinishLeavesNoQuitHookBehind) {
    struct Case {
        const char *what;
        std::function<void(cWin &)> ask;
        bool throws;
        bool endedUnder;
    };
    const auto quit = [](cWin &w) {
        return w.FinishDeliveryForQuit(-128, "アプリケーション終了による変換中止");
    };
    const std::vector<Case> cases = {
        {"answered", [](cWin &) {}, false, false},
        {"left by an exception", [](cWin &) { throw std::runtime_error("the dialog failed"); }, true, false},
        {"ended by a quit under it", [&](cWin &w) { EXPECT_TRUE(quit(w)); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cWin &w = newWindow();
        int ended = 0;
        const auto ask = [&] { c.ask(w); };
        const auto endNow = [&] { ++ended; };
        if (c.throws)
            EXPECT_THROW(runhalf::AskDuringFinish(w, ask, endNow), std::runtime_error);
        else
            EXPECT_EQ(runhalf::AskDuringFinish(w, ask, endNow), !c.endedUnder);
        EXPECT_EQ(ended, c.endedUnder ? 1 : 0);
        EXPECT_FALSE(w.RunState().endUnderQuestion);
        EXPECT_FALSE(quit(w)) << "a later quit found the question's hook";
        EXPECT_EQ(ended, c.endedUnder ? 1 : 0);
    }
}

TEST_F(PlayerDeliveryTest, TheOutputIsSentWithItsTagsOrTheFailureIsLogged) {
    const std::vector<PlayerCase> cases = {
        {"attached",
         1,
         true,
         false,
         {"MTPデバイスに接続しました...", "MTPデバイス接続を解除しました..."},
         true,
         0},
        {"attached after the question",
         2,
         true,
         true,
         {"MTPデバイスに接続しました...", "MTPデバイス接続を解除しました..."},
         true,
         0},
        {"no player",
         0,
         true,
         true,
         {"MTPデバイス接続に失敗しました...", "Delivery failed Error#=112"},
         false,
         112},
        {"transfer fails",
         1,
         false,
         false,
         {"MTPデバイスに接続しました...", "転送エラー...", "fake transfer failed",
          "Delivery failed Error#=112", "MTPデバイス接続を解除しました..."},
         true,
         112},
    };
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    for (const PlayerCase &c : cases) {
        SCOPED_TRACE(c.name);
        *script = FakePlayerDevice::Script();
        script->connectsOnAttempt = c.connectsOnAttempt;
        script->sendResult = c.sendResult;
        if (c.asked)
            fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect(
                [](const fw::DialogRequest &r) { EXPECT_EQ(r.Text, kQuestion); }));
        cWin &w = newWindow();
        const auto job = queue(w, input, {ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")},
                               [](CConvSetting &j) {
                                   j.OutputType = 4;
                                   j.ShowOutFile = "True";
                               });
        retag(w, *job, [](CConvSetting &j) {
            j.mTitle = "題名";
            j.mArtist = "Artist";
            j.mYear = "2007年";
        });
        ASSERT_TRUE(job->WriteData(fw::FolderItem::FromPath((root() / "clip.vjb").string()), false));
        runQueue(w);
        const Finished &f = finishedOf(job);
        EXPECT_EQ(jobFileResult(),
                  c.errNum == 0 ? "0||" + job->OutputRealFile : "112|Delivery failed|" + job->OutputRealFile)
            << f.log;
        std::string expected = "\"" + job->OutputRealFile + "\"に変換しました...\n";
        for (const std::string &line : c.lines)
            expected += line + "\n";
        expected += "変換所要時間";
        EXPECT_NE(f.log.find(expected), std::string::npos) << f.log;
        EXPECT_EQ(script->connectAttempts, c.connectsOnAttempt == 1 ? 1 : 2);
        EXPECT_EQ(script->disconnects, c.connectsOnAttempt == 0 ? 0 : 1);
        ASSERT_EQ(script->sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            const NjbTrackQrn &t = script->sent[0];
            EXPECT_EQ(t.Path(), job->OutputRealFile);
            EXPECT_EQ(t.FileSize(), fs::file_size(job->OutputRealFile));
            EXPECT_EQ(t.Title(), "題名");
            EXPECT_EQ(t.Artist, "Artist");
            EXPECT_EQ(t.Album, "");
            EXPECT_EQ(t.Year, 2007u);
        }
        EXPECT_TRUE(fs::exists(job->OutputRealFile));
        EXPECT_EQ(w.ConvPBar->Value(), 0);
        EXPECT_EQ(w.ConvPBar->Maximum(), 100);
        EXPECT_EQ(w.LeftTimeST->Text(), "");
        EXPECT_FALSE(w.mNjb);
        EXPECT_TRUE(revealer_->revealed.empty());
    }
}

TEST_F(PlayerDeliveryTest, ProgressShowsInTheBarAndTheLabel) {
    cWin &w = newWindow();
    MyNjbQRN device(w);
    for (const std::int32_t percent : {0, 57, 100}) {
        device.Event_WriteTrack(1, 2, percent);
        EXPECT_EQ(w.ConvPBar->Value(), percent);
        EXPECT_EQ(w.LeftTimeST->Text(), "MTPデバイスに転送しています...." + std::to_string(percent) + "%");
    }
}

TEST_F(PlayerDeliveryTest, OnlyTheGivenTagsGoWithTheTrack) {
    struct TagCase {
        std::string year, trackNumber;
        std::uint32_t yearSent, trackSent;
    };
    for (const TagCase &c : std::vector<TagCase>{{"", "", 0, 0},
                                                 {"2007年", "3/12", 2007, 3},
                                                 {"abc", "x", 0, 0},
                                                 {"99999999999", "", 4294967295u, 0}}) {
        CConvSetting job;
        job.mTitle = "";
        job.mYear = c.year;
        job.mTrackNumber = c.trackNumber;
        const NjbTrackQrn t = runhalf::PlayerTrack(job, "/m/a.m4a", 5ull << 30);
        EXPECT_EQ(t.Path(), "/m/a.m4a");
        EXPECT_EQ(t.FileSize(), 5ull << 30) << "the real size, also past 4 GiB";
        EXPECT_EQ(t.Title(), "");
        EXPECT_EQ(t.Artist, "");
        EXPECT_EQ(t.Genre, "");
        EXPECT_EQ(t.Year, c.yearSent) << c.year;
        EXPECT_EQ(t.TrackNumber, c.trackSent) << c.trackNumber;
    }
}

} // namespace
} // namespace runtest
