// The trash of a file system other than the home trash's: only a folder that
// the user owns and alone can use there, else the home trash.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/FolderItem.h"
#include "platform/framework/TopFolderTrash.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using vmtest::kOtherUser;

// The real user id as text; trash folders carry it in their names.
const std::string kUser = std::to_string(::getuid());

// The mode is set by chmod because mkdir takes the umask away from what it is given: 0777 could
// end as 0755, and the "open to others" cases would then test nothing. Giving the folder to
// another owner needs root. A failed step ends only this helper, though it is recorded against the
// running test.
void makeFolder(const std::string &path, mode_t mode, uid_t owner = ::getuid()) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    if (owner != ::getuid()) {
        ASSERT_EQ(::chown(path.c_str(), owner, ::getgid()), 0) << path;
    }
}

// "<mode> own" or "<mode> foreign" for the folder at path: who may use it.
std::string whoMayUse(const std::string &path) {
    // lstat does not follow links, so a link to a folder counts as "no folder".
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "no folder";
    char mode[8];
    // The mask keeps the sticky bit along with the permissions: a shared trash would read "1777",
    // a private folder "700".
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string(mode) + (st.st_uid == ::getuid() ? " own" : " foreign");
}

struct TrashCase {
    const char *name;
    std::function<void(const std::string &top)> prepare;
    std::string trash; // the trash folder taken, below the top folder; "": none
    // Set for rows that need a folder owned by someone else, which only root can prepare.
    bool otherUser = false;
};

} // namespace

TEST(TopFolderTrash, OnlyAPrivateFolderOfTheUsersOwnIsTaken) {
    // The two places tried, named relative to the top folder. The rows show the order:
    // .Trash/<uid> is preferred if .Trash is a real folder with the sticky bit, otherwise
    // .Trash-<uid> is used, and if that is unusable there is no trash here.
    const std::string dotUser = ".Trash-" + kUser, shared = ".Trash", sharedUser = ".Trash/" + kUser;
    const std::vector<TrashCase> cases = {
        {"nothing there yet", [](const std::string &) {}, dotUser},
        {"the user's own private folder",
         [&](const std::string &top) { makeFolder(top + "/" + dotUser, 0700); }, dotUser},
        {"another user's folder",
         [&](const std::string &top) { makeFolder(top + "/" + dotUser, 0700, kOtherUser); }, "", true},
        {"the user's folder, open to others",
         [&](const std::string &top) { makeFolder(top + "/" + dotUser, 0777); }, ""},
        {"a link to the user's own private folder",
         [&](const std::string &top) {
             makeFolder(top + "/elsewhere", 0700);
             // The target is the user's own and has mode 0700, so only the link itself can be the
             // reason for refusal. Whoever made the link could point it elsewhere later.
             ASSERT_EQ(::symlink("elsewhere", (top + "/" + dotUser).c_str()), 0);
         },
         ""},
        {"a file in its place", [&](const std::string &top) { vmtest::writeFile(top + "/" + dotUser, "x"); },
         ""},
        {"a shared trash with the sticky bit",
         [&](const std::string &top) { makeFolder(top + "/" + shared, 01777); }, sharedUser},
        {"a shared trash without the sticky bit",
         [&](const std::string &top) { makeFolder(top + "/" + shared, 0777); }, dotUser},
        {"a link to a shared trash",
         [&](const std::string &top) {
             // The target would do as a shared trash; being reached through a link rules it out,
             // and the choice falls to the second place.
             makeFolder(top + "/sticky", 01777);
             ASSERT_EQ(::symlink("sticky", (top + "/" + shared).c_str()), 0);
         },
         dotUser},
        {"another user's folder in the shared trash",
         [&](const std::string &top) {
             // The sticky parent is acceptable but the user's place in it is taken by another
             // owner. That does not end the search: the second place is still free and is used.
             makeFolder(top + "/" + shared, 01777);
             makeFolder(top + "/" + sharedUser, 0700, kOtherUser);
         },
         dotUser, true},
    };
    int skipped = 0;
    for (const TrashCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves out just these rows without root, so the others are still checked.
        if (c.otherUser && ::geteuid() != 0) {
            ++skipped;
            continue;
        }
        vmtest::TempFolder top("vm-top");
        c.prepare(top.path());
        const std::optional<fw::OpenedTrash> trash =
            fw::OpenTopFolderTrash(*fw::FolderItem::FromPath(top.path()), ::getuid());
        // Comparing presence first lets the rows that expect no trash leave the loop, and makes
        // the dereferences below valid.
        ASSERT_EQ(trash.has_value(), !c.trash.empty());
        if (!trash)
            continue;
        EXPECT_EQ(trash->folder.POSIXPath(), top / c.trash);
        // Holds for folders made by the call as well as for those prepared: where nothing was
        // there, the new folder must come out with mode 0700.
        EXPECT_EQ(whoMayUse(top / c.trash), "700 own");
        struct stat opened {};
        struct stat named {};
        // Compares the inode behind the open descriptor with the one the name leads to. Later work
        // through the descriptor then stays on the checked folder even if the name is given to
        // something else.
        ASSERT_EQ(::fstat(trash->fd.get(), &opened), 0);
        ASSERT_EQ(::lstat((top / c.trash).c_str(), &named), 0);
        EXPECT_EQ(opened.st_ino, named.st_ino) << "the descriptor is the folder checked";
    }
    // Comes after the loop because it returns from the test; earlier it would drop the remaining
    // rows.
    if (skipped)
        GTEST_SKIP() << skipped << " cases need another user's folders, which only root can make";
}

