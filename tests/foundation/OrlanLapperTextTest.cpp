/*
 * Checks the text and date helpers against fixed expectations: number formatting and parsing,
 * substring and replace, conversion to UTF-8 from a guessed encoding, splitting, and date
 * conversion. Dates go through fw::Date, which counts seconds from 1904, while Unix times count
 * from 1970, so the conversions differ by a constant. The last test ties the date helpers to
 * FileAge from the path helpers by way of a real file.
 */
#include "foundation/OrlanLapperText.h"

#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/TextEncoding.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

using namespace OrlanLapper;

TEST(OrlanLapperText, NumberTexts) {
    struct Case {
        const char *name;
        std::string got, want;
    };
    // In FloatToStrF format 1 the third argument is the total number of digits and the fourth the
    // decimals: 5 and 2 leave three integer digits, so 7 becomes "007.00". Wider values aren't
    // cut. IntToHex does cut: 4096 is 1000 in hex, and its last two digits are "00". Copy counts
    // from one, in characters and not bytes.
    const std::vector<Case> cases = {
        {"IntToStr negative", IntToStr(-5), "-5"},
        {"IntToStr no grouping", IntToStr(123456), "123456"},
        {"IntToStr zero", IntToStr(0), "0"},
        {"IntToHex 255/2", IntToHex(255, 2), "FF"},
        {"IntToHex 10/4", IntToHex(10, 4), "000A"},
        {"IntToHex keeps the last digits", IntToHex(4096, 2), "00"},
        {"IntToHex negative", IntToHex(-1, 4), "FFFF"},
        {"IntToHex no digits", IntToHex(5, 0), ""},
        {"FloatToStrF format 1", FloatToStrF(7, 1, 5, 2), "007.00"},
        {"FloatToStrF 12", FloatToStrF(12, 1, 5, 2), "012.00"},
        {"FloatToStrF wider value", FloatToStrF(123456, 1, 5, 2), "123456.00"},
        {"FloatToStrF decimals >= digits", FloatToStrF(7, 1, 3, 3), "007"},
        {"FloatToStrF other format", FloatToStrF(7, 0, 5, 2), "7"},
        {"FloatToStrF negative", FloatToStrF(-7, 1, 5, 2), "-007.00"},
        {"Copy", Copy("abcdef", 2, 3), "bcd"},
        {"Copy past the end", Copy("abcdef", 5, 10), "ef"},
        {"Copy beyond", Copy("abcdef", 9, 1), ""},
        {"Copy characters", Copy("表データ", 2, 2), "デー"},
        {"AnsiReplaceText regards case", AnsiReplaceText("xAbab", "ab", "c"), "xAbc"},
        {"WideString", WideString("表"), "表"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(OrlanLapperText, StrToIntDefIgnoresItsDefault) {
    struct Case {
        const char *text;
        std::int32_t want;
    };
    // Text that isn't a number gives 0, not the 5 passed below. Decimals are cut towards zero, a
    // decimal number that is too large stops at 2147483647, and hex digits are taken as a 32-bit
    // pattern, so &hFFFFFFFF is -1.
    const std::vector<Case> cases = {
        {"&h1F", 31}, {"12", 12},     {"abc", 0},         {"", 0},
        {"12.9", 12}, {"-12.9", -12}, {"&hFFFFFFFF", -1}, {"4294967296", 2147483647},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StrToIntDef(c.text, 5), c.want) << c.text;
}

TEST(OrlanLapperText, UTF8EncodeFromTheGuessedEncoding) {
    const std::string utf8 = "今日は良い天気です。日本語の文章です。";
    EXPECT_EQ(UTF8Encode(*fw::EncodeText(utf8, fw::Encodings::ShiftJIS)), utf8);
    EXPECT_EQ(UTF8Encode(*fw::EncodeText(utf8, fw::Encodings::EUCJP)), utf8);
    EXPECT_EQ(UTF8Encode(utf8), utf8);
    EXPECT_EQ(UTF8Encode("plain"), "plain");
    EXPECT_EQ(UTF8Encode("\xFF\xFE\xFF\xFE\x80\x80"), "\xFF\xFE\xFF\xFE\x80\x80"); // no guess: unchanged
}

TEST(OrlanLapperText, SplitterAndDates) {
    const fw::SplitMBS s = NewSplitMBS("/a/b", "/");
    // The text before the leading "/" counts as an empty item, which makes three. Items are
    // numbered from one.
    ASSERT_EQ(s.Count(), 3u);
    EXPECT_EQ(s.Item(1), "");
    EXPECT_EQ(s.Item(3), "b");

    struct Case {
        double unix;
        int y, mo, d, h, mi, s;
    };
    const std::vector<Case> cases = {
        {0, 1970, 1, 1, 0, 0, 0},
        {-2082844800.0, 1904, 1, 1, 0, 0, 0},
        {1234567890, 2009, 2, 13, 23, 31, 30},
        {4102444799, 2099, 12, 31, 23, 59, 59},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unix);
        const fw::Date d = UnixToDateTime(c.unix);
        // 2082844800 is the number of seconds from 1904 to 1970, so the row with the negative of
        // that value lands on a total of 0.
        EXPECT_EQ(d.TotalSeconds(), c.unix + 2082844800.0);
        EXPECT_EQ(DateTimeToUnix(d), c.unix);
        EXPECT_EQ(DateTimeToUnix(FileDateToDateTime(d.TotalSeconds())), c.unix);
        EXPECT_EQ(YearOf(d), c.y);
        EXPECT_EQ(MonthOf(d), c.mo);
        EXPECT_EQ(DayOf(d), c.d);
        EXPECT_EQ(HourOf(d), c.h);
        EXPECT_EQ(MinuteOf(d), c.mi);
        EXPECT_EQ(SecondOf(d), c.s);
    }
}

TEST(OrlanLapperText, FileAgeGivesTheModificationDate) {
    vmtest::TempFolder dir;
    const std::string path = dir / "f.txt";
    vmtest::writeFile(path, "x");
    const std::time_t mtime = 1234567890;
    // The two entries are the access time and the modification time, in that order; both are set
    // alike.
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    std::tm local{};
    // The date made from FileAge shows local time, so the expected fields come from localtime_r
    // and the test holds in any time zone. ToSystemTime at the end must lead back to the same
    // instant.
    localtime_r(&mtime, &local);
    const fw::Date d = FileDateToDateTime(FileAge(path));
    EXPECT_EQ(YearOf(d), local.tm_year + 1900);
    EXPECT_EQ(MonthOf(d), local.tm_mon + 1);
    EXPECT_EQ(DayOf(d), local.tm_mday);
    EXPECT_EQ(HourOf(d), local.tm_hour);
    EXPECT_EQ(MinuteOf(d), local.tm_min);
    EXPECT_EQ(SecondOf(d), local.tm_sec);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(d.ToSystemTime()), mtime);
}
