// The preferences: the first run, every format version, the limits of the
// template list, Shift_JIS titles, the work folder and the choice of ffmpeg.
#include "SettingsTestEnv.h"

#include <algorithm>

#include "settings/PreferClass.h"
#include "tests/support/OtherUser.h"

using namespace vmtest;

namespace {

// Writes preference files by hand, reads them through PreferClass and compares the fields, then in
// several tests writes them back and looks at the lines. The file is a plain list of lines whose
// meaning depends on position: the version comes first, and a template count in the middle shifts
// what follows. Reading also settles values that cannot be used as stored, such as an absent
// ffmpeg or an unsuitable work folder. A second object reading the same file shows that a written
// state survives.
class PreferClassTest : public SettingsTest {
protected:
    fs::path prf() const { return prefsFolder() / "Vidmori.prf"; }
    std::string work() const { return (home / "Documents/Clipmori/Temporary").string(); }
    std::string desktopPath() const { return (home / "Desktop").string(); }
};

} // namespace

TEST_F(PreferClassTest, FirstRunWritesTheDefaultsAndFillsTheRestInMemory) {
    PreferClass pref;
    // Constructing the object is enough to create the preferences and work folders; ReadData then
    // writes the file.
    EXPECT_TRUE(fs::is_directory(prefsFolder()));
    EXPECT_TRUE(fs::is_directory(work()));
    EXPECT_TRUE(pref.ReadData());
    // The "-1" in the ninth line is the highest template index, so no template lines follow. The
    // empty line after the second "False" is the ffmpeg path. Both are filled in memory only: the
    // five templates and the package's own program do not reach the file on the first run.
    EXPECT_EQ(readFile(prf()), joinLines({"7", "", "", "0", desktopPath(), "True", "True", "iPod", "-1",
                                          "False", "False", "", "0", "0", work(), "False", "30"}));
    EXPECT_EQ(pref.PresetFolder.size(), 5u);
    EXPECT_EQ(pref.PresetFolder[0], "<%Volume%>/SD_VIDEO/PRL001/MOL<%RandomNumber3%>");
    EXPECT_EQ(pref.PresetFolder[4], "<%Volume%>/MP_ROOT/100ANV01");
    EXPECT_EQ(pref.ffmpegPath, (appFolder / "cores/ffmpeg").string());
    EXPECT_EQ(pref.mRecentCount, 30);
}

