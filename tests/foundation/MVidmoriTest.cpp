/*
 * Pins down a set of helpers for percent-decoding, settings paths, time stamps, file identity and
 * Japanese text encodings, mostly through tables of input and expected result. Malformed input is
 * expected to give a defined value and not an error, except for a relative tool path, which
 * throws. Two setup calls, InitContainerAtoms and InstAppFile, publish their results in globals,
 * so those tests make the call first and then read the globals. Tests that touch real files work
 * in a temporary folder of their own.
 */
#include "foundation/MVidmori.h"

#include "foundation/OrlanLapperLog.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/TextEncoding.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

using namespace MVidmori;

// A "%" takes up to two following characters and reads hex digits as far as they go: "%4z" gives
// byte 4 and swallows the "z", while "%zz" and a final "%" give a zero byte. The result is raw
// bytes, so "%A9" becomes the single byte A9 and not a UTF-8 sequence.
TEST(MVidmori, URLDecode) {
    struct Case {
        std::string text, want;
    };
    const std::vector<Case> cases = {
        {"a%41b", "aAb"},
        {"%20%A9%00", std::string(" \xA9\0", 3)},
        {"ab%", std::string("ab\0", 3)},
        {"ab%4", "ab\x04"},
        {"%4z", "\x04"},
        {"%zz!", std::string("\0!", 2)},
        {"%a9name", "\xA9name"},
        {"", ""},
        {"表%2F", "表/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(URLDecode(c.text), c.want) << c.text;
}

// The count is of decoded characters, not source characters. Four from "%A9name" use up six source
// characters, three for "%A9" and three for "nam", and leave "e". A text shorter than the count
// gives what it has.
TEST(MVidmori, URLDecodeLenTakesCharactersFromTheFront) {
    struct Case {
        std::string text;
        std::int32_t count;
        std::string want, rest;
    };
    const std::vector<Case> cases = {
        {"%A9name", 4, "\xA9nam", "e"},    {"moov", 4, "moov", ""}, {"ab", 4, "ab", ""},
        {"drm%20trak", 4, "drm ", "trak"}, {"abc", 0, "", "abc"},
    };
    for (const auto &c : cases) {
        // The call removes what it consumes from its argument, so it works on a copy and the rest
        // can be compared afterwards.
        std::string text = c.text;
        EXPECT_EQ(URLDecodeLen(text, c.count), c.want) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(MVidmori, ContainerAtomsAndBackslash) {
    InitContainerAtoms();
    // The second call must not append the list again, or the size below would be 28.
    InitContainerAtoms();
    // Stops the test on a wrong size, since reading index 11 of a shorter list would be out of
    // bounds.
    ASSERT_EQ(ContainItem.size(), 14u);
    EXPECT_EQ(ContainItem.front(), "moov");
    EXPECT_EQ(ContainItem[11], "skip");
    EXPECT_EQ(ContainItem.back(), "drm ");
    EXPECT_EQ(gYen, "\\");
}

TEST(MVidmori, BannerGoesToTheTargetWindow) {
    auto sink = std::make_shared<OrlanLapper::StringLogSink>();
    {
        // The log target lasts only as long as this guard. The later call for ZADADevedez relies
        // on it having ended with the block.
        OrlanLapper::TargetCWinGuard guard(sink);
        // The name is the last path component, and the folder need not exist. As the second call
        // shows, an extension such as ".app" is dropped.
        InstAppFile("/no/such/folder/cores/RADEVuzavur", "0.21");
    }
    EXPECT_EQ(APPName, "RADEVuzavur");
    EXPECT_EQ(sink->Text(), std::string("RADEVuzavur for Clipmori Version 0.21\nby Quorin Utilities...\n") +
                                kMakerURL + "\n");
    InstAppFile("/x/ZADADevedez.app", "1"); // no target: no lines, no failure
    EXPECT_EQ(APPName, "ZADADevedez");
}

// A settings name is joined to the tool's folder unless it already looks absolute, by a leading
// slash, a leading backslash or a drive letter. Those three come back unchanged, even where the
// host system would not treat them as absolute.
TEST(MVidmori, InstInitFile) {
    vmtest::TempFolder dir;
    // The dot in "pkg.v2" is deliberate: replacing the extension from the last dot of a whole path
    // could cut the path here.
    std::filesystem::create_directories(dir / "pkg.v2/cores");
    const std::string tool = dir / "pkg.v2/cores/RADEVuzavur";
    struct Case {
        const char *name;
        std::string ini, want;
    };
    const std::vector<Case> cases = {
        {"empty: the tool's own INI", "", dir / "pkg.v2/cores/RADEVuzavur.ini"},
        {"bare name: in the tool's folder", "3gp.ini", dir / "pkg.v2/cores/3gp.ini"},
        {"relative path", "sub/a.ini", dir / "pkg.v2/cores/sub/a.ini"},
        {"POSIX absolute", "/etc/x.ini", "/etc/x.ini"},
        {"backslash", "\\a\\b.ini", "\\a\\b.ini"},
        {"drive letter", "C:\\a.ini", "C:\\a.ini"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InstInitFile(c.ini, tool), c.want) << c.name;
    // A "." in a folder name is no extension of the tool.
    EXPECT_EQ(InstInitFile("", dir / "pkg.v2/cores/tool.bin"), dir / "pkg.v2/cores/tool.ini");
    EXPECT_THROW(InstInitFile("a.ini", "relative/tool"), fw::NilObjectException);
}

// Fields count from the left as hours, minutes and seconds, and the fraction is added as seconds.
// So "12.5" is 12 hours plus half a second: 12 * 3600 + 0.5 = 43200.5. Fields that are not numbers
// count as 0, and a second "." ends the fraction.
TEST(MVidmori, TimeStampToSecond) {
    struct Case {
        const char *text;
        double want;
    };
    const std::vector<Case> cases = {
        {"00:01:23.45", 83.45}, {"1:02:03", 3723}, {"12.5", 43200.5},     {"", 0},
        {"0:0:7.5.9", 7.5},     {"a:b:c", 0},      {"00:00:03.01", 3.01},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(TimeStampToSecond(c.text), c.want) << c.text;
}

TEST(MVidmori, SecondToTimeStamp) {
    struct Case {
        double seconds;
        // When set, the fraction survives only in the plain seconds form. From a minute up the
        // seconds are rounded, so 3661.5 ends in 02, whereas without the flag they are rounded
        // down to 01. Rounding down also turns -2.5 into -3.
        bool keep;
        const char *want;
    };
    // 60 s and whole minutes from 3660 s show as minutes (the minute test is ">= 60").
    const std::vector<Case> cases = {
        {0, false, "0秒"},
        {59, false, "59秒"},
        {59.5, false, "59秒"},
        {60, false, "1分00秒"},
        {60.5, false, "1分00秒"},
        {61, false, "1分01秒"},
        {120, false, "2分00秒"},
        {3599, false, "59分59秒"},
        {3600, false, "1時間00分00秒"},
        {3660, false, "1時間01分00秒"},
        {3661.5, false, "1時間01分01秒"},
        {86400, false, "24時間00分00秒"},
        {-2.5, false, "-3秒"},
        {std::nan(""), false, "0秒"},
        {59.5, true, "59.5秒"},
        {3661.5, true, "1時間01分02秒"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SecondToTimeStamp(c.seconds, c.keep), c.want) << c.seconds << " " << c.keep;
}

TEST(MVidmori, EqualFileComparesTheFilesThemselves) {
    vmtest::TempFolder dir;
    vmtest::writeFile(dir / "A.mov", "a");
    // Needs a file system that tells "A.mov" from "a.mov". Elsewhere this write would replace the
    // first file and the inequality check below would fail.
    vmtest::writeFile(dir / "a.mov", "b");
    std::filesystem::create_symlink(dir / "A.mov", dir / "link.mov");
    const auto item = [&](const std::string &name) { return fw::FolderItem::FromPath(dir / name); };
    EXPECT_TRUE(EqualFile(item("A.mov"), item("A.mov")));
    EXPECT_TRUE(EqualFile(item("A.mov"), item("link.mov")));
    EXPECT_FALSE(EqualFile(item("A.mov"), item("a.mov"))); // case matters on this file system
    // A missing file equals nothing, not even itself, so equal paths alone are not enough.
    EXPECT_FALSE(EqualFile(item("gone.mov"), item("gone.mov")));
    EXPECT_FALSE(EqualFile(std::nullopt, item("A.mov")));
    EXPECT_FALSE(EqualFile(item("A.mov"), std::nullopt));
}

// Both directions first work out what encoding the bytes are in, so converting already converted
// text changes nothing. Text that cannot be converted or recognised comes back byte for byte.
TEST(MVidmori, JapaneseConversions) {
    const std::string utf8 = "今日は良い天気です。日本語の文章です。";
    const std::string sjis = *fw::EncodeText(utf8, fw::Encodings::ShiftJIS);
    const std::string euc = *fw::EncodeText(utf8, fw::Encodings::EUCJP);
    struct Case {
        const char *name;
        std::string got, want;
    };
    const std::vector<Case> cases = {
        {"ToSJIS of UTF-8", ToSJIS(utf8), sjis},
        {"ToSJIS of Shift_JIS is not converted twice", ToSJIS(sjis), sjis},
        {"ToSJIS of EUC-JP", ToSJIS(euc), sjis},
        {"ToSJIS of ASCII", ToSJIS("ffmpeg -i \"a~b\\c\""), "ffmpeg -i \"a~b\\c\""},
        {"ToSJIS of a character CP932 lacks: unchanged", ToSJIS("x\xF0\x9F\x98\x80"), "x\xF0\x9F\x98\x80"},
        {"ToUTF8 of Shift_JIS", ToUTF8(sjis), utf8},
        {"ToUTF8 of UTF-8", ToUTF8(utf8), utf8},
        {"ToUTF8 without a guess", ToUTF8("\xFF\xFE\xFF\xFE\x80\x80"), "\xFF\xFE\xFF\xFE\x80\x80"},
        {"to UTF-16BE", TextConvertTo("A", fw::Encodings::UTF16BE), std::string("\0A", 2)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;

    // A document's texts together: the guess is theirs, UTF-8 and ASCII stay,
    // and a text the guessed encoding cannot read stays as it was.
    const std::string broken = *fw::EncodeText("設定", fw::Encodings::ShiftJIS) + "\x81";
    // Results keep the order and number of the inputs, and one unreadable text does not stop those
    // after it from being converted.
    EXPECT_EQ(ToUTF8All({sjis, "ascii", utf8, broken, sjis}),
              (std::vector<std::string>{utf8, "ascii", utf8, broken, utf8}));
    EXPECT_EQ(ToUTF8All({euc, *fw::EncodeText("変換", fw::Encodings::EUCJP)}),
              (std::vector<std::string>{utf8, "変換"}));
    EXPECT_TRUE(ToUTF8All({}).empty());
}
