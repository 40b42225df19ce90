/*
 * Pins down the exact results of the text functions, mostly as tables of input and expected value.
 * Functions whose names end in B work on bytes and respect case; their counterparts count UTF-8
 * characters and fold ASCII case where they compare. Positions count from 1 with 0 for "not
 * found", except in FindText, which gives byte offsets from 0 and npos. Input out of range mostly
 * gives empty text or zero; the items of SplitMBS throw instead.
 */
#include "platform/framework/Text.h"

#include "platform/framework/Exceptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace fw;

// Folding makes "a" sort before "B", while by bytes 0x61 comes after 0x42, hence the opposite sign
// from CompareTextB. A text that is a prefix of another sorts first.
TEST(Text, CaseIsFoldedForAsciiLettersOnly) {
    EXPECT_TRUE(TextEquals("Transcoding_AAC.ini", "TRANSCODING_aac.INI"));
    EXPECT_FALSE(TextEquals("Ａ", "ａ")); // full-width letters match only themselves
    EXPECT_FALSE(TextEquals("ab", "abc"));
    EXPECT_LT(CompareText("0", "0:0"), 0);
    EXPECT_LT(CompareText("a", "B"), 0);
    EXPECT_EQ(CompareText("Config", "cONFIG"), 0);
    EXPECT_GT(CompareTextB("a", "B"), 0);
    EXPECT_TRUE(StartsWithText("[ItemA]", "[item"));
    EXPECT_TRUE(EndsWithText("clip.MP4", ".mp4"));
    EXPECT_EQ(Uppercase("abcä"), "ABCä");
}

