// The movie metadata reader over prepared containers: which item answers each
// getter, the item list's bounds, and files that are no movie.
#include <gtest/gtest.h>

#include "media/QrnQTMetaDataClass.h"
#include "media/QrnQTMetaDataModule.h"
#include "tests/media/MetaDataTags.h"
#include "tests/platform/quicktime/QuickTimeTestSupport.h"

using namespace mediatest;
using namespace qttest;
using qt::MetaDataRecord;

namespace {

const qt::FourCharCode udta = qt::kKeyFormatUserData;
const qt::FourCharCode mdta = qt::kKeyFormatQuickTime;
const qt::FourCharCode itsk = qt::kKeyFormatiTunesShort;

struct Opener {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    QrnQTMetaDataClass::MovieOpener of(std::optional<std::vector<MetaDataRecord>> records) const {
        return [calls = calls, records](const fw::FolderItem &) -> std::shared_ptr<qt::MetaDataMovie> {
            ++*calls;
            if (!records)
                return nullptr;
            return std::make_shared<qt::MetaDataMovie>("test", qt::QTMetaData::FromRecords(*records));
        };
    }
};

// The path needs no file behind it, because the openers ignore their argument. It only has to be
// present, since a reader without a file doesn't call its opener.
const fw::FolderItem someFile = *fw::FolderItem::FromPath("/nonexistent/movie.mp4");

// Four big-endian 16-bit numbers, with the track second and the count third: trkn(3, 12) is 00 00
// 00 03 00 0C 00 00.
Bytes trkn(std::uint16_t n, std::uint16_t count) {
    return be16(0) + be16(n) + be16(count) + be16(0);
}

} // namespace

TEST(QrnQTMetaDataClass, GettersTakeTheFirstMatchingKey) {
    struct Case {
        const char *name;
        std::vector<MetaDataRecord> records;
        Tags expected;
    };
    const std::vector<Case> cases{
        {"user-data keys",
         {{udta, "\251nam", 1, "T", ""},
          {udta, "\251ART", 1, "A", ""},
          {udta, "\251alb", 1, "B", ""},
          {udta, "\251gen", 1, "G", ""},
          {udta, "\251day", 1, "2007", ""},
          {udta, "trkn", 0, trkn(3, 12), ""}},
         {"T", "A", "B", "G", "2007", "3", "12"}},
        {"QuickTime keys win wherever they stand",
         {{itsk, "\251nam", 1, "list title", ""},
          {itsk, "\251ART", 1, "list artist", ""},
          {mdta, "com.apple.quicktime.displayname", 1, "display", ""},
          {mdta, "com.apple.quicktime.artist", 1, "artist", ""},
          {mdta, "com.apple.quicktime.album", 1, "album", ""}},
         {"display", "artist", "album", "", "", "", ""}},
        {"a first key with an empty value still wins",
         {{udta, "\251nam", 1, "T", ""}, {mdta, "com.apple.quicktime.displayname", 1, "", ""}},
         {"", "", "", "", "", "", ""}},
        {"of two items with one key the first wins; letter case is ignored",
         {{udta, "\251gen", 1, "first", ""},
          {udta, "\251gen", 1, "second", ""},
          {udta, "\251DAY", 1, "1999", ""}},
         {"", "", "", "first", "1999", "", ""}},
        {"genre and year only under their user-data keys",
         {{mdta, "genre", 1, "G", ""},
          {itsk, "gnre", 0, be16(5), ""},
          {mdta, "date", 1, "2007", ""},
          {mdta, "com.apple.quicktime.year", 1, "2007", ""}},
         {"", "", "", "", "", "", ""}},
        {"track count 0 is text; typed and binary values become text",
         {{udta, "trkn", 0, trkn(7, 0), ""},
          {udta, "\251day", 22, be16(2007), ""},
          {udta, "\251nam", 3, kTitleCp932, "jpn"},
          {udta, "\251ART", 0, kArtistCp932, ""}},
         {kTitleUtf8, kArtistUtf8, "", "", "2007", "7", "0"}},
        {"trkn too short for the count, then for the number",
         {{udta, "trkn", 0, be16(0) + be16(9) + "\x01", ""}},
         {"", "", "", "", "", "9", ""}},
        {"trkn of three bytes", {{udta, "trkn", 0, Bytes("\0\0\x01", 3), ""}}, {"", "", "", "", "", "", ""}},
        {"no items", {}, {"", "", "", "", "", "", ""}},
    };
    // A getter tries its keys in order of preference and takes the first key found, whatever its
    // value or its place in the list. So an empty displayname beats a filled \251nam. For trkn,
    // five bytes hold the number but only half of the count, so the track is "9" and the count
    // empty; three bytes cut the number as well.
    for (const Case &c : cases) {
        QrnQTMetaDataClass reader(someFile, Opener().of(c.records));
        EXPECT_EQ(tagsOf(reader), c.expected) << c.name;
    }
}

