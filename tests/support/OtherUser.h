#pragma once
// Another user on the machine, for tests of what the program trusts: the tests
// run as root, so a file, link or folder becomes someone else's by a chown to
// a user id that owns nothing on a test machine, and a group's by a chown to a
// group id without an entry. Root's own group stands for the user's private
// group.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vmtest {

inline constexpr uid_t kOtherUser = 54321;
// A group id without an entry: write for that group counts as others'.
inline constexpr gid_t kOtherGroup = 54321;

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

// Gives p (a link itself, not what it leads to) to group gid.
inline void GiveToGroup(const std::filesystem::path &p, gid_t gid) {
    ASSERT_EQ(::lchown(p.c_str(), static_cast<uid_t>(-1), gid), 0) << p;
}

// The fields of each line of a colon-separated system file.
inline std::vector<std::vector<std::string>> SystemFileFields(const char *path) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ':');)
            fields.push_back(field);
        if (!line.empty() && line.back() == ':')
            fields.emplace_back();
        lines.push_back(std::move(fields));
    }
    return lines;
}

// The tests' own private group: root's group (gid 0) when the tests run as
// root and /etc/group and /etc/passwd give that group no member but root.
// None otherwise; the caller skips, saying why.
inline std::optional<gid_t> RootsPrivateGroup() {
    if (::geteuid() != 0 || ::getegid() != 0)
        return std::nullopt;
    bool listed = false;
    for (const auto &f : SystemFileFields("/etc/group")) {
        if (f.size() < 4 || f[2] != "0")
            continue;
        listed = true;
        std::istringstream members(f[3]);
        for (std::string name; std::getline(members, name, ',');)
            if (name != "root")
                return std::nullopt;
    }
    if (!listed)
        return std::nullopt;
    for (const auto &f : SystemFileFields("/etc/passwd"))
        if (f.size() >= 4 && f[3] == "0" && f[2] != "0")
            return std::nullopt;
    return gid_t{0};
}

// A group with an entry but no member at all (no user has it as the group of
// their passwd entry, and its member list is empty); none when there is no
// such group.
inline std::optional<gid_t> GroupWithoutMembers() {
    std::vector<std::string> primary;
    for (const auto &f : SystemFileFields("/etc/passwd"))
        if (f.size() >= 4)
            primary.push_back(f[3]);
    for (const auto &f : SystemFileFields("/etc/group")) {
        if (f.size() < 4 || !f[3].empty() || f[2] == "0" ||
            std::find(primary.begin(), primary.end(), f[2]) != primary.end())
            continue;
        gid_t gid = 0;
        const char *end = f[2].data() + f[2].size();
        if (const auto [at, error] = std::from_chars(f[2].data(), end, gid);
            error == std::errc() && at == end)
            return gid;
    }
    return std::nullopt;
}

// The file mode creation mask, set for one scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t old_;
};

} // namespace vmtest
