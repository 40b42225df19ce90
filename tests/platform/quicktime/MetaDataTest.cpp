// Metadata items and containers as the platform hands them out, and libavformat's
// tags turned into items.
#include <gtest/gtest.h>

#include "platform/quicktime/MetaData.h"
#include "tests/platform/quicktime/QuickTimeTestSupport.h"

using namespace qttest;
using qt::MetadataEntry;
using qt::MetaDataRecord;

// Pins down how metadata items hand out their bytes, how a container is walked, and how tag
// entries become records. An item answers property requests with memory blocks or strings and
// remembers the outcome of the latest request in Lasterror. A container keeps a cursor that
// FirstItem resets and NextItem moves on, so the order of those calls matters. The tests share no
// state, and the last one is a table of entries and the exact records expected from them.
TEST(StoredMetaDataItem, DeliversCodesAsLittleEndianImages) {
    qt::StoredMetaDataItem udtaItem({qt::kKeyFormatUserData, "\251nam", 1, "v", "jpn"});
    qt::StoredMetaDataItem longKey(
        {qt::kKeyFormatQuickTime, "com.apple.quicktime.displayname", 22, be16(7), ""});

    // Four-character codes come out with their bytes reversed: 'udta' reads as "atdu", and the key
    // "\251nam" as "man\xA9" (octal 251 is hex A9).
    EXPECT_EQ(udtaItem.GetPropertyString(qt::kPropertyKeyFormat), "atdu");
    EXPECT_EQ(udtaItem.GetPropertyString(qt::kPropertyKey), "man\xA9");
    // The explicit length keeps the three zero bytes, which a plain C string would drop.
    EXPECT_EQ(udtaItem.GetPropertyString(qt::kPropertyDataType), Bytes("\x01\0\0\0", 4));
    EXPECT_EQ(udtaItem.GetPropertyString(qt::kPropertyValue), "v");
    EXPECT_EQ(udtaItem.GetPropertyString(qt::kPropertyLocale), "jpn");
    EXPECT_EQ(udtaItem.Lasterror(), 0);

    // A long text key is not reversed, unlike the four-character one.
    EXPECT_EQ(longKey.GetPropertyString(qt::kPropertyKey), "com.apple.quicktime.displayname");
    const auto type = longKey.GetPropertyMemory(qt::kPropertyDataType);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->Int32Value(0), 22); // the block's default order is little-endian
    // Value bytes are not swapped either: be16(7) stays big-endian.
    EXPECT_EQ(longKey.GetPropertyMemory(qt::kPropertyValue)->ToString(), be16(7));

    // An unknown property: nothing, and Lasterror says so until the next success.
    EXPECT_EQ(longKey.GetPropertyMemory(qt::FourCC("what")), nullptr);
    EXPECT_EQ(longKey.Lasterror(), qt::kPropertyNotFoundErr);
    // The string form turns a missing property into an empty string, so only Lasterror tells it
    // from an empty value.
    EXPECT_EQ(longKey.GetPropertyString(qt::FourCC("what")), "");
    EXPECT_EQ(longKey.Lasterror(), qt::kPropertyNotFoundErr);
    // Called only for its success, which sets Lasterror back to 0.
    longKey.GetPropertyString(qt::kPropertyValue);
    EXPECT_EQ(longKey.Lasterror(), 0);
}

TEST(QTMetaData, WalksItsItemsInOrderAndRestarts) {
    const auto container = qt::QTMetaData::FromRecords(
        {{qt::kKeyFormatUserData, "a", 1, "1", ""}, {qt::kKeyFormatUserData, "b", 1, "2", ""}});
    ASSERT_EQ(container->CountItems(), 2);
    std::string seen;
    for (auto item = container->FirstItem(); item; item = container->NextItem())
        seen += item->GetPropertyString(qt::kPropertyValue);
    EXPECT_EQ(seen, "12");
    // Asking again after the end still gives null instead of wrapping round.
    EXPECT_EQ(container->NextItem(), nullptr);
    ASSERT_TRUE(container->FirstItem());
    EXPECT_EQ(container->NextItem()->GetPropertyString(qt::kPropertyValue), "2");
    EXPECT_EQ(qt::QTMetaData().FirstItem(), nullptr);
}

TEST(RecordsFromEntries, MapsCommonTagsOntoUserDataKeys) {
    const auto udta = qt::kKeyFormatUserData;
    const auto mdta = qt::kKeyFormatQuickTime;
    // Big-endian 16-bit fields: the track number in bytes 2 and 3, the count in bytes 4 and 5,
    // here 3 and 12.
    const Bytes trkn312{'\0', '\0', '\0', '\x03', '\0', '\x0C', '\0', '\0'};
    const Bytes trkn30{'\0', '\0', '\0', '\x03', '\0', '\0', '\0', '\0'};
    struct Case {
        const char *name;
        std::vector<MetadataEntry> entries;
        std::vector<MetaDataRecord> expected;
    };
    // A stream's title is ignored when the file has its own. A lone file-level encoder does not
    // count as such, so stream 1 supplies the title. 70000 does not fit 16 bits and stays text.
    const std::vector<Case> cases{
        {"common tags and the rest in order",
         {{"title", "T", "", -1},
          {"title", "T", "jpn", -1},
          {"ARTIST", "A", "", -1},
          {"album", "B", "", -1},
          {"genre", "G", "", -1},
          {"date", "2007", "", -1},
          {"track", "3/12", "", -1},
          {"encoder", "x", "", -1},
          {"title", "stream title", "", 0}},
         {{udta, "\251nam", 1, "T", ""},
          {udta, "\251nam", 1, "T", "jpn"},
          {udta, "\251ART", 1, "A", ""},
          {udta, "\251alb", 1, "B", ""},
          {udta, "\251gen", 1, "G", ""},
          {udta, "\251day", 1, "2007", ""},
          {udta, "trkn", 0, trkn312, ""},
          {udta, "\251too", 1, "x", ""}}},
        {"track count from a separate total",
         {{"track", "3", "", -1}, {"TRACKTOTAL", "12", "", -1}},
         {{udta, "trkn", 0, trkn312, ""}, {mdta, "TRACKTOTAL", 1, "12", ""}}},
        {"track without count; a track that is no number stays text",
         {{"track", " 3 ", "", -1}, {"track", "A1", "", -1}, {"track", "70000", "", -1}},
         {{udta, "trkn", 0, trkn30, ""}, {mdta, "track", 1, "A1", ""}, {mdta, "track", 1, "70000", ""}}},
        {"tags only on a stream (Ogg) come from the first such stream",
         {{"encoder", "lavf", "", -1},
          {"language", "jpn", "", 0},
          {"TITLE", "S", "", 1},
          {"TITLE", "X", "", 2}},
         {{udta, "\251nam", 1, "S", ""}}},
        {"nothing at all", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qt::RecordsFromEntries(c.entries), c.expected) << c.name;
}
