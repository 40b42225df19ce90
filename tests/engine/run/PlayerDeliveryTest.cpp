// Delivery of a good output to a portable player (output type 4) through the
// fake device: the connection with its one question, the track and its tags,
// the progress in the window, and the bar back at 0 of 100 afterwards. The
// output always stays beside the input.
#include "RunTestSupport.h"

#include "engine/run/MyNjbQRN.h"
#include "engine/run/cWinRunSteps.h"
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
};

class PlayerDeliveryTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        script = std::make_shared<FakePlayerDevice::Script>();
        player::setDeviceFactory([s = script] { return std::make_unique<FakePlayerDevice>(s); });
    }
    void TearDown() override {
        player::setDeviceFactory(nullptr);
        RunTest::TearDown();
    }
    std::shared_ptr<FakePlayerDevice::Script> script;
};

TEST_F(PlayerDeliveryTest, TheOutputIsSentWithItsTagsOrTheFailureIsLogged) {
    const std::vector<PlayerCase> cases = {
        {"attached",
         1,
         true,
         false,
         {"MTPデバイスに接続しました...", "MTPデバイス接続を解除しました..."},
         true},
        {"attached after the question",
         2,
         true,
         true,
         {"MTPデバイスに接続しました...", "MTPデバイス接続を解除しました..."},
         true},
        {"no player", 0, true, true, {"MTPデバイス接続に失敗しました..."}, false},
        {"transfer fails",
         1,
         false,
         false,
         {"MTPデバイスに接続しました...", "転送エラー...", "fake transfer failed",
          "MTPデバイス接続を解除しました..."},
         true},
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
        runQueue(w);
        const Finished &f = finishedOf(job);
        EXPECT_EQ(job->ErrNum, 0) << "the conversion itself succeeded";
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