TEST(QrnQTMetaDataClass, ItemsCountFromOneWithinTheContainer) {
    // Two items make 1 and 2 the valid indexes. Outside that range Item gives null, and Key and
    // Value give empty text instead of failing.
    QrnQTMetaDataClass reader(someFile, Opener().of(std::vector<MetaDataRecord>{{udta, "\251nam", 1, "T", ""},
                                                                                {mdta, "k", 1, "v", ""}}));
    EXPECT_EQ(reader.CountItems(), 2);
    EXPECT_EQ(reader.Item(0), nullptr);
    EXPECT_EQ(reader.Item(-1), nullptr);
    EXPECT_EQ(reader.Item(3), nullptr);
    ASSERT_NE(reader.Item(1), nullptr);
    // The same pointer twice shows that a second call doesn't create a new item.
    EXPECT_EQ(reader.Item(1), reader.Item(1)); // the list is built once
    EXPECT_EQ(reader.Key(1), QrnQTMetaDataModule::gCpyr() + "nam");
    EXPECT_EQ(reader.Value(2), "v");
    EXPECT_EQ(reader.Key(3), "");
    EXPECT_EQ(reader.Value(0), "");
    // The search ignores case and returns an index counted from one, which leaves 0 free to mean
    // "not found".
    EXPECT_EQ(reader.FindKey("K"), 2);
    EXPECT_EQ(reader.FindKey("missing"), 0);
    // The second key is tried when the first isn't there; if neither is found, the answer is empty
    // text.
    EXPECT_EQ(reader.GetValue("missing", "k"), "v");
    EXPECT_EQ(reader.GetValue("missing", ""), "");

    QrnQTMetaDataClass empty(someFile, Opener().of(std::vector<MetaDataRecord>{}));
    EXPECT_EQ(empty.CountItems(), 0);
    EXPECT_EQ(empty.Item(1), nullptr);
    // An empty container is still a container, unlike the movie without one in the next test.
    EXPECT_NE(empty.mMetaData(), nullptr);
}

// No file, no movie, a movie without a container, an opener that throws: seven
// empty answers, and a failed open is tried once, not once per question.
TEST(QrnQTMetaDataClass, NoMovieGivesEmptyTextAndOneOpenAttempt) {
    const Tags none{};
    {
        Opener opener;
        QrnQTMetaDataClass reader(someFile, opener.of(std::nullopt));
        EXPECT_EQ(tagsOf(reader), none);
        EXPECT_EQ(reader.CountItems(), 0);
        EXPECT_EQ(reader.Item(1), nullptr);
        // tagsOf alone asks seven getters, and CountItems and Item follow, yet the opener ran
        // once: the failure is remembered.
        EXPECT_EQ(*opener.calls, 1);
    }
    {
        Opener opener;
        QrnQTMetaDataClass reader(std::nullopt,
                                  opener.of(std::vector<MetaDataRecord>{{udta, "\251nam", 1, "T", ""}}));
        EXPECT_EQ(tagsOf(reader), none);
        // Without a file there is nothing to open, so the opener isn't called although it could
        // deliver a title.
        EXPECT_EQ(*opener.calls, 0);
    }
    {
        QrnQTMetaDataClass reader(someFile, [](const fw::FolderItem &) {
            return std::make_shared<qt::MetaDataMovie>("test", nullptr);
        });
        EXPECT_EQ(tagsOf(reader), none);
        EXPECT_EQ(reader.Item(1), nullptr);
    }
    {
        int calls = 0;
        QrnQTMetaDataClass reader(someFile,
                                  [&calls](const fw::FolderItem &) -> std::shared_ptr<qt::MetaDataMovie> {
                                      // The count goes up before the throw, so the failed attempt
                                      // is included. The exception must not leave the getters, or
                                      // tagsOf below would end the test.
                                      ++calls;
                                      throw std::runtime_error("unreadable");
                                  });
        EXPECT_EQ(tagsOf(reader), none);
        EXPECT_EQ(calls, 1);
    }
}