// Replacement goes from left to right and continues after the replaced part, so "aaaa" holds two
// matches of "aa", not three. An empty search text changes nothing, which also keeps the loop over
// matches from standing still.
TEST(Text, SearchAndReplace) {
    struct Case {
        const char *name;
        std::string got, want;
    };
    const std::vector<Case> cases = {
        {"ReplaceAll folds case", ReplaceAll("xAbab", "ab", "c"), "xcc"},
        {"Replace first only", Replace("xAbab", "ab", "c"), "xcab"},
        {"ReplaceAllB exact", ReplaceAllB("xAbab", "ab", "c"), "xAbc"},
        {"ReplaceB exact first", ReplaceB("abab", "ab", "c"), "cab"},
        {"no overlaps", ReplaceAll("aaaa", "aa", "b"), "bb"},
        {"empty find", ReplaceAll("abc", "", "x"), "abc"},
        {"Japanese", ReplaceAll("表\\データ\\表", "\\", "/"), "表/データ/表"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;

    // Four characters come before the match, giving 5. Counted in bytes, the four take three each
    // and the answer would be 13.
    EXPECT_EQ(InStr("表データTIME=1", "time="), 5u); // characters, not bytes
    EXPECT_EQ(InStr(6, "abcabc", "ABC"), 0u);
    // The start only limits where the search begins; the result still counts from the start of the
    // text. From 6 only "c" is left, so the case above finds nothing.
    EXPECT_EQ(InStr(2, "abcabc", "ABC"), 4u);
    EXPECT_EQ(InStr("abc", ""), 0u);
    // The kanji takes three bytes, which puts "a" at byte 4.
    EXPECT_EQ(InStrB("表a", "a"), 4u);
    EXPECT_EQ(InStrB(2, "aXa", "a"), 3u);
    EXPECT_EQ(InStrB(9, "aXa", "a"), 0u);
}

TEST(Text, FindAndContainIgnoringCase) {
    // The value FindText gives for no match; 0 cannot serve, being the offset of a match at the
    // very start.
    constexpr std::size_t none = std::string_view::npos;
    struct Case {
        std::string_view text, find;
        std::size_t from, at;
    } cases[] = {
        {"Duration: 00:01", "duration: ", 0, 0},
        {"xAbAB", "ab", 2, 3},      // byte offsets, from 0
        {"表time=", "TIME=", 0, 3}, // bytes, not characters
        {"Ａb", "ａb", 0, none},    // full-width letters match only themselves
        {"abc", "", 3, 3},          // an empty text is found where the search starts
        {"abc", "", 4, none},
        {"abc", "c", 5, none},
        {"ab", "abc", 0, none},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FindText(c.text, c.find, c.from), c.at) << c.text << " / " << c.find;
        // ContainsText takes no start, so rows that begin further in say nothing about it.
        if (c.from == 0) {
            EXPECT_EQ(ContainsText(c.text, c.find), c.at != none) << c.text << " / " << c.find;
        }
    }
    EXPECT_TRUE(ContainsText("", ""));
}

TEST(Text, CharacterCuts) {
    // Five characters in eleven bytes: the three katakana take three bytes each. The cuts below
    // must fall between characters.
    const std::string s = "aデータb";
    EXPECT_EQ(Len(s), 5u);
    // Split literal: "\xFFb" in one piece would be a single hex escape.
    EXPECT_EQ(Len("a\xFF"
                  "b"),
              3u); // a stray byte counts as one character
    EXPECT_EQ(Left(s, 2), "aデ");
    EXPECT_EQ(Right(s, 2), "タb");
    EXPECT_EQ(Right(s, 99), s);
    EXPECT_EQ(Mid(s, 2, 3), "データ");
    EXPECT_EQ(Mid(s, 4), "タb");
    // A start past the end gives empty text, and a start of 0 in the next line acts like 1.
    // Lengths beyond the end are cut to what is there.
    EXPECT_EQ(Mid(s, 9, 2), "");
    EXPECT_EQ(Mid(s, 0, 1), "a");
    EXPECT_EQ(Mid(s, 2, 0), "");
    // The byte cut goes through the first katakana and leaves only its lead byte 0xE3, so the
    // result of LeftB need not be valid UTF-8.
    EXPECT_EQ(LeftB(s, 2), "a\xE3");
    EXPECT_EQ(MidB("abcdef", 2, 3), "bcd");
    EXPECT_EQ(RightB("abc", 5), "abc");
    EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
    EXPECT_EQ(LTrim("  x "), "x ");
    EXPECT_EQ(RTrim("  x "), "  x");
}

// Empty fields between separators count, but empty text has no field at all. Field numbers start
// at 1; a number outside the range gives "", the same as an empty field, so only CountFields tells
// the two apart.
TEST(Text, FieldsAndSplitter) {
    EXPECT_EQ(CountFields("a,b,,c", ","), 4u);
    EXPECT_EQ(CountFields("", ","), 0u);
    EXPECT_EQ(CountFields("aXbxc", "x"), 3u); // the separator's case is ignored
    EXPECT_EQ(NthField("a,b,,c", ",", 2), "b");
    EXPECT_EQ(NthField("a,b,,c", ",", 3), "");
    EXPECT_EQ(NthField("a,b,,c", ",", 5), "");
    EXPECT_EQ(NthField("a,b", ",", 0), "");
    EXPECT_EQ(NthField("00:01:23.45", ".", 1), "00:01:23");

    // The leading slash makes an empty first item, so the path has three. Unlike NthField, Item
    // throws outside 1 to Count.
    const SplitMBS path("/a/b", "/");
    ASSERT_EQ(path.Count(), 3u);
    EXPECT_EQ(path.Item(1), "");
    EXPECT_EQ(path.Item(2), "a");
    EXPECT_EQ(path.Item(3), "b");
    EXPECT_THROW(path.Item(0), OutOfBoundsException);
    EXPECT_THROW(path.Item(4), OutOfBoundsException);
    // Empty text splits into one empty item here, whereas CountFields gives 0 for it.
    EXPECT_EQ(SplitMBS("", "/").Count(), 1u);
    EXPECT_EQ(SplitMBS("a//", "/").Count(), 3u);
}

TEST(Text, NumbersFromText) {
    struct Case {
        const char *text;
        double val;
        std::int32_t int32;
    };
    // Parsing takes the longest number at the start and ignores the rest: "1e" is 1 because the
    // exponent lacks digits. The 32-bit result drops the fraction towards zero, so -3.75 gives -3,
    // and decimals too large stop at the limits. &hFFFFFFFF is different: its 32 bits are kept as
    // they are and read as -1.
    const std::vector<Case> cases = {
        {"12", 12, 12},
        {"12abc", 12, 12},
        {"  -3.75x", -3.75, -3},
        {"+4", 4, 4},
        {".5", 0.5, 0},
        {"1e3", 1000, 1000},
        {"1e", 1, 1},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-", 0, 0},
        {".", 0, 0},
        {"nan", 0, 0},
        {"inf", 0, 0},
        {"&h1F", 31, 31},
        {"&HfF", 255, 255},
        {"&h", 0, 0},
        {"&hzz", 0, 0},
        {"&hFFFFFFFF", 4294967295.0, -1},
        {"&o17", 15, 15},
        {"&b101", 5, 5},
        {"99999999999", 99999999999.0, 2147483647},
        {"-99999999999", -99999999999.0, -2147483647 - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(Val(c.text), c.val);
        EXPECT_EQ(ValInt32(c.text), c.int32);
    }
}

TEST(Text, NumbersToText) {
    struct Case {
        double value;
        const char *pattern;
        const char *want;
    };
    // A zero in the pattern forces a digit and "#" shows one only if needed: 0.5 is ".5" with
    // "#.##" and "0.50" with "0.00". More integer digits than the pattern has are kept. Halves
    // round away from zero, a result rounded to zero loses its minus sign, "%" multiplies by 100,
    // and other characters are copied.
    const std::vector<Case> cases = {
        {0, "#", "0"},
        {-5, "#", "-5"},
        {123456, "#", "123456"},
        {7, "000.00", "007.00"},
        {12345.678, "000.00", "12345.68"},
        {5, "00", "05"},
        {59.5, "00", "60"},
        {2.5, "#", "3"},
        {-2.5, "#", "-3"},
        {-0.4, "#", "0"},
        {0.5, "#.##", ".5"},
        {0.5, "0.00", "0.50"},
        {3, "#.##", "3"},
        {1234567, "#,###", "1,234,567"},
        {123, "#,###", "123"},
        {0.37, "0%", "37%"},
        {42, "Track #", "Track 42"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Format(c.value, c.pattern), c.want) << c.value << " " << c.pattern;

    EXPECT_EQ(Hex(255), "FF");
    EXPECT_EQ(Hex(0), "0");
    // A negative value in 32-bit range shows as eight digits, not sixteen; larger values keep all
    // their digits, as the nine below.
    EXPECT_EQ(Hex(-1), "FFFFFFFF");
    EXPECT_EQ(Hex(0x123456789LL), "123456789");
    EXPECT_EQ(Str(3), "3");
    EXPECT_EQ(Str(-2.5), "-2.5");
    // The shortest text for the value is expected, not the long binary expansion of 0.1.
    EXPECT_EQ(Str(0.1), "0.1");
    EXPECT_EQ(Str(1e20), "1e+20");
}

TEST(Text, CharactersAndCodes) {
    EXPECT_EQ(Chr(92), "\\");
    EXPECT_EQ(Chr(0x8868), "表");
    // A surrogate is not a character of its own, so U+FFFD comes out instead of invalid UTF-8.
    EXPECT_EQ(Chr(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(Asc("表"), 0x8868u);
    EXPECT_EQ(Asc(""), 0u);
    // A byte that starts no valid character gives its own value.
    EXPECT_EQ(Asc("\xFF"), 0xFFu);
    EXPECT_EQ(StringFromOSType(0x6D6F6F76), "moov");
    EXPECT_EQ(StringFromOSType(0x64726D20), "drm ");
    EXPECT_EQ(OSTypeFromString("moov"), 0x6D6F6F76u);
    // Codes shorter than four bytes are filled up with spaces (0x20) on the right.
    EXPECT_EQ(OSTypeFromString("ab"), 0x61622020u);
    // Works on raw bytes: 0xA9 alone is not valid UTF-8 but must stay the top byte of the code.
    EXPECT_EQ(OSTypeFromString("\xA9nam"), 0xA96E616Du);
}

TEST(Text, PercentEscapesDecoded) {
    struct Case {
        const char *text;
        std::optional<std::string> decoded;
    };
    // Decoded bytes are joined before they are read as text, so three escapes make one kana.
    // Incomplete or non-hex escapes stay as written. The escapes for the control characters 0x0A
    // and 0x7F give no result at all, rather than text with the character left out.
    const std::vector<Case> cases = {
        {"a%20b%2fc", "a b/c"}, {"%E3%82%A6", "ウ"},     {"100%", "100%"},
        {"%zz%4", "%zz%4"},     {"a%0Ab", std::nullopt}, {"%7F", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PercentDecoded(c.text), c.decoded) << c.text;
}
