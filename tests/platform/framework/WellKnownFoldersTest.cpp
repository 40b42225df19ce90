/*
 * Checks which paths the well-known folder functions give for a chosen environment, a
 * user-dirs.dirs file, a present or missing desktop and a chosen program file. The first three
 * tests point HOME at a temporary folder through scoped settings, so the machine's own folders do
 * not decide the result. They change variables and files between calls and expect new answers. The
 * last test replaces the program path that the bundle functions share, and has to put it back at
 * its end.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/framework/WellKnownFolders.h"
#include "tests/support/TempFolder.h"

namespace SF = fw::SpecialFolder;
using fw::FolderItem;

namespace {

// A missing folder becomes a text that no path equals, so it shows up as a readable mismatch and
// not as access to an empty optional.
std::string pathOf(const std::optional<FolderItem> &item) {
    return item ? item->POSIXPath() : "<none>";
}

} // namespace

TEST(SpecialFolder, EnvironmentChoosesTheFoldersAndBadValuesCountAsUnset) {
    vmtest::TempFolder temp;
    const std::string home = temp / "home";
    // The row holds the function and not its result, because it must run after the loop has set
    // the variable.
    struct Case {
        const char *what;
        std::function<std::optional<FolderItem>()> folder;
        const char *variable;
        // No value means that the variable is unset, while "" means set but empty. Both must lead
        // to the fallback.
        std::optional<std::string> value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Preferences set", SF::Preferences, "XDG_CONFIG_HOME", temp / "cfg", temp / "cfg"},
        {"Preferences empty", SF::Preferences, "XDG_CONFIG_HOME", "", home + "/.config"},
        {"Preferences relative", SF::Preferences, "XDG_CONFIG_HOME", "cfg", home + "/.config"},
        {"Preferences unset", SF::Preferences, "XDG_CONFIG_HOME", std::nullopt, home + "/.config"},
        {"Temporary set", SF::Temporary, "TMPDIR", temp / "tmp", temp / "tmp"},
        {"Temporary relative", SF::Temporary, "TMPDIR", "tmp", "/tmp"},
        {"Trash set", SF::Trash, "XDG_DATA_HOME", temp / "data", temp / "data/Trash"},
        {"Trash unset", SF::Trash, "XDG_DATA_HOME", std::nullopt, home + "/.local/share/Trash"},
        {"Applications set", SF::Applications, "VIDMORI_APPLICATIONS_DIR", temp / "apps", temp / "apps"},
        {"Applications unset", SF::Applications, "VIDMORI_APPLICATIONS_DIR", std::nullopt,
         home + "/Applications"},
    };
    vmtest::ScopedEnv homeEnv("HOME", home);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The setting ends with each round, so one row's value cannot reach the next.
        vmtest::ScopedEnv env(c.variable, c.value);
        EXPECT_EQ(pathOf(c.folder()), c.expected);
    }
    EXPECT_FALSE(vmtest::exists(home)); // nothing was created
}

TEST(SpecialFolder, UserFoldersComeFromUserDirsWithHomeFallbacks) {
    vmtest::TempFolder temp;
    const std::string home = temp / "home";
    vmtest::ScopedEnv homeEnv("HOME", home);
    vmtest::ScopedEnv configEnv("XDG_CONFIG_HOME", temp / "cfg");

    // The folder cfg does not exist yet, so there is no user-dirs file and the fallbacks below the
    // home folder apply.
    EXPECT_EQ(pathOf(SF::Documents()), home + "/Documents");
    EXPECT_EQ(pathOf(SF::Desktop()), home + "/Desktop");
    EXPECT_EQ(pathOf(SF::Music()), home + "/Music");

    std::filesystem::create_directories(temp / "cfg");
    // The values cover a "$HOME" to expand, an absolute path with escaped quotes that must lose
    // their backslashes, and a folder equal to home.
    vmtest::writeFile(temp / "cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                   "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"
                                                   "XDG_DOCUMENTS_DIR=\"/srv/my \\\"docs\\\"\"\n"
                                                   "XDG_MUSIC_DIR=\"$HOME/\"\n");
    // The same functions gave the fallbacks a moment ago, so an answer kept from the first calls
    // would fail here.
    EXPECT_EQ(pathOf(SF::Desktop()), home + "/デスクトップ");
    EXPECT_EQ(pathOf(SF::Documents()), "/srv/my \"docs\"");
    EXPECT_EQ(pathOf(SF::Music()), home + "/Music"); // set to the home folder: not used
}

TEST(SpecialFolder, OutputsGoToTheDesktopOnlyWhenItIsAFolder) {
    vmtest::TempFolder temp;
    const std::string home = temp / "home";
    vmtest::ScopedEnv homeEnv("HOME", home);
    vmtest::ScopedEnv configEnv("XDG_CONFIG_HOME", temp / "cfg");
    std::filesystem::create_directories(home);
    EXPECT_EQ(pathOf(SF::DesktopOrHome()), home); // no Desktop: never "~/Desktop" as a file name
    // A plain file of that name shows that mere existence is not enough.
    vmtest::writeFile(home + "/Desktop", "a file, not a folder");
    EXPECT_EQ(pathOf(SF::DesktopOrHome()), home);
    std::filesystem::remove(home + "/Desktop");
    std::filesystem::create_directories(home + "/Desktop");
    EXPECT_EQ(pathOf(SF::DesktopOrHome()), home + "/Desktop");
}

TEST(SpecialFolder, BundleFoldersLieAboveTheProgramFile) {
    // The real path is kept before it is replaced, to compare with after the reset.
    const auto real = SF::ExecutableFile();
    ASSERT_TRUE(real);
    EXPECT_TRUE(real->Exists());
    EXPECT_EQ(real->Name(), "platform_framework_tests");

    // The answers come from the path's levels alone: Contents is two above the program file, the
    // bundle three and its folder four.
    SF::SetExecutableFile(FolderItem::FromPath("/opt/Clipmori/Vidmori.app/Contents/MacOS/vidmori"));
    EXPECT_EQ(pathOf(SF::ExecutableFile()), "/opt/Clipmori/Vidmori.app/Contents/MacOS/vidmori");
    EXPECT_EQ(pathOf(SF::BundleContents()), "/opt/Clipmori/Vidmori.app/Contents");
    EXPECT_EQ(pathOf(SF::BundleResources()), "/opt/Clipmori/Vidmori.app/Contents/Resources");
    EXPECT_EQ(pathOf(SF::ApplicationBundle()), "/opt/Clipmori/Vidmori.app");
    EXPECT_EQ(pathOf(SF::ApplicationFolder()), "/opt/Clipmori");

    SF::SetExecutableFile(FolderItem::FromPath("/vidmori"));
    EXPECT_FALSE(SF::ApplicationBundle()); // above the root there is nothing

    // Taking the replacement away matters to whatever runs later in this process, which would
    // otherwise see "/vidmori".
    SF::SetExecutableFile(std::nullopt);
    EXPECT_EQ(pathOf(SF::ExecutableFile()), real->POSIXPath());
}
