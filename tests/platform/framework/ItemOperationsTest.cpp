// Private folders, items replaced through a rename, links and whole trees deleted.
#include "platform/framework/ItemOperations.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The optional is dereferenced unchecked, so callers pass absolute paths; the item itself need not
// exist.
fw::FolderItem item(const std::string &path) {
    return *fw::FolderItem::FromPath(path);
}
} // namespace

TEST(ItemOperations, PrivateFoldersAreFreshAndOwnerOnly) {
    vmtest::TempFolder tmp;
    auto a = fw::CreatePrivateFolder(item(tmp.path()), "vidmori-setup-120000-");
    // The same prefix is used twice on purpose: the names must still differ, so the text after the
    // prefix has to vary.
    auto b = fw::CreatePrivateFolder(item(tmp.path()), "vidmori-setup-120000-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->POSIXPath(), b->POSIXPath());
    EXPECT_EQ(a->Name().rfind("vidmori-setup-120000-", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(a->POSIXPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The parent must exist already, and a slash in the prefix is refused because the name would
    // then reach into another folder.
    EXPECT_FALSE(fw::CreatePrivateFolder(item(tmp / "missing"), "x-"));
    EXPECT_FALSE(fw::CreatePrivateFolder(item(tmp.path()), "a/b"));
}

TEST(ItemOperations, ReplaceItemPutsTheFreshItemInPlace) {
    struct Case {
        const char *what;
        bool oldIsFolder;
        bool freshIsFolder;
        bool oldExists;
    };
    // A plain rename cannot put a file over a folder, nor a folder over one that still has
    // entries, so these cases need the old item out of the way first.
    for (const Case c :
         {Case{"folder over folder", true, true, true}, Case{"file over file", false, false, true},
          Case{"file over folder", true, false, true}, Case{"folder, nothing there", false, true, false}}) {
        SCOPED_TRACE(c.what);
        vmtest::TempFolder tmp;
        const std::string target = tmp / "Vidmori.app", fresh = tmp / ".Vidmori.app.partial";
        if (c.oldExists) {
            if (c.oldIsFolder) {
                fs::create_directories(target + "/Contents");
                vmtest::writeFile(target + "/Contents/old", "old");
                // Without write permission on Contents an ordinary user cannot remove the entry
                // "old", so replacing has to cope with a read-only folder inside the old item.
                fs::permissions(target + "/Contents", fs::perms::owner_read | fs::perms::owner_exec);
            } else {
                vmtest::writeFile(target, "old");
            }
        }
        if (c.freshIsFolder) {
            fs::create_directories(fresh + "/Contents");
            vmtest::writeFile(fresh + "/Contents/new", "new");
        } else {
            vmtest::writeFile(fresh, "new");
        }
        ASSERT_TRUE(fw::ReplaceItem(item(fresh), item(target)));
        EXPECT_EQ(vmtest::readFile(c.freshIsFolder ? target + "/Contents/new" : target), "new");
        // A listing of the whole parent catches leftovers under whatever name the old item may
        // have been given meanwhile.
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator(tmp.path()))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"Vidmori.app"})
            << "nothing of the old item or the temporary name stays";
    }
    vmtest::TempFolder tmp;
    vmtest::writeFile(tmp / "kept", "kept");
    // With no fresh item the call fails and the existing target must survive.
    EXPECT_FALSE(fw::ReplaceItem(item(tmp / "missing"), item(tmp / "kept")));
    EXPECT_EQ(vmtest::readFile(tmp / "kept"), "kept");
}

TEST(ItemOperations, LinksAndTrees) {
    vmtest::TempFolder tmp;
    // The target is stored as text, so the test does not depend on that program being installed.
    ASSERT_TRUE(fw::CreateSymbolicLink(item(tmp / "ffmpeg"), "/usr/bin/ffmpeg"));
    EXPECT_EQ(fs::read_symlink(tmp / "ffmpeg"), "/usr/bin/ffmpeg");
    EXPECT_FALSE(fw::CreateSymbolicLink(item(tmp / "ffmpeg"), "/bin/true")) << "never over an existing item";
    EXPECT_FALSE(fw::CreateSymbolicLink(item(tmp / "empty"), ""));

    fs::create_directories(tmp / "tree/a/b");
    vmtest::writeFile(tmp / "tree/a/b/file", "x");
    vmtest::writeFile(tmp / "outside", "stays");
    fs::create_symlink(tmp / "outside", tmp / "tree/a/link");
    // Taking away write permission means b and the link cannot be unlinked by an ordinary user
    // until the folder's mode is changed.
    fs::permissions(tmp / "tree/a", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(fw::DeleteTree(item(tmp / "tree")));
    EXPECT_FALSE(vmtest::exists(tmp / "tree"));
    EXPECT_EQ(vmtest::readFile(tmp / "outside"), "stays") << "links are deleted, not followed";
    // A tree that is not there counts as deleted, so cleaning up twice is no error.
    EXPECT_TRUE(fw::DeleteTree(item(tmp / "never-was")));
}

TEST(ItemOperations, ResolvedItemFollowsLinks) {
    vmtest::TempFolder tmp;
    fs::create_directories(tmp / "real/Vidmori.app");
    fs::create_directory_symlink(tmp / "real/Vidmori.app", tmp / "Vidmori.app");
    auto resolved = fw::ResolvedItem(item(tmp / "Vidmori.app"));
    ASSERT_TRUE(resolved);
    // Compared with the canonical path because the temporary folder may itself be reached through
    // a link.
    EXPECT_EQ(resolved->POSIXPath(), fs::canonical(tmp / "real/Vidmori.app").string());
    // Nothing to resolve gives an empty result, not the path unchanged.
    EXPECT_FALSE(fw::ResolvedItem(item(tmp / "missing")));
}
