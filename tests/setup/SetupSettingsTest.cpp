// Where the setup program's addresses, sums and install folder come from.
#include "setup/SetupSettings.h"
#include "tests/setup/SetupTestSupport.h"

using namespace setuptest;

TEST_F(SetupTest, SettingsComeFromTheBundleTheUserAndTheEnvironment) {
    // Three sources are layered here: Setup.ini in the bundle's Resources, the user's Setup.ini,
    // then the environment.
    const std::string resources = setupFolder + "/Vidmori Setup.app/Contents/Resources";
    fs::create_directories(resources);
    vmtest::writeFile(resources + "/Setup.ini", "# made by the build\r\nBaseURL=http://build.example/\r\n"
                                                "FFmpegURL=/ffmpeg-linux.zip\r\nPackageSHA256=" +
                                                    std::string(64, 'a') + "\r\n");
    fs::create_directories(tmp / "config/Quorin Utilities/Vidmori Setup");
    // The user's file adds to the build's file. Its key is in lower case with spaces around the
    // equals sign and must still be recognised, while the unknown key and the line without an
    // equals sign are passed over.
    vmtest::writeFile(tmp / "config/Quorin Utilities/Vidmori Setup/Setup.ini",
                      "; the user's own\nffmpegsha256 = " + std::string(64, 'B') +
                          "\nApplicationsFolder=" + (tmp / "apps") + "\nUnknown=ignored\nno equals sign\n");
    {
        // nullopt takes the variable out of the environment for this block, so the base address
        // comes from the file.
        vmtest::ScopedEnv base("VIDMORI_SETUP_BASE_URL", std::nullopt);
        const setup::SetupSettings s = setup::SetupSettings::Load();
        EXPECT_EQ(s.PackageAddress(), std::string("http://build.example") + setup::kPackagePath);
        EXPECT_EQ(s.FFmpegAddress(), "http://build.example/ffmpeg-linux.zip");
        EXPECT_EQ(s.PageAddress(), "http://build.example/contents/Clipmori");
        EXPECT_EQ(s.DownloadList(), s.PackageAddress() + "\r" + s.FFmpegAddress());
        EXPECT_EQ(s.PinnedSum(s.PackageAddress()), std::string(64, 'a'));
        EXPECT_EQ(s.PinnedSum(s.FFmpegAddress()), std::string(64, 'B'));
        // An address that is not one of the two downloads has no pinned sum, which is reported as
        // an empty string.
        EXPECT_EQ(s.PinnedSum("http://elsewhere/x.zip"), "");
        ASSERT_TRUE(s.Applications());
        EXPECT_EQ(s.Applications()->POSIXPath(), tmp / "apps");
        // Set after Load on a const object: Applications() looks at the environment when it is
        // called, not when the settings are loaded.
        vmtest::ScopedEnv apps("VIDMORI_APPLICATIONS_DIR", tmp / "env-apps");
        EXPECT_EQ(s.Applications()->POSIXPath(), tmp / "env-apps") << "the environment beats the setting";
    }
    vmtest::ScopedEnv base("VIDMORI_SETUP_BASE_URL", "https://mirror.example:8443");
    setup::SetupSettings s = setup::SetupSettings::Load();
    EXPECT_EQ(s.PackageAddress(), std::string("https://mirror.example:8443") + setup::kPackagePath);
    s.FFmpegURL.clear();
    EXPECT_EQ(s.DownloadList(), s.PackageAddress()) << "no ffmpeg archive: one download";

    // Nothing configured: the defaults, and ~/Applications.
    fs::remove_all(resources);
    fs::remove_all(tmp / "config/Quorin Utilities");
    // Hides the mirror address set above, which would otherwise win over the default.
    // VIDMORI_APPLICATIONS_DIR needs no such line, as its scope ended with the inner block.
    vmtest::ScopedEnv noBase("VIDMORI_SETUP_BASE_URL", std::nullopt);
    vmtest::ScopedEnv home("HOME", tmp / "home");
    const setup::SetupSettings d = setup::SetupSettings::Load();
    EXPECT_EQ(d.PackageAddress(), std::string(setup::kDefaultBaseURL) + setup::kPackagePath);
    EXPECT_TRUE(d.FFmpegURL.empty());
    EXPECT_EQ(d.Applications()->POSIXPath(), tmp / "home/Applications");
}