TEST_F(PreferClassTest, EveryVersionReadsItsOwnLines) {
    struct Case {
        std::string name;
        std::vector<std::string> lines;
        std::int32_t version;
        std::vector<std::string> templates;
        bool useOther;
        std::string ffmpegPath; // empty: the package's own
        // Window position from the left edge. It may be negative, as in the version 3 row with
        // -800.
        std::int32_t left;
        std::string workFolder; // empty: the default
        bool remove;
        std::int32_t recent;
    };
    const std::string other = (root / "other/ffmpeg").string();
    const std::string myWork = (root / "mywork").string();
    // The rows show which lines a version owns. Version 3 stops after the window position, so its
    // work folder and "True" are ignored; version 6 reads both, and version 7 adds the list size.
    // A first line that is no number gives version 0, whose ffmpeg path is not read. Template
    // count "3" means four lines: a, an empty one, b and c, of which the empty one is dropped. A
    // count of 1000000000 ends with the lines of the file instead of reserving room for it.
    const std::vector<Case> cases = {
        {"version 1",
         {"1", "", "", "1", "/out", "False", "true", "Nano", "0", "t1", "TRUE"},
         1,
         {"t1"},
         false,
         "",
         0,
         "",
         false,
         30},
        {"version 3",
         {"3", "", "", "1", "/out", "False", "true", "Nano", "-1", "False", "True", other, "-800", "45",
          myWork, "True"},
         3,
         {},
         true,
         other,
         -800,
         "",
         false,
         30},
        {"version 6 ending after the position",
         {"6", "", "", "1", "/o", "x", "x", "x", "3", "a", "", "b", "c", "False", "False", "", "12", "45"},
         6,
         {"a", "b", "c"},
         false,
         "",
         12,
         "",
         false,
         30},
        {"version 6",
         {"6", "", "", "1", "/o", "x", "x", "x", "-1", "False", "1", other, "1", "2", myWork, "true"},
         6,
         {},
         false,
         other,
         1,
         myWork,
         true,
         30},
        {"version 7",
         {"7", "", "", "1", "/o", "x", "x", "x", "-1", "False", "yes", "", "1", "2", myWork, "False", "10"},
         7,
         {},
         false,
         "",
         1,
         myWork,
         false,
         10},
        {"version 7 size out of range",
         {"7", "", "", "1", "/o", "x", "x", "x", "-1", "False", "False", "", "1", "2", myWork, "False", "-5"},
         7,
         {},
         false,
         "",
         1,
         myWork,
         false,
         30},
        {"no version",
         {"garbage", "", "", "1", "/o", "x", "x", "x", "0", "t", "False", other},
         0,
         {"t"},
         false,
         "",
         0,
         "",
         false,
         30},
        {"count past the end",
         {"6", "", "", "1", "/o", "x", "x", "x", "1000000000", "a", "b"},
         6,
         {"a", "b"},
         false,
         "",
         0,
         "",
         false,
         30},
    };
    // The program must exist before the rows are read, since a stored path without a file behind
    // it is replaced by the package's own.
    writeFile(other, "#!/bin/sh\n");
    for (const Case &c : cases) {
        // Removing the folder makes the directory check further down meaningful: reading the
        // preferences has to create it again.
        fs::remove_all(myWork);
        writeFile(prf(), joinLines(c.lines));
        PreferClass pref;
        ASSERT_TRUE(pref.ReadData()) << c.name;
        EXPECT_EQ(pref.myVer, c.version) << c.name;
        EXPECT_EQ(pref.OutType, 1) << c.name;
        EXPECT_EQ(pref.OutSelFile, c.lines[4]) << c.name;
        // Where a row names no templates, the list is compared with itself and the size check
        // below does the work: an empty stored list is filled with the five defaults.
        EXPECT_EQ(pref.PresetFolder, c.templates.empty() ? pref.PresetFolder : c.templates) << c.name;
        if (c.templates.empty()) {
            EXPECT_EQ(pref.PresetFolder.size(), 5u) << c.name;
        }
        EXPECT_EQ(pref.ffmpegUseOther, c.useOther) << c.name;
        // The path is kept even when the flag is false. In the version 6 row the flag is "1",
        // which is not "True", yet the other program's path is still expected.
        EXPECT_EQ(pref.ffmpegPath,
                  c.ffmpegPath.empty() ? (appFolder / "cores/ffmpeg").string() : c.ffmpegPath)
            << c.name;
        EXPECT_EQ(pref.mProgWinLeft, c.left) << c.name;
        EXPECT_EQ(pref.TempFolderPath, c.workFolder.empty() ? work() : c.workFolder) << c.name;
        EXPECT_TRUE(fs::is_directory(pref.TempFolderPath)) << c.name;
        EXPECT_EQ(pref.mRmAfterAddedToiTunes, c.remove) << c.name;
        // A stored size of -5 is out of range and becomes 30, the same value that older versions
        // get for want of the line.
        EXPECT_EQ(pref.mRecentCount, c.recent) << c.name;
    }
}

TEST_F(PreferClassTest, BooleansOutputTypesAndShiftJISTitles) {
    // This file ends after its tenth line, so the ffmpeg, position and work folder lines are
    // absent. The last "1" is the WinDisc flag and reads as false.
    writeFile(prf(), joinLines({"6", sjis("携帯電話 (3GPP: MPEG-4/AAC)"), sjis("表示ソフト"), "9", "/o",
                                "TRUE", "tRUE", "", "-1", "1"}));
    PreferClass pref;
    pref.ReadData();
    EXPECT_EQ(pref.InfoTitle, "携帯電話 (3GPP: MPEG-4/AAC)");
    EXPECT_EQ(pref.ItemTitle, "表示ソフト");
    EXPECT_EQ(pref.OutType, 0); // 9 names no output type
    EXPECT_TRUE(pref.ShowOutFile);
    EXPECT_TRUE(pref.AutoStart);
    EXPECT_FALSE(pref.WinDisc);
    EXPECT_EQ(pref.iPodName, "");
    // A truncated file read: the file itself is untouched until the next write.
    EXPECT_EQ(readFile(prf()).substr(0, 2), "6\n");

    ASSERT_TRUE(pref.WriteData());
    const auto lines = settings_lines(readFile(prf()));
    // Titles are UTF-8 in memory and Shift_JIS in the file. Comparing the raw line proves the
    // conversion on writing, which a round trip alone would not.
    EXPECT_EQ(lines[1], sjis("携帯電話 (3GPP: MPEG-4/AAC)"));
    PreferClass again;
    again.ReadData();
    EXPECT_EQ(again.InfoTitle, pref.InfoTitle);
    EXPECT_EQ(again.ItemTitle, pref.ItemTitle);
}

