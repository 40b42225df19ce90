// A job file that asks for the music library, run by the program itself in a
// progress-only window with a private home: the converted file is copied into
// the library under the Music folder, its tags and a new id go into the
// library's index, and the output is removed only when the preferences ask.
// A delivery that cannot be done (no library, no iPod, no player) fails the
// job with 112 and keeps the output.
#include "RunTestSupport.h"

#include "platform/musiclibrary/LocalLibrary.h"
#include "settings/PreferClass.h"

#include <sqlite3.h>

namespace runtest {
namespace {

struct IndexRow {
    std::int32_t id = 0;
    std::string location, name, artist, genre, year, videoKind;
};

std::vector<IndexRow> readIndex(const fs::path &index) {
    std::vector<IndexRow> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, location, name, artist, genre, year, video_kind FROM tracks ORDER BY id",
                       -1, &s, nullptr);
    auto text = [&](int c) { return std::string(reinterpret_cast<const char *>(sqlite3_column_text(s, c))); };
    while (s && sqlite3_step(s) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(s, 0), text(1), text(2), text(3), text(4), text(5), text(6)});
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

class HeadlessDeliveryTest : public RunTest {};

TEST_F(HeadlessDeliveryTest, AJobFileForTheLibraryLeavesATrackWithItsTags) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    const fs::path library = root() / "home/Music/Vidmori";
    const std::string program = std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori";

    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed after adding" : "kept");
        PreferClass pref;
        pref.ReadData();
        pref.mRmAfterAddedToiTunes = remove;
        ASSERT_TRUE(pref.WriteData());

        CConvSetting job(input.string(), "");
        job.Command = {ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")};
        job.OutputType = 2;
        job.OnlyProgress = true;
        job.AutoStart = "True";
        job.ShowOutFile = "False";
        // The title as the tag editor leaves it: the queue row shows InputTitle.
        job.mTitle = "題名 \"$(touch pwned)\"";
        job.InputTitle = job.mTitle;
        job.mArtist = "アーティスト";
        job.mGenre = "Rock";
        job.mYear = "2007";
        job.mVideoType = "kVdV";
        const fs::path jobFile = root() / (remove ? "remove.vjb" : "keep.vjb");
        ASSERT_TRUE(job.WriteData(fw::FolderItem::FromPath(jobFile.string()), false));

        const fw::ShellRunResult r = fw::Shell::Run({program, jobFile.string()}, 120000);
        ASSERT_TRUE(r.status.Ok()) << r.output;

        CConvSetting back;
        ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(jobFile.string()), true));
        ASSERT_EQ(back.ErrNum, 0) << back.ErrStr;
        ASSERT_FALSE(back.OutputRealFile.empty());
        EXPECT_EQ(fs::path(back.OutputRealFile).parent_path(), media());
        EXPECT_EQ(fs::exists(back.OutputRealFile), !remove);

        const std::vector<IndexRow> rows = readIndex(library / musiclibrary::LocalLibrary::kIndexName);
        ASSERT_EQ(rows.size(), remove ? 2u : 1u);
        const IndexRow &row = rows.back();
        EXPECT_GT(row.id, 0);
        EXPECT_EQ(fs::path(row.location).parent_path(), library);
        EXPECT_EQ(probe(row.location).audio, std::vector<std::string>{"aac"});
        EXPECT_EQ(row.name, job.mTitle);
        EXPECT_EQ(row.artist, "アーティスト");
        EXPECT_EQ(row.genre, "Rock");
        EXPECT_EQ(row.year, "2007");
        EXPECT_EQ(row.videoKind, "Music Video");
        if (remove) {
            EXPECT_NE(rows[0].id, rows[1].id);
        }
    }
    EXPECT_FALSE(fs::exists(root() / "pwned"));
    EXPECT_FALSE(fs::exists(media() / "pwned"));
}

// A job file for a player, run by the program itself while no player is
// attached (the question for one goes unanswered without a screen): the job
// file says that the delivery failed, and the output stays beside the input.
TEST_F(HeadlessDeliveryTest, AJobFileForAPlayerWithNoneAttachedFailsWithItsOutputKept) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    const std::string program = std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori";
    CConvSetting job(input.string(), "");
    job.Command = {ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")};
    job.OutputType = 4;
    job.OnlyProgress = true;
    job.AutoStart = "True";
    job.ShowOutFile = "False";
    const fs::path jobFile = root() / "player.vjb";
    ASSERT_TRUE(job.WriteData(fw::FolderItem::FromPath(jobFile.string()), false));

    const fw::ShellRunResult r = fw::Shell::Run({program, jobFile.string()}, 120000);
    ASSERT_TRUE(r.status.Ok()) << r.output;

    CConvSetting back;
    ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(jobFile.string()), true));
    EXPECT_EQ(back.ErrNum, 112) << r.output;
    EXPECT_EQ(back.ErrStr, "Delivery failed");
    EXPECT_EQ(fs::path(back.OutputRealFile).parent_path(), media());
    EXPECT_TRUE(fs::exists(back.OutputRealFile));
}

// What the system library answers when it cannot take the file: the reason
// naming the library or the iPod goes into the log, the job fails with 112,
// and the output stays beside the input.
TEST_F(HeadlessDeliveryTest, AnAddThatCannotBeDoneIsLoggedAndFailsTheJob) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    const fs::path home = root() / "home";
    const fs::path volumes = root() / "volumes";
    fs::create_directories(volumes / "Empty/iPod_Control"); // an iPod without its database
    vmtest::ScopedEnv volumesEnv("VIDMORI_VOLUMES_DIR", volumes.string());
    vmtest::writeFile(home / "Music", "a file where the Music folder should be");
    const struct {
        std::string name;
        std::int32_t outputType;
        std::string iPod;
        std::vector<std::string> lines;
    } cases[] = {
        {"Music is a file",
         2,
         "",
         {"iTuneに追加できませんでした...",
          "ライブラリのフォルダ\"" + (home / "Music/Vidmori").string() + "\"を作れません"}},
        {"iPod without a database",
         3,
         "Empty",
         {"Emptyに追加できませんでした...",
          "iPod\"" + (volumes / "Empty").string() + "\"のデータベースを読めません"}},
        {"no such iPod",
         3,
         "Gone",
         {"Goneに追加できませんでした...", "\"Gone\"という名前のiPodはマウントされていません"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cWin &w = newWindow();
        const auto job = queue(w, input, {ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")},
                               [&](CConvSetting &j) {
                                   j.OutputType = c.outputType;
                                   j.iPodName = c.iPod;
                               });
        runQueue(w);
        const Finished &f = finishedOf(job);
        EXPECT_EQ(job->ErrNum, 112) << f.log;
        EXPECT_EQ(job->ErrStr, "Delivery failed");
        std::string expected = "\"" + job->OutputRealFile + "\"に変換しました...\n";
        for (const std::string &line : c.lines)
            expected += line + "\n";
        expected += "Delivery failed Error#=112\n";
        EXPECT_NE(f.log.find(expected), std::string::npos) << f.log;
        EXPECT_TRUE(fs::exists(job->OutputRealFile)) << "the output stays";
        fs::remove(job->OutputRealFile);
    }
}

} // namespace
} // namespace runtest
