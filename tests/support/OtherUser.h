#pragma once
// Another user on the machine, for tests of what the program trusts: the tests
// run as root, so a file, link or folder becomes someone else's by a chown to
// a user id that owns nothing on a test machine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vmtest {

inline constexpr uid_t kOtherUser = 54321;

// Gives p (a link itself, not what it leads to) to the other user.
inline void GiveToOtherUser(const std::filesystem::path &p) {
    ASSERT_EQ(::lchown(p.c_str(), kOtherUser, ::getegid()), 0) << p;
}

// A new folder with exactly mode (the umask aside), owned by owner.
inline void MakeFolderOf(const std::filesystem::path &path, mode_t mode, uid_t owner = ::geteuid()) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    if (owner != ::geteuid()) {
        ASSERT_EQ(::chown(path.c_str(), owner, ::getegid()), 0) << path;
    }
}

// A symbolic link at path to target, owned by owner.
inline void MakeLinkOf(const std::filesystem::path &target, const std::filesystem::path &path,
                       uid_t owner = ::geteuid()) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
    if (owner != ::geteuid()) {
        ASSERT_EQ(::lchown(path.c_str(), owner, ::getegid()), 0) << path;
    }
}

} // namespace vmtest
