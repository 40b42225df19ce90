// The recent-files list: first start, vanished files, order and limit, the
// rule that a file already listed keeps its place, and damaged files.
#include "SettingsTestEnv.h"

#include "settings/ResentFileClass.h"

using namespace vmtest;

namespace {

// The documents have to be real files, because the list drops paths that don't exist. Tests make
// them with makeDocs() before they read or set anything.
class RecentTest : public SettingsTest {
protected:
    fs::path file() const { return prefsFolder() / "ResentFile.txt"; }
    fs::path doc(int i) const { return root / "docs" / ("doc" + std::to_string(i) + ".mov"); }
    void makeDocs(int n) {
        for (int i = 1; i <= n; ++i)
            writeFile(doc(i), "x");
    }
    // Entries start at index 1, so slot 0 is left out. An entry without a file is shown as "" so
    // that it fails a comparison instead of being followed as a null.
    static std::vector<std::string> paths(const ResentFileClass &r) {
        std::vector<std::string> out;
        for (std::size_t i = 1; i < r.mResent.size(); ++i)
            out.push_back(r.mResent[i] ? r.mResent[i]->POSIXPath() : "");
        return out;
    }
};

} // namespace

TEST_F(RecentTest, FirstStartWritesAnEmptyList) {
    ResentFileClass recent("Vidmori");
    recent.ReadData();
    // The second line is the number of paths that follow, one to a line; here it is 0.
    EXPECT_EQ(readFile(file()), "1\n0\n");
    EXPECT_EQ(recent.Count(), 0);
}

TEST_F(RecentTest, ReadingDropsEmptyAndVanishedPathsAndSurvivesDamage) {
    makeDocs(2);
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // The count line limits the reading: in the first case 3 covers the vanished file, the empty
    // line and doc1, so doc2 is never reached. A count that isn't a number reads nothing, and one
    // far too large must end with the text, not after two thousand million rounds. CR alone also
    // ends lines. The string that starts with a zero byte is given its length of 5, since
    // otherwise it would end at once and be the same as the last case.
    const std::vector<Case> cases = {
        {joinLines({"1", "3", (root / "gone.mov").string(), "", doc(1).string(), doc(2).string()}),
         {doc(1).string()}},
        {joinLines({"1", "2", doc(2).string(), doc(1).string()}, "\r"), {doc(2).string(), doc(1).string()}},
        {joinLines({"1", "abc", doc(1).string()}), {}},
        {joinLines({"1", "2000000000", doc(1).string(), "relative/doc.mov"}), {doc(1).string()}},
        {std::string("\x00\xff\xfe\n\n", 5), {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        writeFile(file(), c.text);
        ResentFileClass recent("Vidmori");
        recent.ReadData();
        EXPECT_EQ(paths(recent), c.expected) << c.text;
    }
}

TEST_F(RecentTest, NewFilesGoFirstKnownFilesKeepTheirPlaceAndTheFileKeepsTheNewest) {
    makeDocs(32);
    ResentFileClass recent("Vidmori");
    recent.ReadData();
    // Each new file goes to the front, so after this loop doc k stands at index 31 - k: doc30 at 1
    // and doc10 at 21.
    for (int i = 1; i <= 30; ++i)
        recent.SetFile(item(doc(i)));
    EXPECT_EQ(recent.Count(), 30);
    EXPECT_EQ(recent.mResent[1]->POSIXPath(), doc(30).string());

    const std::string before = readFile(file());
    recent.SetFile(item(doc(10))); // already listed, not first
    recent.SetFile(std::nullopt);
    recent.SetFile(item(root / "missing.mov"));
    // A file already listed, no file and a missing file all leave the saved list as it was, byte
    // for byte.
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(recent.mResent[21]->POSIXPath(), doc(10).string());

    recent.SetFile(item(doc(31)));
    EXPECT_EQ(recent.Count(), 31); // the list in memory keeps growing
    auto lines = settings_lines(readFile(file()));
    // Two heading lines and 30 paths make 32 lines. The paths run from doc31 down to doc2, so doc1
    // is the one that is not saved.
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(lines[1], "30");
    EXPECT_EQ(lines[2], doc(31).string());
    EXPECT_EQ(lines[31], doc(2).string());

    ResentFileClass next("Vidmori");
    next.ReadData();
    EXPECT_EQ(next.Count(), 30);

    // A vanished entry goes before the new file is put first.
    fs::remove(doc(5));
    recent.SetFile(item(doc(32)));
    // 31 entries less the vanished doc5, plus doc32, make 31 again.
    EXPECT_EQ(recent.Count(), 31);
    EXPECT_EQ(recent.mResent[1]->POSIXPath(), doc(32).string());
    for (std::size_t i = 1; i < recent.mResent.size(); ++i)
        EXPECT_NE(recent.mResent[i]->POSIXPath(), doc(5).string());
}

TEST_F(RecentTest, TheLimitAndLineBreaksShapeWhatIsWritten) {
    makeDocs(2);
    const fs::path odd = root / "docs/two\nlines.mov";
    writeFile(odd, "x");
    ResentFileClass recent("Vidmori");
    recent.ReadData();
    recent.SetFile(item(doc(1)));
    recent.SetFile(item(odd));
    // A path with a line break in it would be read back as two lines. It is written as an empty
    // line, which keeps the count of 2 right and is dropped by the next reading.
    EXPECT_EQ(readFile(file()), joinLines({"1", "2", "", doc(1).string()}));
    // The limit is asked for when the list is saved, so a change takes effect with the next
    // SetFile; at 0 the two heading lines are still written.
    recent.RecentCountSource = [] { return 0; };
    recent.SetFile(item(doc(2)));
    EXPECT_EQ(readFile(file()), "1\n0\n");
}

TEST(RecentMenuText, NameArrowAndTheFirst120CharactersOfThePath) {
    const std::string longFolder = "/" + std::string(130, 'a');
    struct Case {
        std::string path, expected;
    };
    // The limit counts characters, not bytes, and cuts the path alone, never the name before the
    // arrow. In the last case "/", "あ" and 118 times b are 120 characters but 122 bytes in UTF-8.
    const std::vector<Case> cases = {
        {"/x/clip.mov", "clip.mov => /x/clip.mov"},
        {longFolder + "/名前.mov", "名前.mov => " + longFolder.substr(0, 120)},
        {"/あ" + std::string(200, 'b') + "/v.mov", "v.mov => /あ" + std::string(118, 'b')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecentMenuItemText(fw::FolderItem::FromPath(c.path).value()), c.expected);
}
