// The local library: files copied in under free names, tracks in an SQLite
// index with 32-bit ids, tags written as data, each track's length and sound
// rates read from its file, and an index that a crash in the middle of a
// change leaves readable and an older program's index that stays usable.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProbedMedia.h"
#include "platform/musiclibrary/FileCopy.h"
#include "platform/musiclibrary/LocalLibrary.h"
#include "platform/musiclibrary/MusicLibrary.h"
#include "tests/support/FfmpegRun.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using musiclibrary::LocalLibrary;
using musiclibrary::TrackData;

using vmtest::readFile;
using vmtest::writeFile;

// A directory iterator gives entries in no fixed order, so the names are sorted to be comparable
// with a written list.
std::vector<std::string> names(const fs::path &folder) {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LocalLibrary, AFileAddedTwiceBecomesTwoTracksWithTwoCopiesAndTheFirstStays) {
    vmtest::TempFolder tmp;
    const fs::path source = tmp / "in/clip.m4a";
    writeFile(source, "first bytes");
    LocalLibrary lib(tmp / "Music/Vidmori");

    const std::int32_t first = lib.Add(source);
    ASSERT_GT(first, 0);
    // The source changes between the two adds, so the content of each copy tells which add made
    // it.
    writeFile(source, "second, longer bytes");
    const std::int32_t second = lib.Add(source);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);

    const auto a = lib.Find(first), b = lib.Find(second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(fs::path(a->location).filename(), "clip.m4a");
    EXPECT_EQ(fs::path(b->location).filename(), "clip 2.m4a");
    EXPECT_EQ(readFile(a->location), "first bytes") << "the first copy is never overwritten";
    EXPECT_EQ(readFile(b->location), "second, longer bytes");
    EXPECT_EQ(a->data.name, "clip");
    EXPECT_EQ(readFile(source), "second, longer bytes") << "the original stays";
    // The expected order is that of the bytes: "L" sorts before "c", and the space in "clip 2.m4a"
    // before the dot in "clip.m4a".
    EXPECT_EQ(names(tmp / "Music/Vidmori"),
              (std::vector<std::string>{"Library.sqlite", "clip 2.m4a", "clip.m4a"}))
        << "no temporary file is left";
}

TEST(LocalLibrary, TagsAreWrittenAsDataAndEmptyValuesLeaveTheTrackAlone) {
    vmtest::TempFolder tmp;
    writeFile(tmp / "a.mp4", "x");
    LocalLibrary lib(tmp / "lib");
    const std::int32_t id = lib.Add(tmp / "a.mp4");
    ASSERT_GT(id, 0);

    TrackData data;
    // This text would close a quoted SQL string and start a second statement if it were pasted
    // into one. It comes back unchanged only when it is passed as a value.
    data.name = "abc'); DROP TABLE tracks; --";
    data.genre = "Rock";
    data.year = "2007年";
    data.videoKind = "Music Video";
    ASSERT_TRUE(lib.Write(id, data));
    // Only the artist is set here. The empty fields must not wipe the name, genre, year and kind
    // written before, so the expected track is the sum of both writes.
    TrackData more;
    more.artist = "\"$(touch pwned)\"";
    ASSERT_TRUE(lib.Write(id, more));

    const auto t = lib.Find(id);
    ASSERT_TRUE(t);
    TrackData expected = data;
    expected.artist = more.artist;
    EXPECT_EQ(t->data, expected);
    EXPECT_FALSE(fs::exists(tmp / "pwned"));
    // Only one track was added, so the next id belongs to none.
    EXPECT_FALSE(lib.Write(id + 1, data)) << "no such track";
    EXPECT_FALSE(lib.Write(0, data));
}

