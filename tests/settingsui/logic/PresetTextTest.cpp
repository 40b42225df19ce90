/*
 * Checks three text functions of PresetText against fixed input and expected output: item headers
 * renumbered from zero in order of appearance, line ends turned into CRLF, and characters
 * Shift_JIS cannot hold listed. The tests share no state, so they can run in any order.
 */
#include "settingsui/logic/PresetText.h"

#include <gtest/gtest.h>

namespace {

TEST(PresetTextTest, ReNumberingNumbersEveryItemHeaderAndKeepsTheRest) {
    struct Case {
        const char *name;
        std::string in;
        std::string out;
    };
    // The old number never matters, only the position: 5 and 9 become 0 and 1, and a header
    // without its bracket uses up no number.
    const Case cases[] = {
        {"no header", "Title=x\r\nDescription=y\r\n", "Title=x\r\nDescription=y\r\n"},
        {"header kept, blocks 5 and 9", "Title=t\n[Item5]\nTitle=a\n[Item9]\nTitle=b\n",
         "Title=t\n[Item0]\nTitle=a\n[Item1]\nTitle=b\n"},
        {"inside a line", "[Item1]\nDescription=see [Item7] here\n",
         "[Item0]\nDescription=see [Item1] here\n"},
        {"blank and digit, letter, lower case", "[Item 5]x\n[ItemA]y\n[item3]z",
         "[Item0]x\n[Item1]y\n[Item2]z"},
        {"full-width digit keeps its bracket", "[Item１]\nTitle=全角\n", "[Item0]\nTitle=全角\n"},
        {"no closing bracket: kept as typed, takes no number", "[Item2]\na\n[iTem oops\nb\n[Item4]\nc",
         "[Item0]\na\n[iTem oops\nb\n[Item1]\nc"},
        {"no closing bracket at the end", "h\n[Item", "h\n[Item"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PresetText::ReNumbering(c.in), c.out) << c.name;
}

TEST(PresetTextTest, LineEndsBecomeCRLF) {
    EXPECT_EQ(PresetText::ToCRLF("a\nb\rc\r\nd\n\ne"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
    // A lone CR followed by a CRLF pair is two line ends, not three.
    EXPECT_EQ(PresetText::ToCRLF("\r\r\n"), "\r\n\r\n");
    EXPECT_EQ(PresetText::ToCRLF(""), "");
}

TEST(PresetTextTest, NamesEachCharacterShiftJISCannotHoldOnce) {
    EXPECT_TRUE(PresetText::CharactersNotInShiftJIS("変換設定 \\ ~ ①").empty());
    // The emoji occurs twice but is listed once, at its first place.
    EXPECT_EQ(PresetText::CharactersNotInShiftJIS("a😀b€c😀"), (std::vector<std::string>{"😀", "€"}));
}

} // namespace
