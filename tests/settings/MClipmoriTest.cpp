// Locating the package, writing the built-in presets, finding the converter
// application, opening documents and the small helpers of the module.
#include "SettingsTestEnv.h"

#include "settings/CConvSetting.h"

using namespace vmtest;

namespace {

// Runs the MClipmori functions against a temporary folder tree and a recording launcher, so that
// lookups and launches can be checked without a real installation. The fixture puts source preset
// texts inside the bundle's resources; ReadDefaultSetting then copies what is missing into
// default_setting and loads the store that cds holds. Since cds, AppVidmori and IDCounter are
// reached through MClipmori itself and not through an object, results of one call are visible to
// the next. The remaining tests feed tables of paths or strings to single functions.
class MClipmoriTest : public SettingsTest {
protected:
    fs::path resources() const { return appFolder / "Vidmori.app/Contents/Resources"; }
    fs::path presets() const { return appFolder / "default_setting"; }
    // Fills only the resources folder. default_setting gets nothing here, so a test decides which
    // presets already exist before it calls ReadDefaultSetting.
    void builtins() {
        writeFile(resources() / "Transcoding_AAC_Quorin.ini",
                  sjis("Title=AAC\r\n[Item1]\r\nTitle=a\r\nCommand0=\"x\"\r\n"));
        writeFile(resources() / "Transcoding_MP3_Quorin.ini", sjis("Title=MP3\r\n"));
    }
};

} // namespace

TEST_F(MClipmoriTest, WritesMissingBuiltinsByteForByteAndLoadsTheStore) {
    builtins();
    writeFile(presets() / "Transcoding_Other.ini", "Title=Other\r\n");
    MClipmori::ReadDefaultSetting();
    EXPECT_EQ(readFile(presets() / "Transcoding_AAC_Quorin.ini"),
              readFile(resources() / "Transcoding_AAC_Quorin.ini"));
    EXPECT_EQ(readFile(presets() / "Transcoding_MP3_Quorin.ini"),
              readFile(resources() / "Transcoding_MP3_Quorin.ini"));
    ASSERT_TRUE(MClipmori::cds);
    // Count() gives the highest index, not the number of presets: the two copied files and
    // Transcoding_Other.ini make three, so it is 2 and Title(2) is the last one.
    ASSERT_EQ(MClipmori::cds->Count(), 2);
    EXPECT_EQ(MClipmori::cds->Title(0), "AAC");
    EXPECT_EQ(MClipmori::cds->Title(2), "Other");
}

TEST_F(MClipmoriTest, ExistingBuiltinsAndMissingResourcesAreLeftAlone) {
    builtins();
    // An empty file still counts as present. Were emptiness taken as missing, the user's
    // deliberate clearing would be undone at the next start.
    writeFile(presets() / "Transcoding_AAC_Quorin.ini", "");                 // emptied by the user
    writeFile(presets() / "transcoding_mp3_quorin.ini", "Title=edited\r\n"); // another letter case
    MClipmori::ReadDefaultSetting();
    EXPECT_EQ(readFile(presets() / "Transcoding_AAC_Quorin.ini"), "");
    // The name is matched without regard to letter case, so the lower-case file stands for the
    // built-in one. This check needs a file system that tells letter cases apart.
    EXPECT_FALSE(fs::exists(presets() / "Transcoding_MP3_Quorin.ini"));
    // Highest index 1 means two presets: the emptied file is loaded as well.
    EXPECT_EQ(MClipmori::cds->Count(), 1);

    // No resources: nothing is written, so a later run can still write the real texts.
    fs::remove_all(presets());
    fs::create_directories(presets());
    fs::remove_all(resources());
    // The reset stands after the resources are removed and before the next read, so that read has
    // to cope with the missing folder instead of texts from the first half.
    ResetBuiltinPresetTexts();
    MClipmori::ReadDefaultSetting();
    EXPECT_TRUE(fs::is_empty(presets()));
    // An empty store reports -1, in line with the highest-index rule.
    EXPECT_EQ(MClipmori::cds->Count(), -1);
}

TEST_F(MClipmoriTest, WithoutAPresetFolderTheInstalledApplicationsFolderIsUsed) {
    // With default_setting gone from beside the application, the search through home/Applications
    // has to supply the presets. The folder Other holds no Vidmori.app and must be passed over.
    fs::remove_all(presets());
    const fs::path installed = home / "Applications/Clipmori";
    writeFile(installed / "Vidmori.app/Contents/MacOS/vidmori", "#!/bin/sh\n");
    writeFile(installed / "default_setting/Transcoding_X.ini", "Title=X\r\n");
    writeFile(home / "Applications/Other/readme.txt", "x");
    MClipmori::ReadDefaultSetting();
    ASSERT_TRUE(MClipmori::AppVidmori);
    EXPECT_EQ(MClipmori::AppVidmori->POSIXPath(), (installed / "Vidmori.app").string());
    ASSERT_EQ(MClipmori::cds->Count(), 0);
    EXPECT_EQ(MClipmori::cds->Title(0), "X");
    // Found once, kept for the run even when it goes away.
    fs::remove_all(installed);
    EXPECT_EQ(MClipmori::FindVidmoriApp()->POSIXPath(), (installed / "Vidmori.app").string());
}

TEST_F(MClipmoriTest, EmptyApplicationsFolderLeavesOnlyTheNameLookups) {
    fs::create_directories(home / "Applications");
    EXPECT_FALSE(MClipmori::FindVidmoriApp());
    // The launcher is asked by name only after the folder search finds nothing, first with the
    // extension and then without. The exact list also fails if a lookup is repeated.
    EXPECT_EQ(launcher->lookups, (std::vector<std::string>{"Vidmori.app", "Vidmori"}));
    // A failed search is not remembered: the name registered now is found by the next call,
    // whereas a found application is kept.
    launcher->applications["Vidmori"] = "/usr/bin/vidmori";
    EXPECT_EQ(MClipmori::FindVidmoriApp()->POSIXPath(), "/usr/bin/vidmori");
}

