/*
 * Checks conversion between UTF-8 and other encodings from five sides: exact round trips, strict
 * failures, lenient replacement, guessing an encoding from bytes, and looking one up by name.
 * EncodeText goes from UTF-8 to the named encoding and DecodeText comes back, while TextConverter
 * takes both ends and so also covers pairs without UTF-8 on one side. The expected bytes are
 * mostly spelled out as hex escapes, so an error made alike in both directions still shows.
 * Japanese literals stand for their UTF-8 bytes, which makes the encoding this source is saved in
 * part of the tests.
 */
#include "platform/framework/TextEncoding.h"

#include <gtest/gtest.h>

#include <vector>

using namespace fw;

namespace {

struct RoundTrip {
    const char *utf8;
    std::string cp932;
};

// Trail bytes 0x5C and 0x5B inside Japanese characters, and the two ASCII
// characters glibc's SHIFT_JIS would turn into the yen sign and the overline.
const std::vector<RoundTrip> kCP932 = {
    {"表", "\x95\x5C"},
    {"ソ", "\x83\x5C"},
    {"データ", "\x83\x66\x81\x5B\x83\x5E"},
    {"~", "~"},
    {"\\", "\\"},
    {"C:\\表\\~a", "C:\\\x95\x5C\\~a"},
    {"ｱｲｳ", "\xB1\xB2\xB3"},
};

} // namespace

// Each row is checked both ways against fixed bytes. A converter that read 0x95 0x5C byte by byte
// would see a backslash in the second half of 表, and the path row would then gain a separator.
TEST(TextEncoding, CP932RoundTripsKeepTrailBytesTildeAndBackslash) {
    for (const auto &c : kCP932) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(EncodeText(c.utf8, Encodings::ShiftJIS), c.cp932);
        EXPECT_EQ(DecodeText(c.cp932, Encodings::ShiftJIS), std::string(c.utf8));
    }
}

TEST(TextEncoding, OtherEncodingsRoundTrip) {
    const std::string text = "表データ~\\abc";
    for (TextEncoding e : {Encodings::UTF8, Encodings::EUCJP, Encodings::ISO2022JP, Encodings::UTF16BE}) {
        SCOPED_TRACE(e.Name());
        const std::optional<std::string> bytes = EncodeText(text, e);
        // Stops before the dereference below when the text could not be encoded.
        ASSERT_TRUE(bytes);
        EXPECT_EQ(DecodeText(*bytes, e), text);
    }
    EXPECT_EQ(EncodeText("é", Encodings::MacRoman), std::string("\x8E"));
    // The length is given because a plain literal would end at its leading zero byte and compare
    // as empty text.
    EXPECT_EQ(EncodeText("A", Encodings::UTF16BE), std::string("\0A", 2));
}

TEST(TextEncoding, FailuresAreReportedNotDropped) {
    struct Case {
        const char *name;
        std::string text;
        TextEncoding from, to;
        ConversionError error;
        // Byte position in the input where the first bad or unrepresentable character starts. In
        // the odd UTF-16 row the bytes 00 41 form "A", so the lone third byte is reported at 2.
        std::size_t offset;
    };
    const std::vector<Case> cases = {
        {"emoji into CP932", "ab\xF0\x9F\x98\x80", Encodings::UTF8, Encodings::ShiftJIS,
         ConversionError::Unrepresentable, 2},
        {"kanji into MacRoman", "x表", Encodings::UTF8, Encodings::MacRoman, ConversionError::Unrepresentable,
         1},
        {"lone lead byte", "a\x95", Encodings::ShiftJIS, Encodings::UTF8, ConversionError::InvalidInput, 1},
        {"bad UTF-8", "ab\xC3(", Encodings::UTF8, Encodings::ShiftJIS, ConversionError::InvalidInput, 2},
        {"overlong UTF-8", "\xC0\xAF", Encodings::UTF8, Encodings::UTF8, ConversionError::InvalidInput, 0},
        {"odd UTF-16", std::string("\0A\0", 3), Encodings::UTF16BE, Encodings::UTF8,
         ConversionError::InvalidInput, 2},
        {"high byte as ASCII", "a\x80", Encodings::ASCII, Encodings::UTF8, ConversionError::InvalidInput, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ConversionResult r = TextConverter(c.from, c.to).Convert(c.text);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.errorOffset, c.offset);
        // A strict conversion gives no partial text: the "ab" before the emoji is withheld too, so
        // a caller cannot take a cut result for a whole one.
        EXPECT_TRUE(r.text.empty());
        EXPECT_FALSE(TextConverter(c.from, c.to).TryConvert(c.text));
    }
}

