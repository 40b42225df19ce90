// The movie metadata reader over real files: what ffmpeg writes in each container,
// Japanese tags stored as Shift_JIS bytes, the shared test media, and files that
// are no movie.
#include "tests/support/SharedTestData.h"
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "media/QrnQTMetaDataClass.h"
#include "tests/media/MetaDataTags.h"
#include "tests/platform/quicktime/QuickTimeTestSupport.h"

using namespace mediatest;
using namespace qttest;

namespace {

Tags tagsOf(const std::string &path) {
    QrnQTMetaDataClass r(fw::FolderItem::FromPath(path));
    return mediatest::tagsOf(r);
}

const std::vector<std::string> kJapaneseTags{"title=" + kTitleUtf8, "artist=" + kArtistUtf8,
                                             "album=アルバム",      "genre=ジャンル",
                                             "date=2007",           "track=3/12"};
const std::vector<std::string> k3gpAudio{"-c:a", "aac", "-ar", "8000", "-ac", "1"};

// Appends an atom to a file whose last top-level atom is moov, inside that moov.
bool appendToMoov(const std::string &path, const Bytes &child) {
    Bytes file = readFile(path);
    std::size_t pos = 0, moov = std::string::npos;
    while (file.size() - pos >= 8) {
        const std::size_t size = (std::size_t(static_cast<unsigned char>(file[pos])) << 24) |
                                 (std::size_t(static_cast<unsigned char>(file[pos + 1])) << 16) |
                                 (std::size_t(static_cast<unsigned char>(file[pos + 2])) << 8) |
                                 static_cast<unsigned char>(file[pos + 3]);
        if (size < 8 || size > file.size() - pos)
            return false;
        moov = file.compare(pos + 4, 4, "moov") == 0 ? pos : std::string::npos;
        pos += size;
    }
    if (moov == std::string::npos || pos != file.size())
        return false;
    const Bytes size = be32(static_cast<std::uint32_t>(file.size() - moov + child.size()));
    file.replace(moov, 4, size);
    vmtest::writeFile(path, file + child);
    return true;
}

} // namespace

TEST(QrnQTMetaDataFiles, ReadsWhatFfmpegWritesInEachContainer) {
    vmtest::TempFolder dir;
    struct Case {
        const char *file;
        bool video;
        std::vector<std::string> codec;
        Tags expected;
    };
    const Tags all{kTitleUtf8, kArtistUtf8, "アルバム", "ジャンル", "2007", "3", "12"};
    Tags threeGpp = all; // the album atom keeps the track number only
    threeGpp.count = "0";
    Tags quickTime = all; // ffmpeg writes no track atom into QuickTime user data
    quickTime.track = quickTime.count = "";
    const std::vector<Case> cases{
        {"a.mp4", true, {}, all},       {"a.m4a", false, {}, all},
        {"a.mp3", false, {}, all},      {"a.3gp", false, k3gpAudio, threeGpp},
        {"a.mov", true, {}, quickTime},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(makeMedia(dir / c.file, kJapaneseTags, c.video, c.codec)) << c.file;
        EXPECT_EQ(tagsOf(dir / c.file), c.expected) << c.file;
    }
    // QuickTime metadata keys: the display name wins over a title elsewhere.
    ASSERT_TRUE(makeMedia(dir / "keys.mov", {"title=Plain", "com.apple.quicktime.displayname=表示名"}, true,
                          {"-movflags", "use_metadata_tags"}));
    EXPECT_EQ(tagsOf(dir / "keys.mov").title, "表示名");
}

// Tags written as Shift_JIS bytes by Japanese tools come out as UTF-8.
TEST(QrnQTMetaDataFiles, ShiftJisTagsBecomeUtf8) {
    vmtest::TempFolder dir;
    const std::vector<std::string> raw{"title=" + kTitleCp932, "artist=" + kArtistCp932};
    // Shift_JIS bytes where UTF-8 belongs: the iTunes list, QuickTime and 3GPP user data.
    ASSERT_TRUE(makeMedia(dir / "raw.m4a", raw, false));
    ASSERT_TRUE(makeMedia(dir / "raw.mov", raw, true));
    ASSERT_TRUE(makeMedia(dir / "raw.3gp", raw, false, k3gpAudio));
    // Mac-encoded user data with the Mac language code for Japanese.
    ASSERT_TRUE(makeMedia(dir / "mac.mov", {}, true, {"-fflags", "+bitexact"}));
    ASSERT_TRUE(
        appendToMoov(dir / "mac.mov", atom("udta", atom("\251nam", textRecord(11, kTitleCp932)) +
                                                       atom("\251ART", textRecord(11, kArtistCp932)))));
    // An ID3v2.3 tag with Shift_JIS in its "Latin-1" frames, which libavformat reads as Latin-1.
    ASSERT_TRUE(makeMedia(dir / "plain.mp3", {}, false, {"-id3v2_version", "0"}));
    vmtest::writeFile(dir / "id3.mp3", id3v23Latin1({{"TIT2", kTitleCp932}, {"TPE1", kArtistCp932}}) +
                                           readFile(dir / "plain.mp3"));

    for (const char *file : {"raw.m4a", "raw.mov", "raw.3gp", "mac.mov", "id3.mp3"}) {
        const Tags tags = tagsOf(dir / file);
        EXPECT_EQ(tags.title, kTitleUtf8) << file;
        EXPECT_EQ(tags.artist, kArtistUtf8) << file;
    }
}

TEST(QrnQTMetaDataFiles, SharedTestMedia) {
    VM_SKIP_WITHOUT_SHARED_TESTDATA();
    for (const std::string &path : sharedTestFiles())
        EXPECT_NO_THROW(tagsOf(path)) << path;

    const std::string base = VIDMORI_SHARED_TESTDATA "/mp4/";
    struct Case {
        const char *file;
        Tags expected;
    };
    const std::vector<Case> cases{
        {"taglib/has-tags.m4a", {"", "Test Artist", "", "", "", "", ""}},
        {"taglib/ilst-is-last.m4a",
         {"Intro", "Pearl Jam", "1995-03-22 Brisbane, Australia - Entertainment Centre", "", "1995", "1",
          "0"}},
        {"taglib/gnre.m4a", {}}, // the genre is a number under "gnre", not text under "©gen"
        {"taglib/infloop.m4a", {}},
        {"taglib/no-tags.m4a", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tagsOf(base + c.file), c.expected) << c.file;
}

TEST(QrnQTMetaDataFiles, NoMovieGivesEmptyText) {
    vmtest::TempFolder dir;
    ASSERT_TRUE(makeMedia(dir / "whole.mp4", kJapaneseTags, true));
    const Bytes whole = readFile(dir / "whole.mp4");
    vmtest::writeFile(dir / "cut.mp4", whole.substr(0, whole.size() / 2));
    vmtest::writeFile(dir / "notes.txt", "title=" + kTitleUtf8 + "\n");
    vmtest::writeFile(dir / "empty.mov", "");
    ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
    ::mkdir((dir / "folder.mp4").c_str(), 0700);

    for (const char *file : {"missing.mp4", "cut.mp4", "notes.txt", "empty.mov", "pipe.mp4", "folder.mp4"})
        EXPECT_EQ(tagsOf(dir / file), Tags{}) << file;
    QrnQTMetaDataClass none(std::nullopt);
    EXPECT_EQ(none.GetDisplayName(), "");
    EXPECT_EQ(none.CountItems(), 0);
}
