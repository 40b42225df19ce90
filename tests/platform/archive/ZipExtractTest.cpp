// Unpacking zip archives: modes, skipped Mac entries, links, and archives that
// are refused whole (names leaving the folder, bombs, damage).
#include "platform/archive/ZipExtract.h"
#include "platform/archive/Sha256.h"
#include "tests/platform/archive/ZipBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;
using ziptest::ZipEntry;

namespace {

// Uses lstat so that a link is judged itself and not its target. The mask keeps the set-id and
// sticky bits along with the permissions, so a test sees when they survive. A missing path gives
// 0, which matches none of the expected modes.
mode_t modeOf(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Directory order is not defined, so the names are sorted before they are compared. The iterator
// does not follow links to folders, so a link shows up as one name.
std::vector<std::string> listing(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ZipExtract, UnpacksPackageKeepingModesAndSkippingMacEntries) {
    vmtest::TempFolder tmp;
    const std::string zip = tmp / "package.zip";
    fs::create_directory(tmp / "out");
    ZipEntry plain = ZipEntry::File("Clipmori034/readme.txt", "made elsewhere");
    // Without Unix attributes the entry carries no mode, and the unpacked file is expected to get
    // 0644.
    plain.UnixMade = false;
    ziptest::WriteZip(
        zip, {ZipEntry::Folder("Clipmori034/"), ZipEntry::Folder("Clipmori034/cores/", 0700),
              ZipEntry::File("Clipmori034/cores/tool", "#!/bin/sh\necho tool\n", 0755),
              ZipEntry::File("Clipmori034/default_setting/Transcoding_A.ini", "[Header]\n", 0444),
              ZipEntry::File("Clipmori034/cores/setuid", "x", 04755),
              ZipEntry::File("Clipmori034/cores/open", "x", 06777),
              ZipEntry::Folder("Clipmori034/shared/", 02777), ZipEntry::Folder("Clipmori034/tmp/", 01777),
              plain, ZipEntry::Link("Clipmori034/latest", "cores/tool"),
              ZipEntry::File("__MACOSX/Clipmori034/._readme.txt", "fork"),
              ZipEntry::File("Clipmori034/._readme.txt", "fork")});

    const archive::ExtractResult r = archive::ExtractZip(zip, tmp / "out");
    ASSERT_TRUE(r.Ok) << r.Error;
    const std::string root = tmp / "out/Clipmori034";
    EXPECT_EQ(listing(tmp / "out"),
              (std::vector<std::string>{"Clipmori034", "Clipmori034/cores", "Clipmori034/cores/open",
                                        "Clipmori034/cores/setuid", "Clipmori034/cores/tool",
                                        "Clipmori034/default_setting",
                                        "Clipmori034/default_setting/Transcoding_A.ini", "Clipmori034/latest",
                                        "Clipmori034/readme.txt", "Clipmori034/shared", "Clipmori034/tmp"}));
    EXPECT_EQ(modeOf(root + "/cores/tool"), 0755u);
    // Set-id and sticky bits and write for the group and others are dropped.
    EXPECT_EQ(modeOf(root + "/cores/setuid"), 0755u);
    // 06777 loses its set-id bits (06000) and the write bits for group and others (022), which
    // leaves 0755.
    EXPECT_EQ(modeOf(root + "/cores/open"), 0755u);
    EXPECT_EQ(modeOf(root + "/shared"), 0755u);
    EXPECT_EQ(modeOf(root + "/tmp"), 0755u);
    // Bits are taken away from a folder but none are added: 0700 stays closed to the group and
    // others, though files were unpacked into it.
    EXPECT_EQ(modeOf(root + "/cores"), 0700u);
    // Read-only files stay writable for their owner, so the installer can replace them.
    EXPECT_EQ(modeOf(root + "/default_setting/Transcoding_A.ini"), 0644u);
    EXPECT_EQ(modeOf(root + "/readme.txt"), 0644u);
    EXPECT_EQ(vmtest::readFile(root + "/readme.txt"), "made elsewhere");
    // The link keeps its relative target as text; it is accepted because it stays inside the
    // unpacked folder.
    EXPECT_EQ(fs::read_symlink(root + "/latest"), "cores/tool");
    // Twelve entries go in and the two Mac ones are not counted. The listing has eleven names
    // because `default_setting` has no entry of its own and is made for the file inside it.
    EXPECT_EQ(r.Entries, 10u);
}

TEST(ZipExtract, RefusesWholeArchiveThatWouldLeaveTheFolder) {
    struct Case {
        const char *what;
        std::vector<ZipEntry> entries;
        const char *error;
    };
    // Rows with a harmless first entry show that every name is checked before anything is written.
    // "a/b/../../../x" goes two folders down and three up, so it ends one level above the target
    // although it starts inside. The link rows put a second entry behind the link, which would be
    // written wherever the link leads.
    const std::vector<Case> cases = {
        {"parent entry",
         {ZipEntry::File("ok.txt", "1"), ZipEntry::File("../x", "evil")},
         "leaves the folder"},
        {"deep parent", {ZipEntry::File("a/b/../../../x", "evil")}, "leaves the folder"},
        {"absolute entry",
         {ZipEntry::File("ok.txt", "1"), ZipEntry::File("/tmp/vm-zip-absolute-x", "evil")},
         "absolute"},
        {"link outside", {ZipEntry::Link("ok", "/etc"), ZipEntry::File("ok/passwd", "evil")}, "leads out"},
        {"link upwards", {ZipEntry::Link("up", "../.."), ZipEntry::File("up/x", "evil")}, "leads out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vmtest::TempFolder tmp;
        fs::create_directory(tmp / "out");
        ziptest::WriteZip(tmp / "bad.zip", c.entries);
        const archive::ExtractResult r = archive::ExtractZip(tmp / "bad.zip", tmp / "out");
        EXPECT_FALSE(r.Ok);
        EXPECT_NE(r.Error.find(c.error), std::string::npos) << r.Error;
        // "../x" and the deep parent row, taken from `out`, would both land here.
        EXPECT_FALSE(vmtest::exists(tmp / "x"));
        // This path lies outside the temporary folder, so a file of that name left by something
        // else would fail the test too.
        EXPECT_FALSE(vmtest::exists("/tmp/vm-zip-absolute-x"));
        EXPECT_TRUE(fs::is_empty(tmp / "out")) << "nothing is written before the refusal";
    }
}

TEST(ZipExtract, BoundsAndDamage) {
    vmtest::TempFolder tmp;
    fs::create_directory(tmp / "out");
    const std::string big(100000, 'z');
    ziptest::WriteZip(tmp / "bomb.zip", {ZipEntry::File("a", big), ZipEntry::File("b", big)});
    archive::ExtractLimits small;
    // Each entry of 100000 bytes fits alone, but together they make 200000, so it is the sum that
    // breaks the limit. The repeated letter packs very small, so the limit has to apply to
    // unpacked bytes and not to the archive's size.
    small.MaxTotalBytes = 150000;
    EXPECT_NE(archive::ExtractZip(tmp / "bomb.zip", tmp / "out", small).Error.find("limit"),
              std::string::npos);
    // Goes back to the default limits first, so that the refusal comes from the entry count (2
    // against 1) and not from the byte total.
    small = {};
    small.MaxEntries = 1;
    EXPECT_NE(archive::ExtractZip(tmp / "bomb.zip", tmp / "out", small).Error.find("too many"),
              std::string::npos);
    // Both refusals must leave the folder empty; the next step also needs it without a file called
    // `same`.
    EXPECT_TRUE(fs::is_empty(tmp / "out"));

    // Two entries of one name: the second never replaces the first.
    ziptest::WriteZip(tmp / "twice.zip", {ZipEntry::File("same", "first")});
    // The clash is made by unpacking one archive twice into the same folder: the file left by the
    // first run makes the second report failure.
    ASSERT_TRUE(archive::ExtractZip(tmp / "twice.zip", tmp / "out").Ok);
    EXPECT_FALSE(archive::ExtractZip(tmp / "twice.zip", tmp / "out").Ok);
    EXPECT_EQ(vmtest::readFile(tmp / "out/same"), "first");

    vmtest::writeFile(tmp / "html.zip", "<html>404 Not Found</html>");
    EXPECT_NE(archive::ExtractZip(tmp / "html.zip", tmp / "out").Error.find("not a zip"), std::string::npos);

    // A stored entry whose bytes were changed fails its check sum.
    ziptest::WriteZip(tmp / "crc.zip", {ZipEntry::File("data", std::string(5000, 'q'))});
    std::string bytes = vmtest::readFile(tmp / "crc.zip");
    const auto at = bytes.find("qqqq");
    // The run of q can be found only where the data lies uncompressed in the archive. Without this
    // guard, npos + 10 would wrap round to 9 and change a header byte instead of the data.
    if (at != std::string::npos) {
        // The length stays the same and the headers stay intact, so only the check sum can tell
        // that the content changed.
        bytes[at + 10] = 'r';
        vmtest::writeFile(tmp / "crc.zip", bytes);
        fs::create_directory(tmp / "crc");
        EXPECT_FALSE(archive::ExtractZip(tmp / "crc.zip", tmp / "crc").Ok);
    }

    // The flag is set before the call starts, so the result does not depend on timing.
    std::atomic<bool> cancel{true};
    fs::create_directory(tmp / "cancelled");
    EXPECT_EQ(archive::ExtractZip(tmp / "bomb.zip", tmp / "cancelled", {}, &cancel).Error, "cancelled");
}

TEST(Sha256, DigestAndPinnedSums) {
    archive::Sha256 h;
    h.Add("a");
    // Feeding "a" and then "bc" must give the digest of "abc": how the input is split makes no
    // difference.
    h.Add("bc");
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(h.HexDigest(), abc);
    // A pinned sum may have upper-case digits and white space around it.
    EXPECT_TRUE(archive::Sha256::Matches(
        "  BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\n", abc));
    // Still 64 hex digits, but shifted by one place, so it is the comparison that fails and not
    // the format.
    EXPECT_FALSE(archive::Sha256::Matches(abc.substr(1) + "0", abc));
    // An empty pin must count as a mismatch, or a missing sum would accept any file.
    EXPECT_FALSE(archive::Sha256::Matches("", abc));
    EXPECT_FALSE(archive::Sha256::IsWellFormed("xyz"));
    EXPECT_TRUE(archive::Sha256::IsWellFormed(abc));
}