TEST(TextEncoding, LenientConversionReplacesAndCounts) {
    // The literal is split because "\x40b" would be read as one longer hex escape. Only 0x85 is
    // replaced; 0x40 is then read afresh as "@". The lead byte 0x95 at the very end has no trail
    // byte and makes the second replacement.
    const ConversionResult d = TextConverter(Encodings::ShiftJIS, Encodings::UTF8)
                                   .ConvertLenient("a\x85\x40"
                                                   "b\x95");
    EXPECT_EQ(d.text, "a\xEF\xBF\xBD@b\xEF\xBF\xBD"); // 0x85 is no lead byte in CP932
    EXPECT_EQ(d.replacements, 2u);
    EXPECT_EQ(d.error, ConversionError::InvalidInput);

    const ConversionResult e =
        TextConverter(Encodings::UTF8, Encodings::ShiftJIS).ConvertLenient("表\xF0\x9F\x98\x80!");
    // The four bytes of the emoji are one character, so they give one "?" and one replacement, and
    // the text after them goes on.
    EXPECT_EQ(e.text, "\x95\x5C?!");
    EXPECT_EQ(e.replacements, 1u);
    EXPECT_EQ(e.badCharacter, "\xF0\x9F\x98\x80");
}

TEST(TextEncoding, GuessJapaneseEncoding) {
    const std::string sentence = "今日は良い天気です。日本語の文章をここに書きます。";
    struct Case {
        const char *name;
        std::string bytes;
        std::optional<TextEncoding> expected;
    };
    // ISO-2022-JP uses only 7-bit bytes with escape sequences, so a guess that settled on ASCII
    // for lack of high bytes would fail its row. The sentence must be representable in the three
    // encodings it is converted to here, since the results are dereferenced at once.
    const std::vector<Case> cases = {
        {"empty", "", Encodings::ASCII},
        {"ASCII", "ffmpeg -i in.mp4", Encodings::ASCII},
        {"UTF-8", sentence, Encodings::UTF8},
        {"Shift_JIS sentence", *EncodeText(sentence, Encodings::ShiftJIS), Encodings::ShiftJIS},
        {"Shift_JIS with trail bytes", "\x95\x5C\x83\x66\x81\x5B\x83\x5E", Encodings::ShiftJIS},
        {"EUC-JP sentence", *EncodeText(sentence, Encodings::EUCJP), Encodings::EUCJP},
        {"ISO-2022-JP", *EncodeText(sentence, Encodings::ISO2022JP), Encodings::ISO2022JP},
        {"no Japanese encoding", "\xFF\xFE\xFF\xFE\x80\x80", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TextEncoding> g = GuessJapaneseEncoding(c.bytes);
        // Once both sides agree on having a value, testing g alone is enough to dereference both.
        ASSERT_EQ(g.has_value(), c.expected.has_value());
        if (g) {
            EXPECT_EQ(g->Name(), std::string(c.expected->Name()));
        }
    }
}

TEST(TextEncoding, NamesAndConverters) {
    EXPECT_EQ(EncodingFromName("Shift_JIS"), Encodings::ShiftJIS);
    EXPECT_EQ(EncodingFromName("windows-31j"), Encodings::ShiftJIS);
    EXPECT_EQ(EncodingFromName("euc-jp"), Encodings::EUCJP);
    EXPECT_FALSE(EncodingFromName("KOI8-R"));
    EXPECT_STREQ(Encodings::ShiftJIS.IconvName(), "CP932");
    EXPECT_TRUE(GetTextConverter(Encodings::EUCJP, Encodings::ShiftJIS));
    EXPECT_FALSE(IsValidUTF8("\xED\xA0\x80")); // a surrogate
    EXPECT_TRUE(IsValidUTF8("\xF0\x9F\x98\x80"));
}
