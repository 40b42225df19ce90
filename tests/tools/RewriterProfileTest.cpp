// The atom rewriter's command line, profile, delete and insert lists and
// timestamp forms.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "RewriterTestSupport.h"

using namespace rwtest;

namespace {

// Checks how a command line and a profile become the rewriter's settings. Some tests run the whole
// tool and look at its result, log and output, while others stop a RewriterProbe after single
// steps and read its fields. Those steps depend on each other: ReadArguments finds the profile's
// name, ReadProfile loads it, MakeTimestamps prepares the date, and ReadProfileLists then builds
// the delete and insert lists. The last tests cover the date text and where the date comes from
// when the movie has none.
class RewriterProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "cores");
        writeFile(folder / "cores/RADEVuzavur", "");
        // Argument checks want an input that exists, since a missing one is a usage error, but
        // they do not need it to be a movie.
        writeFile(folder / "in.mp4", "not looked at");
    }
    std::string tool() const { return folder / "cores/RADEVuzavur"; }
    TempFolder folder;
};

TEST_F(RewriterProfileTest, UsageErrorsPrintUsageAndReturnOne) {
    const std::string in = folder / "in.mp4";
    const std::string out = folder / "out.mp4";
    // An option is refused in the place of a file or the profile. After the title, options come in
    // pairs, so "-year" "2007" is complete while the "-album" that follows lacks its value.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {in},
        {in, out, "-x"},
        {"-x", in, out},
        {in, out, "p.ini", "Title", "extra"},
        // After the title only the tag options, each with its value.
        {in, out, "p.ini", "Title", "-x", "y"},
        {in, out, "p.ini", "Title", "-year", "2007", "-album"},
        {folder / "missing.mp4", out},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(RewriterLine(folder.path(), args));
        const ToolRun run = RunRewriter(RewriterLine(folder.path(), args));
        EXPECT_EQ(run.result, 1);
        EXPECT_NE(run.log.find("\nUsage:\nRADEVuzavur [inFile] [outFile] ([iniFile] ([Title]))\n"
                               "  inFileを読み込み、atomを書き換えoutFileに保存します。\n"),
                  std::string::npos)
            << run.log;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(RewriterProfileTest, BannerAndCreditLineComeFirst) {
    const ToolRun run = RunRewriter(RewriterLine(folder.path(), {}));
    // rfind with position 0 can match only at the very start, so nothing may be logged before the
    // banner.
    EXPECT_EQ(run.log.rfind("RADEVuzavur for Clipmori Version 0.21\nby Quorin Utilities...\n", 0), 0u)
        << run.log;
    EXPECT_NE(run.log.find(")のRADEVuzavurを参考にマックで動くものを作成しました。\n"), std::string::npos);
}

TEST_F(RewriterProfileTest, ArgumentsFillInputOutputProfileAndTitle) {
    struct Case {
        std::string line;
        std::string ini, title;
        bool forceTitle;
    };
    const std::string in = folder / "in.mp4";
    // The input must exist before ReadArguments accepts it. Its two dots show that only the last
    // extension is dropped for the default title.
    writeFile(folder / "clip.part.mp4", "");
    // Without a profile the title comes from the input's name and is not forced. Naming a profile
    // sets forceTitle, and the title is then the fourth argument, or empty if there is none. Extra
    // spaces between or after arguments do not count as arguments.
    const std::vector<Case> cases = {
        {tool() + " " + in + "  out.mp4", "", "in", false},
        {tool() + " " + in + " out.mp4 p.ini ", "p.ini", "", true},
        {tool() + " " + in + " out.mp4 p.ini Y", "p.ini", "Y", true},
        {tool() + " " + folder / "clip.part.mp4" + " out.mp4", "", "clip.part", false},
        {tool() + " " + in + " out.mp4 p.ini \"日本語 の題\"", "p.ini", "日本語 の題", true},
        // A title may begin with "-": it is text, never an option.
        {tool() + " " + in + " out.mp4 p.ini \"-x Title\"", "p.ini", "-x Title", true},
        {tool() + " " + in + " out.mp4 p.ini --", "p.ini", "--", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        RewriterProbe probe(c.line);
        ASSERT_TRUE(probe.ReadArguments());
        // A relative output name is resolved against the current directory and stored as a
        // normalized absolute path.
        EXPECT_EQ(probe.mOutFile, std::filesystem::absolute("out.mp4").lexically_normal().string());
        EXPECT_EQ(probe.mIniFile, c.ini);
        EXPECT_EQ(probe.Title, c.title);
        EXPECT_EQ(probe.forceTitle, c.forceTitle);
    }
}

TEST_F(RewriterProfileTest, ProfileListsAndInsertItems) {
    // The lines end in CR LF, and neither character may reach a value. %41 is "A", so UUID becomes
    // "ABC".
    writeFile(folder / "cores/p.ini", "[Config]\r\nUUID=%41BC\r\nBuild_edts=True\r\nBuild_mfra=1\r\n"
                                      "[DeleteAtom]\r\nItem0=free\r\nItem1=%A9nam\r\nItem3=gap\r\n"
                                      "[InsertAtom]\r\n"
                                      "Item0=\\moov\\udta\\free%00%00%00%00\r\n"
                                      "Item1=/moov/udta/free%00%00%00%00\r\n"
                                      "Item2=\\free\r\n"
                                      "Item3=/moov\\uuid<%UUID%><%TIMESTAMP%>\r\n");
    RewriterProbe probe(RewriterLine(folder.path(), {folder / "in.mp4", folder / "o.mp4", "p.ini"}));
    ASSERT_TRUE(probe.ReadArguments());
    ASSERT_TRUE(probe.ReadProfile());
    // 0x25 is "%": the timestamp's bytes must not be decoded a second time.
    probe.creationTime = 0x25413030;
    // Has to come after creationTime is set and before the lists are read, because the lists put
    // the finished timestamp in place of <%TIMESTAMP%>. Its four bytes read "%A00"; a second
    // decoding would shrink "%A0" to a single byte.
    probe.MakeTimestamps();
    probe.ReadProfileLists();

    // Numbering stops at the first gap: Item2 is missing, so Item3 is not read. The Build_
    // switches then add their atoms after the listed ones, mfra before edts whatever their order
    // in the profile.
    EXPECT_EQ(probe.DeleteItem, (std::vector<std::string>{"free", "\xA9nam", "mfra", "edts"}));
    ASSERT_EQ(probe.InsertItem.size(), 4u);
    // The leading separator selects the place: "\" puts the atom first in its container and "/"
    // puts it last. Item3 mixes both and still counts as last. Positions are stored with
    // backslashes only, and items without the 4-byte size.
    const struct {
        std::string pos;
        bool last;
        std::string item;
    } expected[] = {
        {"\\moov\\udta\\", false, std::string("free\0\0\0\0", 8)},
        {"\\moov\\udta\\", true, std::string("free\0\0\0\0", 8)},
        {"\\", false, "free"},
        {"\\moov\\", true, "uuidABC%A00"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(probe.InsertItem[i].InsertPos, expected[i].pos);
        EXPECT_EQ(probe.InsertItem[i].Last, expected[i].last);
        EXPECT_EQ(probe.InsertItem[i].Item, expected[i].item);
    }
}

TEST_F(RewriterProfileTest, ListsStartingAfterItem0AreEmpty) {
    // Written under the default profile's name because the command line below names none.
    writeFile(folder / "cores/RADEVuzavur.ini",
              "[Config]\n[DeleteAtom]\nItem1=free\n[InsertAtom]\nItem1=\\free\n");
    RewriterProbe probe(RewriterLine(folder.path(), {folder / "in.mp4", folder / "o.mp4"}));
    ASSERT_TRUE(probe.ReadArguments());
    ASSERT_TRUE(probe.ReadProfile());
    probe.MakeTimestamps();
    probe.ReadProfileLists();
    EXPECT_TRUE(probe.DeleteItem.empty());
    EXPECT_TRUE(probe.InsertItem.empty());
}

TEST_F(RewriterProfileTest, UnreadableProfileIsAnErrorBeforeAnyFileIsWritten) {
    const std::string out = folder / "o.mp4";
    const ToolRun run =
        RunRewriter(RewriterLine(folder.path(), {MovieFile(Movie::ThreeGpp), out, "missing.ini"}));
    EXPECT_EQ(run.result, 1);
    EXPECT_NE(run.log.find("A>設定ファイルを開けませんでした。"), std::string::npos) << run.log;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(RewriterTimestampTest, TimestampText) {
    // Seconds count from the start of 1904, and 2082844800 of them lead up to 1970. The other
    // cases are both ends of the 32-bit range and a leap day in a century year.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {3313000000u, "2008/12/24 '21:46:40"},
        {0, "1904/01/01 '00:00:00"},
        {0xFFFFFFFFu, "2040/02/06 '06:28:15"},
        {2082844800u + 951782400u, "2000/02/29 '00:00:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(CRADEVuzavur::TimestampText(seconds), text) << seconds;
}

TEST_F(RewriterProfileTest, CreationTimeFallsBackToTheInputsDate) {
    // ffmpeg's 3GPP file has no creation time; the text item form shows the date.
    const std::string in = folder / "a.3gp";
    std::filesystem::copy_file(MovieFile(Movie::ThreeGpp), in);
    const std::time_t when = 1234567890;
    // The file clock may count from another epoch than time_t, so the date is set as a distance
    // from now. time() drops the fraction of a second, which leaves the file date up to a second
    // late, and the format below drops that again.
    const auto since =
        std::filesystem::file_time_type::clock::now() - std::chrono::seconds(std::time(nullptr) - when);
    std::filesystem::last_write_time(in, since);
    // The file's date is expected in local time, so the test must convert it the same way to pass
    // in any time zone.
    std::tm local{};
    localtime_r(&when, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y/%m/%d '%H:%M:%S", &local);

    writeFile(folder / "cores/tx.ini", "[Config]\nMQV=1\n");
    const std::string out = folder / "t.3gp";
    ASSERT_EQ(RunRewriter(RewriterLine(folder.path(), {in, out, "tx.ini", "Hello"})).result, 0);
    EXPECT_EQ(ProbeTag(out, "date"), expected);
    EXPECT_EQ(ProbeTag(out, "title"), "Hello");
}

} // namespace