TEST_F(PreferClassTest, WritingKeepsSixteenTemplatesOneLineEachAndReportsLostCharacters) {
    PreferClass pref;
    pref.ReadData();
    pref.PresetFolder.clear();
    for (int i = 0; i < 20; ++i)
        pref.PresetFolder.push_back("t" + std::to_string(i));
    // Line breaks inside a value must become blanks, otherwise the name would take up three lines
    // and move the later values out of position.
    pref.iPodName = "my\npod\rname";
    pref.mRecentCount = 10;
    ASSERT_TRUE(pref.WriteData());
    const auto lines = settings_lines(readFile(prf()));
    // Nine lines up to and including the template count, at most sixteen templates and eight lines
    // after them. Of the twenty templates t0 to t15 are kept, in lines[9] to lines[24], and the
    // count line holds the highest index, 15.
    ASSERT_EQ(lines.size(), 9u + 16u + 8u);
    EXPECT_EQ(lines[7], "my pod name");
    EXPECT_EQ(lines[8], "15");
    EXPECT_EQ(lines[24], "t15");
    EXPECT_EQ(lines.back(), "10");
    PreferClass again;
    again.ReadData();
    EXPECT_EQ(again.PresetFolder.size(), 16u);
    EXPECT_EQ(again.mRecentCount, 10);

    again.InfoTitle = "絵文字 \xF0\x9F\x8E\xAC";
    // Shift_JIS has no such character. A single question mark takes its place and the file is
    // still written; false only reports the loss.
    EXPECT_FALSE(again.WriteData());
    EXPECT_EQ(settings_lines(readFile(prf()))[1], sjis("絵文字 ?"));
}

TEST_F(PreferClassTest, UseFFmpegSettlesOnAnExistingProgram) {
    const std::string own = (appFolder / "cores/ffmpeg").string();
    const std::string other = (root / "bin/ffmpeg").string();
    writeFile(other, "#!/bin/sh\n");
    struct Case {
        std::string path;
        std::string settled;
        // Expected result of UseFFmpeg: true when it settles on the package's program, false when
        // the chosen one is used.
        bool own;
    };
    const std::vector<Case> cases = {
        {"", own, true},
        {own, own, true},
        {other, other, false},
        {(root / "deleted/ffmpeg").string(), own, true},
    };
    for (const Case &c : cases) {
        PreferClass pref;
        // The flag is set for all rows, so the outcome depends on the path alone: an empty path
        // and one whose file is gone both end at the package's own program.
        pref.ffmpegUseOther = true;
        pref.ffmpegPath = c.path;
        EXPECT_EQ(pref.UseFFmpeg(), c.own) << c.path;
        EXPECT_EQ(pref.ffmpegPath, c.settled) << c.path;
        EXPECT_FALSE(fs::exists(root / "deleted")) << "a query creates no folder";
    }
}

// A chosen ffmpeg stored by another path than the one it resolves to (stored
// so by an earlier version, or written by hand) is kept by the resolved path
// once it passes the judgement, and the file is written with it. One that
// does not pass, and the package's own, stay as they are.
TEST_F(PreferClassTest, AStoredChoiceIsKeptByThePathItResolvesTo) {
    // The target that the accepted links must resolve to. Comparing with this text presumes that
    // root itself contains no link.
    const fs::path program = root / "bin" / "ffmpeg";
    writeFile(program, "#!/bin/sh\n");
    writeFile(root / "system" / "ffmpeg", "#!/bin/sh\n");
    fs::create_directories(root / "links");
    fs::create_symlink(program, root / "links" / "ffmpeg");
    fs::create_directory_symlink(root / "bin", root / "linked");
    // Ownership of the link itself matters here: it points to the same program as the user's link,
    // but it does not pass, so its path stays unresolved.
    MakeLinkOf(program, root / "links" / "theirs", kOtherUser);
    fs::remove(appFolder / "cores/ffmpeg");
    // The package's ffmpeg is turned into a link on purpose. Were it resolved like a chosen
    // program, the preferences would hold the path in system instead of the one in the package.
    fs::create_symlink(root / "system" / "ffmpeg", appFolder / "cores/ffmpeg");
    const std::string own = (appFolder / "cores/ffmpeg").string();
    struct Case {
        const char *what;
        std::string stored;
        std::string kept;
    };
    const Case cases[] = {
        {"a link of the user's", (root / "links" / "ffmpeg").string(), program.string()},
        {"a linked folder on the way", (root / "linked" / "ffmpeg").string(), program.string()},
        {"a name with . and ..", (root / "bin" / "." / ".." / "bin" / "ffmpeg").string(), program.string()},
        {"the resolved path itself", program.string(), program.string()},
        {"another user's link", (root / "links" / "theirs").string(), (root / "links" / "theirs").string()},
        {"the package's own, a link", own, own},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The text is kept whole so that the unchanged rows can be compared with the file byte for
        // byte.
        const std::string file = joinLines({"7", "", "", "0", "/o", "True", "True", "iPod", "-1", "False",
                                            "True", c.stored, "0", "0", work(), "False", "30"});
        writeFile(prf(), file);
        PreferClass pref;
        ASSERT_TRUE(pref.ReadData());
        EXPECT_EQ(pref.ffmpegPath, c.kept);
        EXPECT_TRUE(pref.ffmpegUseOther);
        // Nothing was resolved, so reading must not have rewritten the file. Skipping the rest is
        // necessary too, because the later check demands that the stored path is gone.
        if (c.kept == c.stored) {
            EXPECT_EQ(readFile(prf()), file) << "the file was written";
            continue;
        }
        const std::vector<std::string> lines = settings_lines(readFile(prf()));
        // The resolved path must be in the file and the old one absent as a complete line, which
        // shows that reading already saved the change without a call to WriteData.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.kept), lines.end());
        EXPECT_EQ(std::find(lines.begin(), lines.end(), c.stored), lines.end());
        // A second read starts from the resolved path and must leave it as it is, so the change
        // happens once.
        PreferClass again;
        ASSERT_TRUE(again.ReadData());
        EXPECT_EQ(again.ffmpegPath, c.kept);
    }
}