// The three a-folders match "Vidmori" only as part of a name, and just the third lies inside
// Applications. With 10 steps that one wins over the earlier hits; with 3 steps only a1 and a2 are
// examined, so the first hit is returned. One step examines no hit at all.
TEST_F(MClipmoriTest, CatalogSearchPrefersHitsInsideApplicationsWithinItsStepLimit) {
    const fs::path base = root / "search";
    fs::create_directories(base / "a1 Vidmori");
    fs::create_directories(base / "a2 Vidmori");
    fs::create_directories(base / "a3/Applications/Vidmori X");
    writeFile(base / "b/vidmori", "#!/bin/sh\n");
    // The owner's execute permission makes this plain file a program; the rows that search by
    // creator expect it.
    fs::permissions(base / "b/vidmori", fs::perms::owner_all);
    writeFile(base / "c/Vidmori.app/Contents/Info.plist", "x");
    struct Case {
        std::string creator, type, name;
        bool partial;
        std::int32_t maxSteps;
        std::optional<fs::path> expected;
    };
    const std::vector<Case> cases = {
        {"", "", "Vidmori", true, 10, base / "a3/Applications/Vidmori X"},
        {"", "", "Vidmori", true, 3, base / "a1 Vidmori"}, // the third hit is not looked at
        {"", "", "Vidmori", true, 1, std::nullopt},
        {"", "", "Vidmori", true, 0, std::nullopt},
        {"", "", "vidmori", false, 10, base / "b/vidmori"},
        {"VdMo", "", "", true, 10, base / "b/vidmori"},
        {"VdMo", "APPL", "", true, 10, base / "b/vidmori"},
        {"", "APPL", "Vidmori.app", false, 10, base / "c/Vidmori.app"},
        {"XXXX", "", "", true, 10, std::nullopt},
        {"", "", "nothing", true, 10, std::nullopt},
    };
    for (const Case &c : cases) {
        auto hit = MClipmori::CatalogSearch(item(base), c.creator, c.type, c.name, c.partial, c.maxSteps);
        EXPECT_EQ(hit ? std::optional<fs::path>(hit->POSIXPath()) : std::nullopt, c.expected)
            << c.creator << "/" << c.type << "/" << c.name << "/" << c.maxSteps;
    }
    // Without a folder to start from there is no hit, and no error either.
    EXPECT_FALSE(MClipmori::CatalogSearch(std::nullopt, "", "", "Vidmori", true, 10));
}

TEST_F(MClipmoriTest, ProgramHitsClimbToAVidmoriBundle) {
    struct Case {
        std::string hit;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"/A/Vidmori.app/Contents/MacOS/Clipmori", "/A/Vidmori.app"},
        {"/A/vidmori.APP/Contents/MacOS/Clipmori", "/A/vidmori.APP"},
        {"/A/Other.app/Contents/MacOS/Clipmori", std::nullopt},
        {"/A/Vidmori.app/Clipmori", "/A/Vidmori.app"},
        {"/A/Vidmori.app/MacOS/Clipmori", "/A/Vidmori.app"},
        {"/A/Vidmori.app/Contents/Clipmori", std::nullopt}, // judged by "Contents"
    };
    for (const Case &c : cases) {
        auto bundle = MClipmori::BundleOfProgramHit(fw::FolderItem::FromPath(c.hit).value());
        EXPECT_EQ(bundle ? std::optional<std::string>(bundle->POSIXPath()) : std::nullopt, c.expected)
            << c.hit;
    }
}

TEST_F(MClipmoriTest, LaunchWithOpensOnlyExistingApplications) {
    const fw::FolderItem doc = item(root / "job.vjb");
    EXPECT_FALSE(MClipmori::LaunchWith(std::nullopt, doc, true));
    EXPECT_FALSE(MClipmori::LaunchWith(item(root / "missing.app"), doc, true));
    // Both refusals must come before the launcher is called; a false result after a request was
    // sent would not be enough.
    EXPECT_TRUE(launcher->requests.empty());
    EXPECT_TRUE(MClipmori::LaunchWith(item(appFolder / "Vidmori.app"), doc, true));
    ASSERT_EQ(launcher->requests.size(), 1u);
    EXPECT_EQ(launcher->requests[0].application, (appFolder / "Vidmori.app").string());
    EXPECT_EQ(launcher->requests[0].document, doc.POSIXPath());
    EXPECT_TRUE(launcher->requests[0].inBackground);
}

TEST(MClipmoriText, BooleansAndJobIds) {
    for (const char *t : {"True", "true", "TRUE"})
        EXPECT_TRUE(MClipmori::StrToBool(t)) << t;
    // Only the word "True" counts, in any letter case. Blanks are not trimmed, and "1" or "yes"
    // are false.
    for (const char *f : {"False", "1", "yes", "", " True", "True "})
        EXPECT_FALSE(MClipmori::StrToBool(f)) << f;
    EXPECT_EQ(MClipmori::BoolToStr(true), "True");
    EXPECT_EQ(MClipmori::BoolToStr(false), "False");

    const CConvSetting first;
    const CConvSetting second("/in.mov", "/out");
    // Both constructors draw from one counter, which holds the last number given out. The check is
    // relative because jobs made earlier in the same run have already moved it.
    EXPECT_EQ(second.myID, first.myID + 1);
    EXPECT_EQ(MClipmori::IDCounter, second.myID);
}
