// Movie metadata items over a platform item that counts what it is asked, the
// module's two routines, and tag text in its many encodings.
#include <gtest/gtest.h>

#include <map>

#include "media/QrnQTMetaDataItemMBS.h"
#include "media/QrnQTMetaDataModule.h"
#include "media/TagText.h"
#include "tests/platform/quicktime/QuickTimeTestSupport.h"

using namespace qttest;
using QrnQTMetaDataModule::gCpyr;

namespace {

// A stored item that counts the calls per property and can withhold the value
// (no block, or a block with an error) for a number of calls.
class CountingItem : public qt::StoredMetaDataItem {
public:
    using StoredMetaDataItem::StoredMetaDataItem;
    // Text reads are counted and passed straight on; the failure switches below act on block reads
    // alone.
    std::string GetPropertyString(qt::FourCharCode what) override {
        ++calls[what];
        return StoredMetaDataItem::GetPropertyString(what);
    }
    // The count goes up before a failure is chosen, so a withheld read still shows in `calls`.
    // With `withheld` at 2, three value reads give two failures, one real block and a count of 3.
    fw::MemoryBlockPtr GetPropertyMemory(qt::FourCharCode what) override {
        ++calls[what];
        if (what == qt::kPropertyValue && withheld > 0) {
            --withheld;
            if (errorInstead) {
                // This failure comes with a block that is not null, so a reader that tested only
                // the pointer would take its four bytes for the value. The error code is the one
                // sign that the read failed.
                error = -50;
                return std::make_shared<fw::MemoryBlock>(4);
            }
            return nullptr;
        }
        if (what == qt::kPropertyDataType && shortType)
            return std::make_shared<fw::MemoryBlock>(2);
        // Clears what an earlier withheld read left behind. Otherwise Lasterror() would still give
        // -50 beside a good block, and the read that should succeed would look failed.
        error = 0;
        return StoredMetaDataItem::GetPropertyMemory(what);
    }
    // An injected error hides the stored item's own; with none injected, the base class answers.
    int Lasterror() const override { return error ? error : StoredMetaDataItem::Lasterror(); }

    // Subscripting adds a zero entry for a property not asked for yet, so a check that the map is
    // empty must come before any lookup with [].
    std::map<qt::FourCharCode, int> calls;
    // Value reads still to fail; each failure takes one off, and at zero the reads go through.
    int withheld = 0;
    bool errorInstead = false;
    bool shortType = false;
    int error = 0;
};

// Returns the counting type, not its base, so a test can keep the pointer, set the switches and
// read the counts after handing the same object to the item under test.
std::shared_ptr<CountingItem> item(qt::FourCharCode keyFormat, const Bytes &key, std::int32_t type,
                                   const Bytes &value) {
    return std::make_shared<CountingItem>(qt::MetaDataRecord{keyFormat, key, type, value, ""});
}

} // namespace

// Only a string of exactly four bytes is reversed: "atdu" is read from the back as "udta". Any
// other length comes back as it was, which keeps long QuickTime key names whole.
TEST(QrnQTMetaDataModule, SwapsFourBytesAndKeepsTheCopyrightSign) {
    EXPECT_EQ(QrnQTMetaDataModule::SWAP_4CHAR("atdu"), "udta");
    // The sign is still the single byte A9 here; the swap moves bytes and does not turn them into
    // UTF-8.
    EXPECT_EQ(QrnQTMetaDataModule::SWAP_4CHAR("man\xA9"), "\xA9nam");
    for (const char *same : {"", "abc", "abcde", "com.apple.quicktime.displayname"})
        EXPECT_EQ(QrnQTMetaDataModule::SWAP_4CHAR(same), same);
    EXPECT_EQ(QrnQTMetaDataModule::SWAP_4CHAR("©"), "©"); // two bytes, not four
    EXPECT_EQ(gCpyr(), "©");
    // Equal addresses show that a reference to one stored string is returned, not a fresh copy for
    // each call.
    EXPECT_EQ(&gCpyr(), &gCpyr());
}