TEST_F(PreferClassTest, AWorkFolderThatIsNoFolderFallsBackToTheDefault) {
    writeFile(root / "afile", "x");
    // Three unusable values: an ordinary file, a path that is not absolute and an empty line. In
    // contrast to a folder that is merely not trusted, these are replaced in TempFolderPath
    // itself.
    for (const std::string &path : {(root / "afile").string(), std::string("relative/path"), std::string()}) {
        writeFile(prf(), joinLines({"5", "", "", "0", "/o", "True", "True", "iPod", "-1", "False", "False",
                                    "", "0", "0", path}));
        PreferClass pref;
        pref.ReadData();
        EXPECT_EQ(pref.TempFolderPath, work()) << path;
    }
}

// A work folder the program does not trust stays the user's choice in the
// file; the program works in the default folder and says why. A shared
// sticky folder is used through the user's own folder in it.
TEST_F(PreferClassTest, AnUntrustedWorkFolderStaysChosenButIsNotWorkedIn) {
    struct Case {
        std::string name;
        mode_t mode;
        uid_t owner;
        bool used; // through the user's own folder in it
    };
    // The mode decides between the last two rows. Both folders belong to the user and are open to
    // others, but the sticky bit in 01777 keeps others from deleting or renaming entries they do
    // not own, so a private folder inside can be used.
    const std::vector<Case> cases = {
        {"another user's", 0777, kOtherUser, false},
        {"others may write", 0777, ::geteuid(), false},
        {"shared sticky", 01777, ::geteuid(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = root / "chosen";
        // The rows share one path, so the folder and its mode from the previous row must go first.
        fs::remove_all(folder);
        MakeFolderOf(folder, c.mode, c.owner);
        writeFile(prf(), joinLines({"6", "", "", "0", "/o", "True", "True", "iPod", "-1", "False", "False",
                                    "", "0", "0", folder.string(), "False"}));
        PreferClass pref;
        pref.ReadData();
        // TempFolderPath holds the choice and WorkFolderPath the folder really used. Keeping them
        // apart lets WriteData store the choice unchanged.
        EXPECT_EQ(pref.TempFolderPath, folder.string());
        if (c.used) {
            // The user's own folder is named after the effective user id; id 501 would give
            // vidmori-501. The path is the resolved one, hence canonical.
            EXPECT_EQ(pref.WorkFolderPath,
                      (fs::canonical(folder) / ("vidmori-" + std::to_string(::geteuid()))).string());
            EXPECT_EQ(pref.WorkFolderWhy, "");
        } else {
            EXPECT_EQ(pref.WorkFolderPath, (fs::canonical(home) / "Documents/Clipmori/Temporary").string());
            // The reason must name the refused folder, so that the user can tell which choice was
            // not followed. It is empty when the choice is used.
            EXPECT_NE(pref.WorkFolderWhy.find(folder.string()), std::string::npos) << pref.WorkFolderWhy;
            EXPECT_TRUE(fs::is_empty(folder)) << "nothing is made in it";
        }
        ASSERT_TRUE(pref.WriteData());
        const auto lines = settings_lines(readFile(prf()));
        // Guards the index below: size() is unsigned, and subtracting 3 from a shorter list would
        // wrap to a huge number.
        ASSERT_GE(lines.size(), 3u);
        // Counting from the end finds the work folder however many template lines were written
        // before it.
        EXPECT_EQ(lines[lines.size() - 3], folder.string()); // before the removal flag and the list size
    }
}
