// Delivery of a good output to the music library (output type 2) and an iPod
// (3): what is added where, the log lines, the tags handed to the library as
// data, and the removal of the output when the preferences ask for it.
#include "RunTestSupport.h"

#include "app/ExtEditFieldClass.h"
#include "platform/musiclibrary/FakeMusicLibrary.h"
#include "settings/PreferClass.h"

namespace runtest {
namespace {

using musiclibrary::FakeMusicLibrary;
using musiclibrary::TrackData;

struct DeliveryCase {
    std::string name;
    std::int32_t outputType;
    std::string iPodName; // the job's
    bool launches;
    std::int32_t addResult;
    bool removeAfterAdding;
    std::function<void(CConvSetting &)> tags;
    std::vector<std::string> lines; // the log lines after the output line, in order
    std::optional<TrackData> written;
    bool fileStays;
    std::int32_t errNum = 0; // a failed add ends the job with 112
};

// The lines of an add that failed: where to, why, and the job's error.
std::vector<std::string> notAdded(const std::string &where, const std::string &why) {
    return {where + "に追加できませんでした...", why, "Delivery failed Error#=112"};
}

TrackData data(std::string name, std::string genre, std::string videoKind = "") {
    TrackData d;
    d.name = std::move(name);
    d.genre = std::move(genre);
    d.videoKind = std::move(videoKind);
    return d;
}

class DeliveryTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        library_ = std::make_shared<FakeMusicLibrary>();
        musiclibrary::setLibrary(library_);
        if (!Globals::gPref)
            Globals::gPref = std::make_shared<PreferClass>();
    }
    void TearDown() override {
        musiclibrary::setLibrary(nullptr);
        RunTest::TearDown();
    }
    std::shared_ptr<FakeMusicLibrary> library_;
};

