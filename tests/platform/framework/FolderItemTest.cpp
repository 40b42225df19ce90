/*
 * Exercises FolderItem against real files and folders, from pure path handling through listing,
 * moving, copying, trashing and dates to binary streams. The fixture owns a temporary folder and
 * turns relative names into items, and results are mostly confirmed by reading the disk back, not
 * by trusting the returned bool. An error code is read from the very item whose call failed, so
 * tests that check one keep that item in a variable instead of building a new one. Time zone,
 * environment and current folder belong to the whole process, so tests that change them do so for
 * a limited stretch.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework/BinaryStream.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/FolderItem.h"
#include "tests/support/TempFolder.h"

using fw::FolderItem;

namespace {

// GoogleTest builds a new fixture object for each test, so names such as "file" or "dir" can be
// reused without one test seeing another's leftovers.
class FolderItemTest : public ::testing::Test {
protected:
    // The optional is dereferenced unchecked, which holds because the temporary folder's path is
    // absolute. The item need not exist, and an empty name stands for the temporary folder itself.
    FolderItem item(const std::string &relative) const { return *FolderItem::FromPath(temp / relative); }
    // ASSERT_EQ returns from the function it stands in, so the helper has to be void; a failure is
    // recorded but the calling test body goes on.
    void mkdir(const std::string &relative) const { ASSERT_EQ(::mkdir((temp / relative).c_str(), 0777), 0); }
    vmtest::TempFolder temp;
};

// Sets TZ for one scope so local-time conversions are known.
class ScopedTimeZone {
public:
    // The member is initialised before the constructor body runs, so tzset() already reads the new
    // TZ.
    explicit ScopedTimeZone(const char *zone) : env_("TZ", std::string(zone)) { ::tzset(); }
    ~ScopedTimeZone() { ::tzset(); }

private:
    vmtest::ScopedEnv env_;
};

} // namespace

// Works on text alone: none of these paths has to exist.
TEST(FolderItemPath, FromPathNormalisesAndRefusesRelativeText) {
    struct Case {
        std::string text;
        // No path means the text is refused, and name and parent are then not compared. For an
        // accepted path, no parent means the item is the root.
        std::optional<std::string> path, name, parent;
    };
    // Repeated slashes, "." parts and a trailing slash go, but ".." stays: if /a were a link,
    // /a/../b would not be /b. The text with a NUL is given its length of 4, since otherwise the
    // literal would end at the NUL and become the valid path "/a".
    const std::vector<Case> cases = {
        {"", std::nullopt, {}, {}},
        {"relative/file", std::nullopt, {}, {}},
        {"./x", std::nullopt, {}, {}},
        {std::string("/a\0b", 4), std::nullopt, {}, {}},
        {"/", "/", "", std::nullopt},
        {"//", "/", "", std::nullopt},
        {"/a", "/a", "a", "/"},
        {"/a//b/./c/", "/a/b/c", "c", "/a/b"},
        {"/a/../b", "/a/../b", "b", "/a/.."},
        {"/ムービー/クリップ.mp4", "/ムービー/クリップ.mp4", "クリップ.mp4", "/ムービー"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto item = FolderItem::FromPath(c.text);
        ASSERT_EQ(item.has_value(), c.path.has_value());
        if (!item)
            continue;
        EXPECT_EQ(item->POSIXPath(), *c.path);
        EXPECT_EQ(item->Name(), *c.name);
        const auto parent = item->Parent();
        // Parents are compared as optional text, so a missing parent and a wrong one both show up
        // as a mismatch.
        EXPECT_EQ(parent ? std::optional<std::string>(parent->POSIXPath()) : std::nullopt, c.parent);
    }
    // The root has an empty Name(), so the display name falls back to the slash.
    EXPECT_EQ(FolderItem::FromPath("/")->DisplayName(), "/");
    EXPECT_EQ(FolderItem::FromPath("/x/bad\xff")->DisplayName(), "bad\xef\xbf\xbd"); // U+FFFD for a bad byte
}

TEST(FolderItemPath, ChildRefusesNamesThatLeaveTheFolder) {
    const FolderItem root = *FolderItem::FromPath("/tmp");
    // The explicit length of 3 keeps the NUL inside the last name; without it the string would be
    // the valid name "a".
    for (const std::string &bad :
         std::vector<std::string>{"", ".", "..", "a/b", "/", std::string("a\0b", 3)}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FolderItem::IsValidName(bad));
        // A bad child name throws, unlike FromPath, which answers a bad path with an empty
        // optional.
        EXPECT_THROW(root.Child(bad), fw::IOException);
    }
    // Only "." and ".." are special, so three dots make an ordinary name. Below the root the join
    // must not double the slash.
    EXPECT_EQ(root.Child("...").POSIXPath(), "/tmp/...");
    EXPECT_EQ(FolderItem::FromPath("/")->Child("etc").POSIXPath(), "/etc");
}

TEST_F(FolderItemTest, ListingIsOneBasedInNameOrderWithHiddenEntries) {
    for (const char *name : {"b", "a", ".hidden", "B"})
        vmtest::writeFile(temp / name, "x");
    mkdir("c");
    const FolderItem folder = item("");
    EXPECT_EQ(folder.Count(), 5);
    std::vector<std::string> names;
    // Positions run from 1 to Count() inclusive, so a loop written from 0 would miss the last
    // entry.
    for (int i = 1; i <= folder.Count(); ++i)
        names.push_back(folder.Item(i)->Name());
    // Order goes by byte value, not by language rules: '.' is 0x2E, 'B' 0x42 and 'a' 0x61, so
    // capitals come before all small letters.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B", "a", "b", "c"}));
    // Positions just outside 1 to 5 give an empty result instead of an exception.
    EXPECT_FALSE(folder.Item(0));
    EXPECT_FALSE(folder.Item(6));
    EXPECT_EQ(folder.Items().size(), 5u);
    // A plain file and a missing item count as having no entries, so callers need not check for a
    // folder first.
    EXPECT_EQ(item("a").Count(), 0);
    EXPECT_EQ(item("missing").Count(), 0);
}

TEST_F(FolderItemTest, ChildIgnoringCaseTriesTheExactNameFirst) {
    mkdir("Default_Setting");
    // Both spellings can stand side by side only on a file system that tells case apart.
    mkdir("cores");
    mkdir("CORES");
    EXPECT_EQ(item("").ChildIgnoringCase("default_setting").Name(), "Default_Setting");
    EXPECT_EQ(item("").ChildIgnoringCase("CORES").Name(), "CORES");
    EXPECT_EQ(item("").ChildIgnoringCase("Cores").Name(), "CORES"); // first in name order
    // With no match the result is an item under the name asked for, so the caller gets a usable
    // path and has to test Exists() itself.
    const FolderItem missing = item("").ChildIgnoringCase("ffmpeg");
    EXPECT_EQ(missing.Name(), "ffmpeg");
    EXPECT_FALSE(missing.Exists());
}

TEST_F(FolderItemTest, QueriesDescribeWithoutCreating) {
    vmtest::writeFile(temp / "file", "12345");
    mkdir("dir");
    ASSERT_EQ(::symlink((temp / "nowhere").c_str(), (temp / "dangling").c_str()), 0);
    struct Case {
        const char *name;
        bool exists, directory;
        std::int64_t length;
    };
    // The queries follow links, so a link whose target is gone counts as missing although the link
    // is there. A folder reports length 0, not the size stat gives for it.
    for (const Case &c : std::vector<Case>{{"file", true, false, 5},
                                           {"dir", true, true, 0},
                                           {"missing", false, false, 0},
                                           {"dangling", false, false, 0}}) {
        SCOPED_TRACE(c.name);
        const FolderItem f = item(c.name);
        EXPECT_EQ(f.Exists(), c.exists);
        EXPECT_EQ(f.Directory(), c.directory);
        EXPECT_EQ(f.Length(), c.length);
        EXPECT_EQ(f.IsReadable(), c.exists);
        EXPECT_EQ(f.ModificationDate().has_value(), c.exists);
    }
    EXPECT_FALSE(item("missing/deeper").Exists());
    // Asking about something deeper must not have made the folder on the way.
    EXPECT_FALSE(vmtest::exists(temp / "missing"));
}

TEST_F(FolderItemTest, CreateAsFolderAndDeleteReportWhatHappened) {
    vmtest::writeFile(temp / "file", "x");
    EXPECT_TRUE(item("new").CreateAsFolder());
    EXPECT_TRUE(item("new").CreateAsFolder()); // an existing folder is fine
    // Kept in a variable because LastErrorCode() is read from the item that failed.
    const FolderItem file = item("file");
    EXPECT_FALSE(file.CreateAsFolder());
    EXPECT_EQ(file.LastErrorCode(), EEXIST);
    // Just the last folder is made; a missing parent makes the call fail.
    EXPECT_FALSE(item("missing/new").CreateAsFolder());

    vmtest::writeFile(temp / "new/inside", "x");
    EXPECT_FALSE(item("new").Delete()); // not empty
    EXPECT_TRUE(item("new/inside").Delete());
    EXPECT_TRUE(item("new").Delete());
    EXPECT_FALSE(item("new").Exists());
    // Deleting what is already gone is reported as a failure, whereas fw::DeleteTree counts it as
    // success.
    EXPECT_FALSE(item("new").Delete());
}

TEST_F(FolderItemTest, MoveFileToNeverReplaces) {
    mkdir("into");
    vmtest::writeFile(temp / "a.txt", "A");
    vmtest::writeFile(temp / "b.txt", "B");

    EXPECT_TRUE(item("a.txt").MoveFileTo(item("into"))); // into a folder, under its own name
    EXPECT_EQ(vmtest::readFile(temp / "into/a.txt"), "A");
    // A target that does not exist is taken as the new full path, so the same call also renames.
    EXPECT_TRUE(item("into/a.txt").MoveFileTo(item("renamed.txt")));
    EXPECT_EQ(vmtest::readFile(temp / "renamed.txt"), "A");

    // An existing file as the target refuses the move, and both files must keep their content.
    EXPECT_FALSE(item("renamed.txt").MoveFileTo(item("b.txt")));
    EXPECT_EQ(vmtest::readFile(temp / "b.txt"), "B");
    EXPECT_EQ(vmtest::readFile(temp / "renamed.txt"), "A");
    // A folder cannot be moved to a place inside itself.
    EXPECT_FALSE(item("into").MoveFileTo(item("into/sub")));
    EXPECT_FALSE(item("missing").MoveFileTo(item("x")));
}

TEST_F(FolderItemTest, MoveFileToCrossesDevices) {
    struct stat here {
    }, shm{};
    // Different device numbers mean two file systems, where a plain rename fails with EXDEV and
    // the tree has to be carried over some other way.
    if (::stat(temp.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    // The process id keeps test runs that overlap from sharing a target. It lies outside the
    // fixture's folder, so the test removes it itself.
    const std::string target = "/dev/shm/vm-move-" + std::to_string(::getpid());
    mkdir("tree");
    vmtest::writeFile(temp / "tree/f", "data");
    ASSERT_TRUE(item("tree").MoveFileTo(*FolderItem::FromPath(target)));
    EXPECT_EQ(vmtest::readFile(target + "/f"), "data");
    EXPECT_FALSE(vmtest::exists(temp / "tree"));
    std::filesystem::remove_all(target);
}

TEST_F(FolderItemTest, CopyFileToCopiesFilesAndTreesKeepingModes) {
    mkdir("src");
    mkdir("src/sub");
    vmtest::writeFile(temp / "src/tool", "#!/bin/sh\n");
    ::chmod((temp / "src/tool").c_str(), 0755);
    vmtest::writeFile(temp / "src/sub/data", "D");
    ASSERT_EQ(::symlink("/bin/sh", (temp / "src/link").c_str()), 0);
    mkdir("dest");

    // An existing folder as target receives the source under its own name, hence dest/src.
    EXPECT_TRUE(item("src").CopyFileTo(item("dest")));
    EXPECT_EQ(vmtest::readFile(temp / "dest/src/sub/data"), "D");
    struct stat st {};
    ASSERT_EQ(::stat((temp / "dest/src/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The link arrives as a link with the same text, not as a copy of the shell it points to.
    EXPECT_EQ(std::filesystem::read_symlink(temp / "dest/src/link"), "/bin/sh");

    vmtest::writeFile(temp / "src/sub/data", "new");
    EXPECT_TRUE(item("src/sub/data").CopyFileTo(item("dest/src/sub"))); // replaces the file there
    EXPECT_EQ(vmtest::readFile(temp / "dest/src/sub/data"), "new");
    EXPECT_EQ(item("dest/src/sub").Count(), 1); // no temporary left behind

    // A folder copied into its own subtree would meet its own copy while being walked, so it is
    // refused.
    EXPECT_FALSE(item("src").CopyFileTo(item("src/sub")));
    EXPECT_FALSE(item("missing").CopyFileTo(item("dest")));
}

TEST_F(FolderItemTest, MoveToTrashUsesTheFreedesktopTrash) {
    // Points the trash into the temporary folder, so the user's real one stays untouched.
    vmtest::ScopedEnv data("XDG_DATA_HOME", temp / "data");
    mkdir("data");
    vmtest::writeFile(temp / "failed output.mp4", "x");
    EXPECT_TRUE(item("failed output.mp4").MoveToTrash());
    EXPECT_FALSE(vmtest::exists(temp / "failed output.mp4"));
    EXPECT_EQ(vmtest::readFile(temp / "data/Trash/files/failed output.mp4"), "x");
    // The Freedesktop layout pairs an item in files with a record of the same name plus .trashinfo
    // in info.
    EXPECT_TRUE(vmtest::exists(temp / "data/Trash/info/failed output.mp4.trashinfo"));
    EXPECT_FALSE(item("missing").MoveToTrash());
}

// Where the home trash is missing it is made, private to its owner; nothing is
// ever written under the current folder, also when the trash's place is unusable.
TEST_F(FolderItemTest, MoveToTrashMakesAMissingTrashPrivateAndNeverUsesTheCurrentFolder) {
    struct Case {
        const char *name;
        std::optional<std::string> dataHome; // XDG_DATA_HOME; none: unset
        std::string trash;                   // where the item goes; "": it stays
    };
    // A relative data home would be resolved against the current folder, so that case expects a
    // refusal and the item left where it was.
    const std::vector<Case> cases = {
        {"data home missing", temp / "data", temp / "data/Trash"},
        {"no data home set, home without .local", std::nullopt, temp / "home/.local/share/Trash"},
        {"relative data home", std::string("data"), ""},
    };
    mkdir("home");
    // Set for all cases, so the one without a data home falls back to a folder inside the
    // temporary one.
    vmtest::ScopedEnv home("HOME", temp / "home");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(temp / "data");
        std::filesystem::remove_all(temp / "home/.local");
        std::filesystem::remove_all(temp / "work");
        mkdir("work");
        vmtest::ScopedEnv data("XDG_DATA_HOME", c.dataHome);
        vmtest::writeFile(temp / "failed.mp4", "x");
        const std::filesystem::path cwd = std::filesystem::current_path();
        // The move runs from an empty folder, where anything written by a relative path would
        // show. The old current folder comes back before the checks.
        std::filesystem::current_path(temp / "work");
        const bool moved = item("failed.mp4").MoveToTrash();
        std::filesystem::current_path(cwd);

        EXPECT_TRUE(std::filesystem::is_empty(temp / "work")) << "nothing under the current folder";
        EXPECT_EQ(moved, !c.trash.empty());
        EXPECT_EQ(vmtest::exists(temp / "failed.mp4"), c.trash.empty());
        if (c.trash.empty())
            continue;
        EXPECT_EQ(vmtest::readFile(c.trash + "/files/failed.mp4"), "x");
        EXPECT_TRUE(vmtest::exists(c.trash + "/info/failed.mp4.trashinfo"));
        for (const std::string &folder : {c.trash, c.trash + "/files", c.trash + "/info"}) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
            // The mask 07777 also covers the set-id and sticky bits, so exactly 0700 is required.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        }
    }
}

TEST_F(FolderItemTest, DatesAreLocalSecondsSince1904) {
    {
        ScopedTimeZone utc("UTC");
        // From 1904 to 1970 there are 66 years with 17 leap days: 24107 days of 86400 seconds,
        // which is 2082844800.
        EXPECT_EQ(fw::UnixTimeToSeconds1904(0), 2082844800.0);
        EXPECT_EQ(fw::Seconds1904ToUnixTime(0), -2082844800.0);
    }
    {
        // POSIX zone text counts west as positive, so JST-9 is nine hours ahead of UTC and adds
        // 32400 seconds.
        ScopedTimeZone tokyo("JST-9");
        EXPECT_EQ(fw::UnixTimeToSeconds1904(0.25), 2082844800.0 + 9 * 3600 + 0.25);
    }
    // A zone with summer time makes the offset depend on the date being converted: one hour in
    // January, two in July.
    ScopedTimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    vmtest::writeFile(temp / "f", "x");
    // 2000-01-01 00:00, a summer day, a date past 2038, and a fraction of a second.
    for (double seconds :
         {3029529600.0, 3029529600.0 + 182 * 86400 + 12 * 3600, 4354819200.0, 3600000000.5}) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(item("f").SetModificationDate(seconds));
        // A new item reads the date back from disk. Near these values neighbouring doubles lie up
        // to about 1e-6 apart, so the tolerance is close to the finest possible.
        EXPECT_NEAR(*item("f").ModificationDate(), seconds, 1e-6);
        EXPECT_NEAR(fw::UnixTimeToSeconds1904(fw::Seconds1904ToUnixTime(seconds)), seconds, 1e-6);
    }
    EXPECT_FALSE(item("missing").SetModificationDate(3029529600.0));
    EXPECT_TRUE(item("f").CreationDate().has_value());
}

TEST_F(FolderItemTest, BinaryFilesAreCreatedAndOpenedAsAsked) {
    vmtest::writeFile(temp / "old", "old content");
    mkdir("dir");

    auto created = item("old").CreateBinaryFile();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->Length(), 0u); // replaced
    created->Write("new");
    created->Close();
    const FolderItem old = item("old");
    // The flag turns replacing into refusing, and the file must keep the "new" written above.
    EXPECT_FALSE(old.CreateBinaryFile(true)); // exclusive: something is there
    EXPECT_EQ(old.LastErrorCode(), EEXIST);
    EXPECT_EQ(vmtest::readFile(temp / "old"), "new");
    EXPECT_TRUE(item("fresh").CreateBinaryFile(true));

    EXPECT_FALSE(item("dir").CreateBinaryFile());
    EXPECT_FALSE(item("dir").OpenAsBinaryFile(false));
    EXPECT_FALSE(item("missing").OpenAsBinaryFile(false));
    EXPECT_FALSE(item("missing").Exists()); // opening never creates
    EXPECT_FALSE(item("missing/x").CreateBinaryFile());

    auto reading = item("old").OpenAsBinaryFile(false);
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->Writable());
    EXPECT_EQ(reading->Read(10), "new");
    // Opening for writing keeps the content and starts at the first byte, so writing "N" turns
    // "new" into "New".
    auto both = item("old").OpenAsBinaryFile(true);
    ASSERT_TRUE(both);
    both->Write("N");
    both->Close();
    EXPECT_EQ(vmtest::readFile(temp / "old"), "New");
}