TEST(QrnQTMetaDataItemMBS, DecodesValuesByDataType) {
    struct Case {
        std::int32_t type;
        Bytes value;
        Bytes expected;
    };
    // Types 21 and 22 read the same big-endian bytes as signed and unsigned: FF FF is -1 or 65535.
    // Three bytes are read as two, so 80 00 00 gives -32768 and not a 24-bit number, and no bytes
    // give "0". UTF-16 without a byte order mark is taken as big-endian, while FF FE turns the
    // order round. Types 0 and 13 hand back their bytes untouched, even where these are not valid
    // UTF-8.
    const std::vector<Case> cases{
        {1, kTitleUtf8, kTitleUtf8},
        {1, kTitleCp932, kTitleUtf8}, // Shift_JIS bytes stored as UTF-8
        {1, "bad \xFF", "bad \xEF\xBF\xBD"},
        {2, Bytes("\x30\xC6\x30\xB9", 4), "テス"},
        {2, Bytes("\xFF\xFE\xC6\x30\xB9\x30", 6), "テス"},
        {3, "Caf\x8E", "Café"},       // MacRoman
        {3, kTitleCp932, kTitleUtf8}, // Shift_JIS under the Mac-encoded type
        {22, Bytes("\xFF\xFF", 2), "65535"},
        {21, Bytes("\xFF\xFF", 2), "-1"},
        {21, Bytes("\xFF\xFF\xFF\xFE", 4), "-2"},
        {22, Bytes("\xFF\xFF\xFF\xFE", 4), "4294967294"},
        {21, Bytes("\x80\x00\x00", 3), "-32768"},
        {21, Bytes("\xF6", 1), "-10"},
        {22, Bytes("\xF6", 1), "246"},
        {21, "", "0"},
        {22, "", "0"},
        {21, Bytes("\0\0\0\0\0\0\0\x07", 8), "0"}, // only the first four bytes count
        {0, Bytes("\0\0\0\x03\0\x0C\0\0", 8), Bytes("\0\0\0\x03\0\x0C\0\0", 8)},
        {13, "\xFF\xD8 raw", "\xFF\xD8 raw"},
    };
    for (const Case &c : cases) {
        QrnQTMetaDataItemMBS i(item(qt::kKeyFormatiTunesShort, "xxxx", c.type, c.value));
        EXPECT_EQ(i.DataType(), c.type);
        EXPECT_EQ(i.Value(), c.expected) << "type " << c.type << " value " << c.value;
    }
}

TEST(QrnQTMetaDataItemMBS, KeysInReadingOrderAndComparableToTheCopyrightSign) {
    struct Case {
        qt::FourCharCode keyFormat;
        Bytes key;
        Bytes expected;
    };
    // A key's single A9 byte must come out as the two-byte UTF-8 sign, or a comparison with
    // gCpyr() + "nam" would fail. "disc" is four bytes long under the QuickTime format and still
    // keeps its order, so length alone must not cause a swap.
    const std::vector<Case> cases{
        {qt::kKeyFormatUserData, "\251nam", gCpyr() + "nam"},
        {qt::kKeyFormatiTunesShort, "\251ART", gCpyr() + "ART"},
        {qt::kKeyFormatiTunesShort, "trkn", "trkn"},
        {qt::kKeyFormatQuickTime, "com.apple.quicktime.displayname", "com.apple.quicktime.displayname"},
        {qt::kKeyFormatQuickTime, "disc", "disc"},
        {qt::kKeyFormatQuickTime, "曲名", "曲名"},
    };
    for (const Case &c : cases) {
        QrnQTMetaDataItemMBS i(item(c.keyFormat, c.key, 1, ""));
        EXPECT_EQ(i.KeyFormat(), qt::FourCCBytes(c.keyFormat));
        EXPECT_EQ(i.Key(), c.expected) << c.key;
    }
}

TEST(QrnQTMetaDataItemMBS, AsksThePlatformOncePerProperty) {
    const auto platform = item(qt::kKeyFormatUserData, "\251nam", 1, kTitleUtf8);
    QrnQTMetaDataItemMBS i(platform);
    EXPECT_TRUE(platform->calls.empty()); // the constructor reads nothing
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(i.Key(), gCpyr() + "nam");
        EXPECT_EQ(i.KeyFormat(), "udta");
        EXPECT_EQ(i.Value(), kTitleUtf8);
    }
    // Three rounds of getters cost one call each, so results are kept after the first read.
    // DataType() is not called here; its one request comes from Value(), which needs the type to
    // decode the bytes.
    EXPECT_EQ(platform->calls[qt::kPropertyKey], 1);
    EXPECT_EQ(platform->calls[qt::kPropertyKeyFormat], 1);
    EXPECT_EQ(platform->calls[qt::kPropertyDataType], 1);
    EXPECT_EQ(platform->calls[qt::kPropertyValue], 1);
}