TEST_F(DeliveryTest, AGoodOutputGoesToTheLibraryOrTheiPodWithItsTags) {
    const auto abcRock = [](CConvSetting &j) {
        j.mTitle = "abc";
        j.mGenre = "Rock";
    };
    const std::vector<DeliveryCase> cases = {
        {"library",
         2,
         "",
         true,
         1234,
         false,
         abcRock,
         {"iTuneに追加しました...", "タイトルを設定...", "ジャンルを設定..."},
         data("abc", "Rock"),
         true},
        {"library, removed after adding",
         2,
         "",
         true,
         77,
         true,
         abcRock,
         {"iTuneに追加しました...", "タイトルを設定...", "ジャンルを設定..."},
         data("abc", "Rock"),
         false},
        {"add not sent", 2, "", true, -1, true, abcRock, notAdded("iTune", "the fake library refuses"),
         std::nullopt, true, 112},
        {"nothing came back", 2, "", true, 0, true, abcRock, notAdded("iTune", "the fake library refuses"),
         std::nullopt, true, 112},
        {"library not reachable", 2, "", false, 1234, true, abcRock,
         notAdded("iTune", "ミュージックライブラリを開けません"), std::nullopt, true, 112},
        {"no iPod named", 3, "", true, 1234, true, abcRock, notAdded("iPod", "追加するiPodの名前が空です"),
         std::nullopt, true, 112},
        {"iPod refuses", 3, "My iPod", true, 0, true, abcRock,
         notAdded("My iPod", "the fake library refuses"), std::nullopt, true, 112},
        {"iPod, music video",
         3,
         "My iPod",
         true,
         5,
         true,
         [](CConvSetting &j) {
             j.mTitle = "abc";
             j.mVideoType = "kVdV";
         },
         {"My iPodに追加しました...", "タイトルを設定...", "ビデオタイプを設定..."},
         data("abc", "", "Music Video"),
         false},
        {"no tags",
         2,
         "",
         true,
         9,
         false,
         [](CConvSetting &) {},
         {"iTuneに追加しました..."},
         TrackData{},
         true},
    };
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    for (const DeliveryCase &c : cases) {
        SCOPED_TRACE(c.name);
        *library_ = FakeMusicLibrary();
        library_->launchResult = c.launches;
        library_->addResult = c.addResult;
        Globals::gPref->mRmAfterAddedToiTunes = c.removeAfterAdding;
        cWin &w = newWindow();
        w.iPodEF->SetText("not this one");
        const auto job = queue(w, input, {ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")},
                               [&](CConvSetting &j) {
                                   j.OutputType = c.outputType;
                                   j.ShowOutFile = "True";
                                   j.iPodName = c.iPodName;
                               });
        retag(w, *job, [&](CConvSetting &j) {
            j.mTitle.clear();
            j.mArtist.clear();
            j.mGenre.clear();
            c.tags(j);
        });
        runQueue(w);
        const Finished &f = finishedOf(job);
        EXPECT_EQ(job->ErrNum, c.errNum) << f.log;
        const std::string out = job->OutputRealFile;
        ASSERT_FALSE(out.empty()) << f.log;
        std::string expected = "\"" + out + "\"に変換しました...\n";
        for (const std::string &line : c.lines)
            expected += line + "\n";
        expected += "変換所要時間";
        EXPECT_NE(f.log.find(expected), std::string::npos) << f.log;

        const bool asked = c.outputType == 2 || !c.iPodName.empty();
        EXPECT_EQ(library_->launches, asked ? 1 : 0);
        if (asked && c.launches) {
            ASSERT_EQ(library_->added.size(), 1u);
            EXPECT_EQ(library_->added[0].path, out);
            EXPECT_EQ(library_->added[0].source, c.iPodName);
        } else {
            EXPECT_TRUE(library_->added.empty());
        }
        if (c.written) {
            ASSERT_EQ(library_->written.size(), 1u);
            EXPECT_EQ(library_->written[0].id, c.addResult);
            EXPECT_EQ(library_->written[0].source, c.iPodName);
            EXPECT_EQ(library_->written[0].data, *c.written);
        } else {
            EXPECT_TRUE(library_->written.empty());
        }
        EXPECT_EQ(fs::exists(out), c.fileStays);
        EXPECT_TRUE(revealer_->revealed.empty()) << "a delivered file is not revealed";
    }
}

// A job file names its own iPod: the track goes there, whatever iPod the
// window's field (filled from the preferences) names, and the job file tells
// of the success.
TEST_F(DeliveryTest, AJobFilesiPodNameChoosesTheiPod) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    CConvSetting made(input.string(), "");
    made.Command = {ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")};
    made.OutputType = 3;
    made.iPodName = "マイiPod";
    made.AutoStart = "False";
    made.ShowOutFile = "False";
    const auto file = fw::FolderItem::FromPath((root() / "pod.vjb").string());
    ASSERT_TRUE(made.WriteData(file, false));
    cWin &w = newWindow();
    w.iPodEF->SetText("Other");
    w.FileOpen(*file);
    ASSERT_EQ(w.mFile.size(), 1u) << w.LogEf->Text();
    const std::shared_ptr<CConvSetting> job = w.mFile[0];
    runQueue(w);
    EXPECT_NE(w.LogEf->Text().find("マイiPodに追加しました..."), std::string::npos) << w.LogEf->Text();
    ASSERT_EQ(library_->added.size(), 1u);
    EXPECT_EQ(library_->added[0].source, "マイiPod");
    ASSERT_EQ(library_->written.size(), 1u);
    EXPECT_EQ(library_->written[0].source, "マイiPod");
    CConvSetting back;
    ASSERT_TRUE(back.ReadData(*file, true));
    EXPECT_EQ(back.ErrNum, 0) << back.ErrStr;
    EXPECT_EQ(back.OutputRealFile, job->OutputRealFile);
    EXPECT_TRUE(fs::exists(back.OutputRealFile));
}

TEST_F(DeliveryTest, TheVideoKindReachesTheLibraryAsItsWord) {
    const std::vector<std::pair<std::string, std::string>> cases = {{"kVdM", "Movie"},
                                                                    {"KVDV", "Music Video"},
                                                                    {"kvdt", "TV Show"},
                                                                    {"ムービー", "Movie"},
                                                                    {"テレビ番組", "TV Show"},
                                                                    {"kVdX", ""},
                                                                    {"", ""}};
    cWin &w = newWindow();
    for (const auto &[code, word] : cases) {
        SCOPED_TRACE(code);
        library_->written.clear();
        w.LogEf->SetText("");
        w.tccs = std::make_shared<CConvSetting>();
        w.tccs->mVideoType = code;
        w.SetITTrackData(42, "src");
        ASSERT_EQ(library_->written.size(), 1u);
        EXPECT_EQ(library_->written[0].data.videoKind, word);
        EXPECT_EQ(w.LogEf->Text(), word.empty() ? "" : "ビデオタイプを設定...\n");
    }
    w.tccs.reset();
    library_->written.clear();
    w.SetITTrackData(42, "");
    EXPECT_TRUE(library_->written.empty()) << "no job, no tags";
}

} // namespace
} // namespace runtest
