// The application folder stands on its own: a copy of the build's folder in
// another place runs, with the build tree out of its sight, and loads the
// project's libraries from the copy.
#include "tests/setup/FolderProgramRun.h"

#include <iostream>

namespace fs = std::filesystem;

TEST(AppFolderTest, ACopiedFolderRunsOnItsOwnLibraries) {
    vmtest::TempFolder tmp("vm-appfolder");
    const std::string copy = tmp / "elsewhere/Clipmori";
    fs::create_directories(tmp / "elsewhere");
    fs::copy(VIDMORI_APP_DIR, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    ASSERT_TRUE(fs::exists(copy + "/Vidmori.app/Contents/MacOS/vidmori"));

    const std::string hide = setuptest::CanHideFolder(VIDMORI_BINARY_DIR) ? VIDMORI_BINARY_DIR : "";
    if (hide.empty())
        std::cout << "[ NOTE     ] no mount namespace here: the build tree stays visible\n";
    setuptest::ExpectConvertedWithItsOwnLibraries(setuptest::RunFolderProgram(copy, tmp / "work", hide),
                                                  copy);
}