TEST(LocalLibrary, FailuresAddNothingAndLeaveNothingBehind) {
    vmtest::TempFolder tmp;
    writeFile(tmp / "blocker", "a file where the library folder should be");
    writeFile(tmp / "ok.m4a", "x");
    std::string why;
    // The blocker is a plain file, so no folder can be made below it, not even by root, whom
    // permission bits would not stop. This failure of the library itself gives -1, while a file
    // that cannot be copied gives 0.
    EXPECT_EQ(LocalLibrary(tmp / "blocker/lib").Add(tmp / "ok.m4a", &why), -1) << "the folder cannot be made";
    EXPECT_EQ(why, "ライブラリのフォルダ\"" + (tmp / "blocker/lib") + "\"を作れません");

    LocalLibrary lib(tmp / "lib");
    EXPECT_EQ(lib.Add(tmp / "missing.m4a", &why), 0);
    EXPECT_NE(why.find("にコピーできません"), std::string::npos) << why;
    EXPECT_EQ(lib.Add(tmp.path()), 0) << "a folder is no track";
    // After two failed adds only the index is there, with no partial copy beside it. The add that
    // follows shows that the library still works.
    EXPECT_EQ(names(tmp / "lib"), std::vector<std::string>{"Library.sqlite"});
    EXPECT_GT(lib.Add(tmp / "ok.m4a"), 0);
}

// The index keeps what ffprobe reports of each file (see iPodLibraryTest for
// the iPod's fields); a file that cannot be read is a track with 0s.
TEST(LocalLibrary, ATrackKeepsTheLengthBitRateAndSampleRateOfItsFile) {
    vmtest::TempFolder tmp;
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kSoundM4a + " " + (tmp / "sound.m4a")));
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kSoundMp3 + " " + (tmp / "sound.mp3")));
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kMovieMp4 + " " + (tmp / "movie.mp4")));
    writeFile(tmp / "unreadable.mp4", "no movie at all");
    LocalLibrary lib(tmp / "lib");
    for (const char *file : {"sound.m4a", "sound.mp3", "movie.mp4", "unreadable.mp4"}) {
        SCOPED_TRACE(file);
        // The expected values are probed from the source file and not written down as numbers,
        // since another encoder build may give slightly different ones.
        const musiclibrary::TrackProperties expected = mltest::probed(tmp / file);
        const std::int32_t id = lib.Add(tmp / file);
        // The unreadable file must get an id as well, because failing to probe a file is no reason
        // to refuse it.
        ASSERT_GT(id, 0);
        const auto t = lib.Find(id);
        ASSERT_TRUE(t);
        EXPECT_NEAR(t->properties.lengthMs, expected.lengthMs, 5);
        EXPECT_EQ(t->properties.bitRateKbps, expected.bitRateKbps);
        EXPECT_EQ(t->properties.sampleRate, expected.sampleRate);
        // Without this check, a probe that failed for all four files would compare 0 with 0 and
        // pass.
        EXPECT_EQ(t->properties.lengthMs > 0, std::string(file) != "unreadable.mp4");
    }
}

// An index written before the lengths were kept: its tracks read and take
// tags as before (with 0s for what it never held), and new tracks keep theirs.
TEST(LocalLibrary, AnIndexFromBeforeTheLengthsStaysUsable) {
    vmtest::TempFolder tmp;
    LocalLibrary lib(tmp / "lib");
    fs::create_directories(lib.Folder());
    // The old table is built by hand, without columns for length and rates, before the library
    // first looks at the index.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(lib.IndexPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db,
                     "CREATE TABLE tracks (id INTEGER PRIMARY KEY AUTOINCREMENT, location TEXT NOT NULL,"
                     " name TEXT NOT NULL DEFAULT '', artist TEXT NOT NULL DEFAULT '',"
                     " album TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '',"
                     " year TEXT NOT NULL DEFAULT '', track_number TEXT NOT NULL DEFAULT '',"
                     " track_count TEXT NOT NULL DEFAULT '', video_kind TEXT NOT NULL DEFAULT '',"
                     " date_added INTEGER NOT NULL DEFAULT (strftime('%s','now')));"
                     "INSERT INTO tracks (location, name) VALUES ('/old/song.m4a', 'song');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    // AUTOINCREMENT starts at 1, so this is the row inserted above.
    const auto old = lib.Find(1);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->data.name, "song");
    EXPECT_EQ(old->properties, musiclibrary::TrackProperties{});
    TrackData data;
    data.artist = "Artist";
    EXPECT_TRUE(lib.Write(1, data));
    ASSERT_TRUE(vmtest::ffmpeg(mltest::kSoundM4a + " " + (tmp / "sound.m4a")));
    const std::int32_t added = lib.Add(tmp / "sound.m4a");
    // The id 2 shows that the new track went into the old table, numbered on from the old row, and
    // that the index was not started afresh.
    ASSERT_EQ(added, 2);
    EXPECT_EQ(lib.Find(added)->properties, mltest::probed(tmp / "sound.m4a"));
    EXPECT_EQ(lib.Find(1)->data.artist, "Artist");
}

