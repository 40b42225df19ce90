// A real installation: the package archive the build makes and the programs
// the build put beside the setup program, served from the loopback server and
// installed into a temporary Applications folder with the settings the build
// wrote. The installed main program passes its package check and converts a
// file with the libraries of the installed folder.
#include "platform/archive/Sha256.h"
#include "tests/setup/FolderProgramRun.h"
#include "tests/setup/SetupTestSupport.h"

#include <iostream>

using namespace setuptest;

namespace {

const std::string kBuiltSetup = VIDMORI_BINARY_DIR "/setup";

std::string sha256Of(const std::string &path) {
    archive::Sha256 sum;
    sum.Add(vmtest::readFile(path));
    return sum.HexDigest();
}

// The settings of the built setup program, with the loopback server as its site.
setup::SetupSettings builtSettings(const std::string &base, const std::string &applications) {
    fw::SpecialFolder::SetExecutableFile(
        fw::FolderItem::FromPath(kBuiltSetup + "/Vidmori Setup.app/Contents/MacOS/vidmori-setup"));
    vmtest::ScopedEnv site("VIDMORI_SETUP_BASE_URL", base);
    setup::SetupSettings settings = setup::SetupSettings::Load();
    settings.ApplicationsFolder = applications;
    return settings;
}

} // namespace

TEST_F(SetupTest, RealPackageInstallsAndTheInstalledProgramConverts) {
    const std::string zip = kBuiltSetup + "/Clipmori034.zip";
    ASSERT_TRUE(fs::exists(zip)) << zip;
    ASSERT_TRUE(fs::exists(kBuiltSetup + "/Vidmori.app/Contents/MacOS/vidmori"));
    settings = builtSettings(server.Base(), tmp / "Applications");
    EXPECT_EQ(settings.PackageSHA256, sha256Of(zip)) << "the build pins the archive it made";
    settings.FFmpegURL.clear(); // the system's ffmpeg
    server.Route(setup::kPackagePath, {200, vmtest::readFile(zip)});
    open();
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage(kDone, 60000));
    const std::string vidmori = installed("Vidmori.app/Contents/MacOS/vidmori");
    ASSERT_TRUE(fs::exists(vidmori));
    EXPECT_FALSE(fs::is_symlink(installed("Vidmori.app"))) << "the bundle is copied, not linked";
    EXPECT_TRUE(fs::exists(installed("cores/tagwright")));
    EXPECT_FALSE(fs::is_empty(installed("default_setting")));

    // The installed program converts with the installed ffmpeg and QuickTime
    // tool, and takes every library of the project from the installed folder,
    // also with the build tree out of its sight.
    const std::string hide = CanHideFolder(VIDMORI_BINARY_DIR) ? VIDMORI_BINARY_DIR : "";
    if (hide.empty())
        std::cout << "[ NOTE     ] no mount namespace here: the build tree stays visible\n";
    ExpectConvertedWithItsOwnLibraries(RunFolderProgram(installed(), tmp / "work", hide), installed());
}

// With the settings the build wrote, another archive is refused even over
// plain HTTP: nothing is installed.
TEST_F(SetupTest, TheBuiltSettingsRefuseAnotherPackage) {
    settings = builtSettings(server.Base(), tmp / "Applications");
    ASSERT_NE(settings.PackageSHA256, "");
    open();
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage("チェックサムが一致しません"));
    EXPECT_EQ(rows.back(), std::make_pair(0, std::string("Error: checksum mismatch")));
    EXPECT_FALSE(fs::exists(tmp / "Applications"));
    EXPECT_EQ(downloadFolders(), 0);
}
