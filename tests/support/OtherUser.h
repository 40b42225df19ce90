#pragma once
// Another user on the machine, for tests of what a program trusts: the tests
// run as root, so a file, link or folder becomes someone else's by a chown to
// a user id that owns nothing on a test machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace vmtest {

inline constexpr uid_t kOtherUser = 54321;

// Gives p (a link itself, not what it leads to) to the other user.
inline void GiveToOtherUser(const std::filesystem::path &p) {
    ASSERT_EQ(::lchown(p.c_str(), kOtherUser, ::getegid()), 0) << p;
}

} // namespace vmtest