// A failed output on a file system of its own whose top folder everyone can
// write (as a shared-memory file system is), in a private mount namespace.
TEST(TopFolderTrash, AnOutputOnASharedFileSystemLandsWhereOnlyTheUserCanRead) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file system of the test's own needs root (a private mount namespace)";
    struct Case {
        const char *name;
        std::function<void(const std::string &top)> prepare;
        std::string trash; // below the test's folder: where the output goes
    };
    // The rows differ in which places are spoiled. With .Trash-<uid> held by another user nothing
    // on the file system is left, so the output goes to the home trash. With only .Trash/<uid>
    // spoiled, .Trash-<uid> is still free and the output stays on its file system.
    const std::vector<Case> cases = {
        {"nothing in the top folder", [](const std::string &) {}, "shared/.Trash-" + kUser},
        {"another user's .Trash-<uid> made beforehand",
         [](const std::string &top) { makeFolder(top + "/.Trash-" + kUser, 0777, kOtherUser); },
         "data/Trash"},
        {"another user's folder in a sticky .Trash",
         [](const std::string &top) {
             makeFolder(top + "/.Trash", 01777);
             makeFolder(top + "/.Trash/" + kUser, 0777, kOtherUser);
         },
         "shared/.Trash-" + kUser},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempFolder temp("vm-trash");
        // Moves the home trash to data/Trash below the test's folder, away from the real one. It
        // is set before the fork so that the child inherits it.
        vmtest::ScopedEnv dataHome("XDG_DATA_HOME", temp / "data");
        fs::create_directories(temp / "shared");
        const std::string report = temp / "report";
        // The child mounts the file system, trashes the output and tells where
        // it went; the mount goes with the child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string top = temp / "shared";
            // The order matters: first a mount namespace of its own, then propagation turned off
            // for the whole tree, and only then the tmpfs. With propagation left on, the new mount
            // could appear in the parent's namespace too. Exit code 77 tells the parent that the
            // set-up was refused, apart from a failed test.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", top.c_str(), "tmpfs", 0, "mode=1777") != 0)
                ::_exit(77);
            c.prepare(top);
            vmtest::writeFile(top + "/work/failed.mp4", "x");
            const bool moved = fw::FolderItem::FromPath(top + "/work/failed.mp4")->MoveToTrash();
            std::string where = moved ? "moved" : "not moved";
            // Looks in all three places rather than just the expected one, so a copy in a second
            // place would lengthen the report. For user id 0 the first row gives "moved to
            // shared/.Trash-0 (700 own)".
            for (const std::string &trash :
                 {"shared/.Trash-" + kUser, "shared/.Trash/" + kUser, std::string("data/Trash")})
                if (vmtest::readFile(temp / trash + "/files/failed.mp4") == "x")
                    where +=
                        " to " + trash + " (" + whoMayUse(temp / trash) + ")" +
                        (vmtest::exists(temp / trash + "/info/failed.mp4.trashinfo") ? "" : " without info");
            // Written beside the mount point, not below it: files on the tmpfs vanish for the
            // parent, which never sees that mount. The child then leaves by _exit, so it neither
            // runs further tests nor the destructors that would remove the parent's folder.
            vmtest::writeFile(report, where);
            ::_exit(0);
        }
        int status = 0;
        // Waits for the child to end, so the report is complete before it is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no private mount namespace with a tmpfs here";
        // One exact comparison covers four things: the move succeeded, it went to this place
        // alone, the trash folder is private to the user, and the info file was written.
        EXPECT_EQ(vmtest::readFile(report), "moved to " + c.trash + " (700 own)");
    }
}
