// The package check: the first part of the converter package that is missing
// beside the application bundle.
#include "SettingsTestEnv.h"

#include "settings/PackageCheck.h"

#include <functional>
#include <optional>

namespace vmtest {
namespace {

using PackageCheck::Missing;

// Builds small package folders on disk and checks which part PackageCheck::Check reports as
// missing first. A table row creates its files in a folder of its own and names the expected
// answer. The rows together fix the rules: default_setting must be a folder with something in it,
// and cores must hold ffmpeg and at least one more entry.
class PackageCheckTest : public SettingsTest {};

TEST_F(PackageCheckTest, FindsTheFirstMissingPart) {
    struct Case {
        const char *what;
        std::function<void(const fs::path &)> build;
        Missing expected;
    };
    const auto file = [](const fs::path &p) { writeFile(p, "x"); };
    const std::vector<Case> cases = {
        {"complete",
         [&](const fs::path &p) {
             file(p / "default_setting/a.ini");
             file(p / "cores/ffmpeg");
             file(p / "cores/tagwright");
         },
         Missing::Nothing},
        {"names in another letter case",
         [&](const fs::path &p) {
             // Names are compared without regard to letter case, also on file systems that
             // distinguish it.
             file(p / "Default_Setting/a.ini");
             file(p / "CORES/FFmpeg");
             file(p / "CORES/x");
         },
         Missing::Nothing},
        {"no default_setting",
         [&](const fs::path &p) {
             file(p / "cores/ffmpeg");
             file(p / "cores/x");
         },
         Missing::Clipmori},
        {"empty default_setting",
         [&](const fs::path &p) {
             fs::create_directories(p / "default_setting");
             file(p / "cores/ffmpeg");
             file(p / "cores/x");
         },
         Missing::Clipmori},
        {"default_setting is a file",
         [&](const fs::path &p) {
             file(p / "default_setting");
             file(p / "cores/ffmpeg");
             file(p / "cores/x");
         },
         Missing::Clipmori},
        {"cores holds only ffmpeg",
         [&](const fs::path &p) {
             file(p / "default_setting/a.ini");
             // One entry in cores is too few, so the whole package counts as missing although
             // ffmpeg is there.
             file(p / "cores/ffmpeg");
         },
         Missing::Clipmori},
        {"cores without ffmpeg",
         [&](const fs::path &p) {
             file(p / "default_setting/a.ini");
             // Two other entries satisfy the number, which leaves ffmpeg as the part to report.
             file(p / "cores/x");
             file(p / "cores/y");
         },
         Missing::FFmpeg},
        {"ffmpeg is a folder",
         [&](const fs::path &p) {
             file(p / "default_setting/a.ini");
             // Only the name is looked at, so a folder called ffmpeg passes.
             fs::create_directories(p / "cores/ffmpeg");
             file(p / "cores/x");
         },
         Missing::Nothing},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per row keeps files of earlier rows from completing a later package.
        const fs::path folder = root / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        c.build(folder);
        EXPECT_EQ(PackageCheck::Check(fw::FolderItem::FromPath(folder.string())), c.expected);
    }
    // No folder at all is reported like an incomplete package.
    EXPECT_EQ(PackageCheck::Check(std::nullopt), Missing::Clipmori);
}

} // namespace
} // namespace vmtest
