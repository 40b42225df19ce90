/*
 * Pins down the path helpers in two groups. The first is pure text work on names, which needs no
 * disk. The second turns paths into folder items, creates folders on request, reads and sets file
 * dates, and makes temporary files inside a TempFolder. Asking for an item with create set is what
 * makes missing folders; plain queries leave the disk as it was. Paths that can't be resolved give
 * an empty item, and the helpers that need a real item then throw NilObjectException.
 */
#include <gtest/gtest.h>

#include <set>

#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Random.h"
#include "tests/support/TempFolder.h"

using namespace OrlanLapper;

namespace {

// "HHHH-HHHH" with upper-case hexadecimal digits, then suffix.
bool isTempName(const std::string &name, const std::string &suffix = "") {
    // The size test has to come first: it guarantees at least nine characters, so compare(9, ...)
    // can't throw and name[4] exists. With suffix ".mp4" the name must be 9 + 4 = 13 characters
    // long.
    if (name.size() != 9 + suffix.size() || name.compare(9, std::string::npos, suffix) != 0 || name[4] != '-')
        return false;
    for (std::size_t i = 0; i < 9; ++i) {
        if (i != 4 && !((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F')))
            return false;
    }
    return true;
}

} // namespace

TEST(OrlanLapperPathText, NameRoutinesWorkOnTheWholeText) {
    struct Case {
        std::string path, ext, base;
    };
    // The split is at the last "." of the whole text and the dot stays with the extension, so base
    // plus extension gives the path back: "/a/b" + ".c/d" is "/a/b.c/d". With no dot, the
    // extension is empty and the base is the whole path.
    for (const Case &c : std::vector<Case>{{"/a/movie.mp4", ".mp4", "/a/movie"},
                                           {"/a/movie", "", "/a/movie"},
                                           {"/a/b.c/d", ".c/d", "/a/b"}, // a "." in a folder counts
                                           {"clip.part.mp4", ".mp4", "clip.part"},
                                           {"/a/movie.", ".", "/a/movie"},
                                           {"", "", ""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFileExt(c.path), c.ext);
        EXPECT_EQ(ExtractFileBase(c.path), c.base);
        EXPECT_EQ(ExpandFileName(c.path), c.path);
    }

    struct Change {
        std::string path, ext, result;
    };
    // ChangeFileExt puts in the dot itself, so the extension is passed without one: ".ini" leads
    // to "movie..ini". An empty extension removes the old dot as well.
    for (const Change &c : std::vector<Change>{{"/a/movie.mp4", "", "/a/movie"},
                                               {"/a/movie", "ini", "/a/movie.ini"},
                                               {"/a/movie.mp4", ".ini", "/a/movie..ini"},
                                               {"clip.part.mp4", "", "clip.part"},
                                               {"/a/b.c/d", "txt", "/a/b.txt"}}) {
        SCOPED_TRACE(c.path + " + " + c.ext);
        EXPECT_EQ(ChangeFileExt(c.path, c.ext), c.result);
    }
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    // A delimiter is added even when one is already there, so callers must not pass a path that
    // ends in "/".
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a//");
}

TEST(OrlanLapperPaths, QrnPathToFolderItemCreatesTheFoldersOnTheWayButNeverTheLastPart) {
    vmtest::TempFolder temp;
    std::filesystem::create_directories(temp / "have/sub");
    vmtest::writeFile(temp / "have/file.txt", "x");
    // The process id keeps this name apart from those of other test runs on the machine, since it
    // stands directly under the root and not in the temp folder.
    const std::string top = "/vm-no-such-top-" + std::to_string(::getpid());
    struct Case {
        std::string what, path;
        bool create;
        std::optional<std::string> result; // none: no item
        std::vector<std::string> created;  // folders that must exist afterwards
        std::vector<std::string> absent;   // paths that must not exist afterwards
    };
    // The rows share one temp folder and run in this order. "missing folders, no create" must come
    // before the row that makes x and x/y, or its check that x is absent would fail.
    const std::vector<Case> cases = {
        {"existing file, create", temp / "have/file.txt", true, temp / "have/file.txt", {}, {}},
        {"existing file, no create", temp / "have/file.txt", false, temp / "have/file.txt", {}, {}},
        {"existing folder with slash", temp / "have/sub/", false, temp / "have/sub", {}, {}},
        {"missing file in existing folder, no create", temp / "have/new.txt", false, std::nullopt, {}, {}},
        {"missing file in existing folder, create",
         temp / "have/new.txt",
         true,
         temp / "have/new.txt",
         {},
         {temp / "have/new.txt"}},
        {"missing folders, no create", temp / "x/y/z.txt", false, std::nullopt, {}, {temp / "x"}},
        {"missing folders, create",
         temp / "x/y/z.txt",
         true,
         temp / "x/y/z.txt",
         {temp / "x", temp / "x/y"},
         {temp / "x/y/z.txt"}},
        {"dot-dot folded before the walk",
         temp / "p/../q/r.txt",
         true,
         temp / "q/r.txt",
         {temp / "q"},
         {temp / "p"}},
        {"a file in the way", temp / "have/file.txt/deeper/f", true, std::nullopt, {}, {}},
        {"top-level folder missing", top + "/a/b.txt", true, std::nullopt, {}, {top}},
        {"two parts, missing", top, true, std::nullopt, {}, {top}},
        {"relative", "have/file.txt", true, std::nullopt, {}, {}},
        {"empty", "", true, std::nullopt, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // With create set, missing folders on the way are made, but the last part is not: for
        // x/y/z.txt, x and x/y appear while z.txt stays absent and is still returned as an item.
        // Folders directly under the root are not made, so those rows expect no item.
        const Item item = QrnPathToFolderItem(c.path, c.create);
        // This must be an ASSERT: it ends the test on a mismatch, so *c.result below is read only
        // when it holds a value.
        ASSERT_EQ(item.has_value(), c.result.has_value());
        if (item) {
            EXPECT_EQ(item->POSIXPath(), *c.result);
        }
        for (const std::string &folder : c.created)
            EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const std::string &path : c.absent)
            EXPECT_FALSE(vmtest::exists(path)) << path;
    }
}

TEST(OrlanLapperPaths, QueriesAnswerAsIfResolvedButCreateNothing) {
    vmtest::TempFolder temp;
    vmtest::writeFile(temp / "file.mp4", "x");
    const std::string missing = temp / "m1/m2/out.mp4";

    // Resolving succeeds although m1 and m2 don't exist, where QrnPathToFolderItem without create
    // gives no item. The check on m1 further down shows that none of these queries made the
    // folders.
    EXPECT_EQ(QrnPathResolve(missing)->POSIXPath(), missing);
    EXPECT_FALSE(QrnPathResolve("/vm-no-such-top/a/b"));
    EXPECT_FALSE(FileExists(missing));
    EXPECT_TRUE(FileExists(temp / "file.mp4"));
    // An empty item counts as a file that doesn't exist; FileAge, by contrast, throws for it.
    EXPECT_FALSE(FileExists(Item()));
    EXPECT_TRUE(FileExists(QrnPathToFolderItem(temp / "file.mp4", false)));
    EXPECT_EQ(ExtractFileName(missing), "out.mp4");
    // The folder comes back without a trailing "/".
    EXPECT_EQ(ExtractFilePath(missing), temp / "m1/m2");
    EXPECT_EQ(ExtractFilePath(temp / "file.mp4"), temp.path());
    EXPECT_THROW(FileAge(missing), fw::NilObjectException);
    EXPECT_THROW(FileSetDate(missing, 0), fw::NilObjectException);
    EXPECT_FALSE(vmtest::exists(temp / "m1"));

    // Unresolvable paths: the name falls back to the text, the folder fails.
    EXPECT_EQ(ExtractFileName("/vm-no-such-top/a/name.mp4"), "name.mp4");
    // A path that ends in "/" has nothing after its last delimiter, so the fallback name is empty.
    EXPECT_EQ(ExtractFileName("/vm-no-such-top/a/"), "");
    EXPECT_EQ(ExtractFileName("relative/name"), "name");
    EXPECT_THROW(ExtractFilePath("/vm-no-such-top/a/b"), fw::NilObjectException);
    EXPECT_THROW(ExtractFilePath("/"), fw::NilObjectException);
    EXPECT_THROW(FileAge(Item()), fw::NilObjectException);
}

TEST(OrlanLapperPaths, FileDatesRoundTripInSecondsSince1904) {
    vmtest::TempFolder temp;
    vmtest::writeFile(temp / "in.mp4", "in");
    vmtest::writeFile(temp / "out.mp4", "out");
    // 4354819200 is above 4294967295, so a 32-bit count of seconds would wrap. The .5 value shows
    // that fractions of a second survive the trip through the file system.
    for (double seconds : {3029529600.0, 3345123456.0, 4354819200.0, 3600000000.5}) {
        SCOPED_TRACE(seconds);
        FileSetDate(temp / "in.mp4", seconds);
        EXPECT_NEAR(FileAge(temp / "in.mp4"), seconds, 1e-6);
        // The atom rewriter's use: give the output the input's date.
        FileSetDate(QrnPathToFolderItem(temp / "out.mp4", false), FileAge(temp / "in.mp4"));
        EXPECT_NEAR(FileAge(QrnPathToFolderItem(temp / "out.mp4", false)), seconds, 1e-6);
    }
}

TEST(OrlanLapperPaths, GetTempNameIsNineCharactersOfHexAroundAMinus) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string name = GetTempName();
        ASSERT_TRUE(isTempName(name)) << name;
        seen.insert(name);
    }
    // Names are drawn at random and may repeat, so a few duplicates among the 200 draws are
    // tolerated.
    EXPECT_GT(seen.size(), 190u);
}

TEST(OrlanLapperPaths, CreateTempFileMakesAFreshFileAndNeverReplacesOne) {
    vmtest::TempFolder temp;
    // The given name supplies only the folder and the extension; its "movie" part is replaced by a
    // temporary name. The missing folders new and dir are created on the way.
    const std::string created = CreateTempFile(temp / "new/dir/movie.mp4");
    EXPECT_EQ(ExtractFilePath(created), temp / "new/dir");
    EXPECT_TRUE(isTempName(ExtractFileName(created), ".mp4")) << created;
    EXPECT_EQ(vmtest::readFile(created), "");
    EXPECT_FALSE(vmtest::exists(temp / "new/dir/movie.mp4"));

    // Take the name the next draw will give, then draw again from the same seed.
    fw::SeedRnd(7);
    const std::string first = GetTempName();
    vmtest::writeFile(temp / (first + ".mp4"), "keep me");
    fw::SeedRnd(7);
    const std::string other = CreateTempFile(temp / "movie.mp4");
    // The first draw after reseeding gives the taken name, so a different result means a further
    // name was drawn. The next check shows that the existing file kept its content.
    EXPECT_NE(other, temp / (first + ".mp4"));
    EXPECT_EQ(vmtest::readFile(temp / (first + ".mp4")), "keep me");

    // A "." only in a folder name gives no extension, never a "/" inside the name.
    std::filesystem::create_directories(temp / "b.c");
    // Splitting the whole path at its last "." would give the extension ".c/d" here, so the
    // extension must come from the file name alone.
    const std::string plain = CreateTempFile(temp / "b.c/d");
    EXPECT_EQ(ExtractFilePath(plain), temp / "b.c");
    EXPECT_TRUE(isTempName(ExtractFileName(plain))) << plain;

    EXPECT_THROW(CreateTempFile("/vm-no-such-top/a/b.mp4"), fw::NilObjectException);
    EXPECT_THROW(CreateTempFile("relative.mp4"), fw::NilObjectException);
}
