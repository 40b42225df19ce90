// libavformat's view of real files: which files count as movies, their tags, and
// the opened movie's items.
#include "tests/support/SharedTestData.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "platform/quicktime/MetaData.h"
#include "platform/quicktime/MovieMetadata.h"
#include "tests/platform/quicktime/QuickTimeTestSupport.h"

using namespace qttest;

namespace {

bool hasEntry(const qt::MovieMetadata &m, const std::string &key, const std::string &value, int stream) {
    return std::any_of(m.entries.begin(), m.entries.end(), [&](const qt::MetadataEntry &e) {
        return e.key == key && e.value == value && e.stream == stream;
    });
}

} // namespace

TEST(MovieMetadata, ReadsTagsOfFfmpegMadeFiles) {
    vmtest::TempFolder dir;
    const std::vector<std::string> tags{"title=" + kTitleUtf8, "title-jpn=" + kTitleUtf8,
                                        "artist=" + kArtistUtf8};
    struct Case {
        const char *file;
        bool video;
        bool iso;
        int tagStream; // where the format keeps its tags
    };
    for (const Case &c : std::vector<Case>{{"a.mp3", false, false, -1},
                                           {"a.mkv", true, false, -1},
                                           {"a.ogg", false, false, 0},
                                           {"a.mov", true, true, -1}}) {
        const std::string path = dir / c.file;
        ASSERT_TRUE(makeMedia(path, tags, c.video)) << c.file;
        const auto m = qt::ReadMovieMetadata(path);
        ASSERT_TRUE(m) << c.file;
        EXPECT_EQ(m->isoMedia, c.iso) << c.file;
        EXPECT_TRUE(hasEntry(*m, "title", kTitleUtf8, c.tagStream)) << c.file;
        EXPECT_TRUE(hasEntry(*m, "artist", kArtistUtf8, c.tagStream) ||
                    hasEntry(*m, "ARTIST", kArtistUtf8, c.tagStream))
            << c.file;
    }
    // QuickTime's user data keeps the language of a tag.
    const auto mov = qt::ReadMovieMetadata(dir / "a.mov");
    ASSERT_TRUE(mov);
    EXPECT_TRUE(std::any_of(mov->entries.begin(), mov->entries.end(), [](const qt::MetadataEntry &e) {
        return e.key == "title" && e.locale == "jpn";
    }));
}

// Files that are no movie give none: without a hang on a FIFO, and without
// libavformat reading what a playlist names.
TEST(MovieMetadata, RefusesWhatIsNoMovie) {
    vmtest::TempFolder dir;
    ASSERT_TRUE(makeMedia(dir / "song.mp3", {"title=x"}, false));
    vmtest::writeFile(dir / "empty.mp4", "");
    vmtest::writeFile(dir / "words.txt", "Nothing here is a movie.\nNot even close.\n");
    vmtest::writeFile(dir / "list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\n" +
                                             (dir / "song.mp3") + "\n#EXT-X-ENDLIST\n");
    vmtest::writeFile(dir / "list.ffconcat", "ffconcat version 1.0\nfile '" + (dir / "song.mp3") + "'\n");
    ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);

    for (const char *name :
         {"missing.mp4", "empty.mp4", "words.txt", "list.m3u8", "list.ffconcat", "pipe.mp4", ""})
        EXPECT_FALSE(qt::ReadMovieMetadata(dir / name)) << name;
    EXPECT_FALSE(qt::ReadMovieMetadata(""));
    EXPECT_TRUE(qt::ReadMovieMetadata(dir / "song.mp3"));
    // A time limit that has run out stops the open at its first read.
    EXPECT_FALSE(qt::ReadMovieMetadata(dir / "song.mp3", {std::chrono::milliseconds(-1)}));
}

TEST(MetaDataMovie, OpensMoviesAndChoosesTheItemSource) {
    vmtest::TempFolder dir;
    ASSERT_TRUE(makeMedia(dir / "a.mp3", {"title=" + kTitleUtf8, "track=3/12"}, false));
    ASSERT_TRUE(
        makeMedia(dir / "a.mov", {"title=" + kTitleUtf8, "artist=" + kArtistUtf8, "author=Writer"}, true));
    ASSERT_TRUE(makeMedia(dir / "bare.mp4", {}, true, {"-map_metadata", "-1", "-fflags", "+bitexact"}));

    const auto keysOf = [](const std::string &path) {
        std::vector<std::string> keys;
        const auto movie = qt::MetaDataMovie::Open(*fw::FolderItem::FromPath(path));
        if (!movie)
            return std::vector<std::string>{"<none>"};
        const auto metaData = movie->MetaData();
        for (auto item = metaData->FirstItem(); item; item = metaData->NextItem()) {
            auto key = item->GetPropertyString(qt::kPropertyKey);
            if (key.size() == 4)
                std::reverse(key.begin(), key.end());
            keys.push_back(key);
        }
        return keys;
    };
    // libavformat's tags for MP3, mapped; the movie record's own atoms for QuickTime,
    // where ©ART and ©aut stay apart.
    const auto mp3 = keysOf(dir / "a.mp3");
    EXPECT_NE(std::find(mp3.begin(), mp3.end(), "\251nam"), mp3.end());
    EXPECT_NE(std::find(mp3.begin(), mp3.end(), "trkn"), mp3.end());
    const auto mov = keysOf(dir / "a.mov");
    EXPECT_NE(std::find(mov.begin(), mov.end(), "\251ART"), mov.end());
    EXPECT_NE(std::find(mov.begin(), mov.end(), "\251aut"), mov.end());
    EXPECT_EQ(keysOf(dir / "bare.mp4").size(), 0u);
    EXPECT_EQ(keysOf(dir / "missing.mp4"), std::vector<std::string>{"<none>"});
}

// Every shared file opens or is refused without a crash or an exception.
TEST(MetaDataMovie, SharedFiles) {
    VM_SKIP_WITHOUT_SHARED_TESTDATA();
    std::size_t opened = 0;
    for (const std::string &path : sharedTestFiles()) {
        std::shared_ptr<qt::MetaDataMovie> movie;
        EXPECT_NO_THROW(movie = qt::MetaDataMovie::Open(*fw::FolderItem::FromPath(path))) << path;
        opened += movie ? 1 : 0;
    }
    EXPECT_GT(opened, 10u);
}
