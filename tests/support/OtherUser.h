#pragma once
// Folders and links of another user, for tests of what the program trusts.
// The tests run as root, so "another user" is a chown to a user id that owns
// nothing on a test machine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vmtest {

// Someone else: a user id that owns nothing on a test machine.
inline constexpr uid_t kOtherUser = 54321;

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