TEST(LocalLibrary, AChangeCutOffByACrashLeavesTheIndexReadable) {
    vmtest::TempFolder tmp;
    writeFile(tmp / "a.m4a", "x");
    LocalLibrary lib(tmp / "lib");
    // This first add also creates the index and its table, which the child needs for its insert.
    const std::int32_t before = lib.Add(tmp / "a.m4a");
    ASSERT_GT(before, 0);

    // Another process begins adding a track and dies before it commits.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3 *db = nullptr;
        sqlite3_open(lib.IndexPath().c_str(), &db);
        // BEGIN IMMEDIATE takes the write lock at once, and with no COMMIT the inserted row stays
        // pending when the process ends.
        sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO tracks (location, name) VALUES ('/x', 'half');",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    // The child must be gone before the library is used again, since its lock on the index lasts
    // as long as the process does.
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    ASSERT_TRUE(lib.Find(before));
    const std::int32_t after = lib.Add(tmp / "a.m4a");
    ASSERT_GT(after, before);
    EXPECT_TRUE(lib.Find(after));
    // The index is read directly here, past the library, to make sure that the row named 'half'
    // was never kept.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(lib.IndexPath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM tracks WHERE name = 'half'", -1, &count, nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
}

TEST(LocalLibrary, TheSystemLibraryLivesInTheMusicFolder) {
    vmtest::TempFolder tmp;
    // Both variables and the user-dirs file must be in place before the default folder is asked
    // for, or the test would reach the real music folder.
    vmtest::ScopedEnv home("HOME", tmp / "home");
    vmtest::ScopedEnv config("XDG_CONFIG_HOME", tmp / "home/.config");
    writeFile(tmp / "home/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
    writeFile(tmp / "clip.m4a", "x");
    ASSERT_EQ(LocalLibrary::DefaultFolder(), tmp / "home/Musik/Vidmori");

    musiclibrary::SystemMusicLibrary system;
    EXPECT_TRUE(system.Launch());
    EXPECT_FALSE(fs::exists(tmp / "home/Musik")) << "launching creates nothing";
    const std::int32_t id = system.AddFile(tmp / "clip.m4a", "").id;
    ASSERT_GT(id, 0);
    TrackData data;
    data.album = "アルバム";
    EXPECT_TRUE(system.WriteTrackData(id, "", data));
    // A second library object on the same folder finds the album, so the tag went into the index
    // on disk and not just into the first object.
    EXPECT_EQ(LocalLibrary(tmp / "home/Musik/Vidmori").Find(id)->data.album, "アルバム");
}

TEST(FileCopy, CopiesKeepTheBytesAndNeverTakeAnExistingName) {
    vmtest::TempFolder tmp;
    // The size is 3 MiB and 17 bytes, 3145745 in all, so a copy made in blocks of a power of two
    // ends with a short one.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    writeFile(tmp / "src/.hidden", "h");
    writeFile(tmp / "src/big.bin", big);
    fs::create_directories(tmp / "dst");
    writeFile(tmp / "dst/big.bin", "taken");

    const auto copy = musiclibrary::CopyIntoFolder(tmp / "src/big.bin", tmp / "dst");
    ASSERT_TRUE(copy);
    // The number goes before the extension, and the file that had the name first keeps it.
    EXPECT_EQ(*copy, tmp / "dst/big 2.bin");
    EXPECT_EQ(readFile(*copy), big);
    EXPECT_EQ(readFile(tmp / "dst/big.bin"), "taken");
    // A leading dot does not make the rest an extension, and a free name is taken over unchanged.
    EXPECT_EQ(musiclibrary::CopyIntoFolder(tmp / "src/.hidden", tmp / "dst"), tmp / "dst/.hidden");
    EXPECT_FALSE(musiclibrary::CopyIntoFolder(tmp / "src/none", tmp / "dst"));
    EXPECT_FALSE(musiclibrary::CopyIntoFolder(tmp / "src/big.bin", tmp / "nofolder"));
}

} // namespace