TEST(QrnQTMetaDataItemMBS, FailedIntegerReadsAndMissingTypesAskAgain) {
    for (const bool errorInstead : {false, true}) {
        const auto platform = item(qt::kKeyFormatUserData, "tmpo", 22, be16(120));
        // The first two reads fail and give empty text that is not kept, the third gives "120",
        // and the fourth is answered from the kept value. That makes three platform calls for four
        // Value() calls.
        platform->withheld = 2;
        platform->errorInstead = errorInstead;
        QrnQTMetaDataItemMBS i(platform);
        EXPECT_EQ(i.Value(), "");
        EXPECT_EQ(i.Value(), "");
        EXPECT_EQ(i.Value(), "120");
        EXPECT_EQ(i.Value(), "120");
        EXPECT_EQ(platform->calls[qt::kPropertyValue], 3) << errorInstead;
    }
    // A data type block shorter than four bytes counts as none: the value is raw.
    const auto platform = item(qt::kKeyFormatUserData, "tmpo", 22, be16(120));
    platform->shortType = true;
    QrnQTMetaDataItemMBS i(platform);
    EXPECT_EQ(i.DataType(), -1);
    EXPECT_EQ(i.DataType(), -1);
    // A missing type is not remembered, so two calls ask twice. This count is taken before
    // Value(), which may ask for the type again.
    EXPECT_EQ(platform->calls[qt::kPropertyDataType], 2);
    EXPECT_EQ(i.Value(), be16(120));
}

TEST(TagText, JapaneseBytesInAnyEncodingBecomeUtf8) {
    struct Case {
        const char *name;
        Bytes bytes;
        fw::TextEncoding fallback;
        Bytes expected;
    };
    // The fallback matters only when the bytes are neither valid UTF-8 nor Japanese: 8E at the end
    // of "Caf" starts a two-byte character that never comes, so MacRoman makes it é. ISO-2022-JP
    // consists of plain ASCII bytes, so a test for valid UTF-8 alone would let its escapes
    // through. In the Latin-1 row, C2 83 65 is U+0083 and "e", which go back to the bytes 83 65, テ
    // in CP932.
    const std::vector<Case> cases{
        {"UTF-8 stays", "Café テスト", fw::Encodings::UTF8, "Café テスト"},
        {"ASCII stays", "Title 1", fw::Encodings::MacRoman, "Title 1"},
        {"CP932", kTitleCp932, fw::Encodings::UTF8, kTitleUtf8},
        {"CP932 with NEC special characters", "\x87\x40\x87\x8A", fw::Encodings::UTF8, "①㈱"},
        {"EUC-JP", "\xA5\xC6\xA5\xB9\xA5\xC8\xC2\xEA\xCC\xBE", fw::Encodings::UTF8, kTitleUtf8},
        {"ISO-2022-JP", "\x1B$B%F%9%H\x1B(B", fw::Encodings::UTF8, "テスト"},
        {"CP932 read as Latin-1", "\xC2\x83\x65\xC2\x83\x58\xC2\x83\x67\xC2\x91\xC3\xA8\xC2\x96\xC2\xBC",
         fw::Encodings::UTF8, kTitleUtf8},
        {"Latin-1 text stays", "Beyoncé Ärger", fw::Encodings::UTF8, "Beyoncé Ärger"},
        {"MacRoman when no Japanese fits", "Caf\x8E", fw::Encodings::MacRoman, "Café"},
        {"bad UTF-8 replaced", "ok\xFF", fw::Encodings::UTF8, "ok\xEF\xBF\xBD"},
        {"empty", "", fw::Encodings::UTF8, ""},
    };
    for (const Case &c : cases) {
        const std::string text = media::TagTextFromBytes(c.bytes, c.fallback);
        EXPECT_EQ(text, c.expected) << c.name;
        EXPECT_TRUE(fw::IsValidUTF8(text)) << c.name;
    }
    EXPECT_EQ(media::TagTextFromUTF16(Bytes("\xFE\xFF\x30\xC6", 4)), "テ");
    // Without a mark, 30 C6 is read as big-endian テ; the odd last byte becomes a replacement
    // character instead of being dropped.
    EXPECT_EQ(media::TagTextFromUTF16(Bytes("\x30\xC6\x30", 3)), "テ\xEF\xBF\xBD");
}
