// A path is taken only when no other user can change what it leads to: no
// link or folder of theirs on the way, and nothing on the resolved path that
// they may write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/framework/TrustedPath.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

namespace {

using vmtest::kOtherUser;

void makeFolder(const std::string &path, mode_t mode, uid_t owner = ::geteuid()) {
    vmtest::MakeFolderOf(path, mode, owner);
}

void makeFile(const std::string &path, mode_t mode, uid_t owner = ::geteuid()) {
    std::ofstream(path) << "#!/bin/sh\n";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    if (owner != ::geteuid()) {
        ASSERT_EQ(::chown(path.c_str(), owner, ::getegid()), 0) << path;
    }
}

void makeLink(const std::string &target, const std::string &path, uid_t owner = ::geteuid()) {
    vmtest::MakeLinkOf(target, path, owner);
}

struct TrustCase {
    const char *name;
    std::function<void(const std::string &top)> prepare;
    std::string path; // below the top folder, or absolute when it begins with "/"
    fw::TrustedKind kind;
    std::string resolved; // "" when refused; below the top folder, or absolute
    bool sharedSticky = false;
};

std::string under(const std::string &top, const std::string &path) {
    return path.empty() || path.front() == '/' ? path : top + "/" + path;
}

} // namespace

TEST(TrustedPathTest, OnlyWhatNoOtherUserCanChangeIsTaken) {
    using fw::TrustedKind;
    const std::string system = "/usr/bin/ffmpeg";
    const std::vector<TrustCase> cases = {
        {"own file", [](const std::string &t) { makeFile(t + "/prog", 0755); }, "prog", TrustedKind::File,
         "prog"},
        {"own file in own folders",
         [](const std::string &t) {
             makeFolder(t + "/a", 0755);
             makeFolder(t + "/a/b", 0700);
             makeFile(t + "/a/b/prog", 0700);
         },
         "a/./b//prog", TrustedKind::File, "a/b/prog"},
        {"file writable by the group", [](const std::string &t) { makeFile(t + "/prog", 0775); }, "prog",
         TrustedKind::File, ""},
        {"file writable by others", [](const std::string &t) { makeFile(t + "/prog", 0757); }, "prog",
         TrustedKind::File, ""},
        {"another user's file", [](const std::string &t) { makeFile(t + "/prog", 0755, kOtherUser); }, "prog",
         TrustedKind::File, ""},
        {"own link to the system's program", [&](const std::string &t) { makeLink(system, t + "/ffmpeg"); },
         "ffmpeg", TrustedKind::File, system},
        {"another user's link to the system's program",
         [&](const std::string &t) { makeLink(system, t + "/ffmpeg", kOtherUser); }, "ffmpeg",
         TrustedKind::File, ""},
        {"another user's link among the folders",
         [](const std::string &t) {
             makeFolder(t + "/atk", 0755);
             makeLink("/usr/bin", t + "/atk/bin", kOtherUser);
         },
         "atk/bin/ffmpeg", TrustedKind::File, ""},
        {"own link in another user's folder",
         [](const std::string &t) {
             makeFolder(t + "/atk", 0755, kOtherUser);
             makeLink("/usr/bin", t + "/atk/bin");
         },
         "atk/bin/ffmpeg", TrustedKind::File, ""},
        {"own relative link and a parent name",
         [](const std::string &t) {
             makeFolder(t + "/a", 0755);
             makeFolder(t + "/a/b", 0755);
             makeFile(t + "/a/prog", 0755);
             makeLink("a/b", t + "/m");
         },
         "m/../prog", TrustedKind::File, "a/prog"},
        {"own link in a folder others may write",
         [&](const std::string &t) {
             makeFolder(t + "/shared", 0777);
             makeLink(system, t + "/shared/ffmpeg");
         },
         "shared/ffmpeg", TrustedKind::File, system},
        {"folder others may write",
         [](const std::string &t) {
             makeFolder(t + "/shared", 0777);
             makeFile(t + "/shared/prog", 0755);
         },
         "shared/prog", TrustedKind::File, ""},
        {"own file in a sticky shared folder",
         [](const std::string &t) {
             makeFolder(t + "/shared", 01777);
             makeFile(t + "/shared/prog", 0755);
         },
         "shared/prog", TrustedKind::File, "shared/prog"},
        {"another user's file in a sticky shared folder",
         [](const std::string &t) {
             makeFolder(t + "/shared", 01777);
             makeFile(t + "/shared/prog", 0755, kOtherUser);
         },
         "shared/prog", TrustedKind::File, ""},
        {"sticky folder of another user",
         [](const std::string &t) {
             makeFolder(t + "/shared", 01777, kOtherUser);
             makeFile(t + "/shared/prog", 0755);
         },
         "shared/prog", TrustedKind::File, ""},
        {"link loop",
         [](const std::string &t) {
             makeLink("b", t + "/a");
             makeLink("a", t + "/b");
         },
         "a", TrustedKind::File, ""},
        {"nothing there", [](const std::string &) {}, "missing", TrustedKind::File, ""},
        {"a folder where a file is wanted", [](const std::string &t) { makeFolder(t + "/prog", 0755); },
         "prog", TrustedKind::File, ""},
        {"a file on the way", [](const std::string &t) { makeFile(t + "/prog", 0755); }, "prog/x",
         TrustedKind::File, ""},
        {"relative path", [](const std::string &) {}, "relative/prog", TrustedKind::File, ""},
        {"own private folder", [](const std::string &t) { makeFolder(t + "/work", 0700); }, "work",
         TrustedKind::Folder, "work"},
        {"sticky shared folder", [](const std::string &t) { makeFolder(t + "/work", 01777); }, "work",
         TrustedKind::Folder, "work", true},
        {"shared folder without the sticky bit", [](const std::string &t) { makeFolder(t + "/work", 0777); },
         "work", TrustedKind::Folder, ""},
        {"another user's folder", [](const std::string &t) { makeFolder(t + "/work", 0700, kOtherUser); },
         "work", TrustedKind::Folder, ""},
        {"own link to a folder",
         [](const std::string &t) {
             makeFolder(t + "/work", 0755);
             makeLink("work", t + "/link");
         },
         "link", TrustedKind::Folder, "work"},
        {"a file where a folder is wanted", [](const std::string &t) { makeFile(t + "/work", 0644); }, "work",
         TrustedKind::Folder, ""},
    };
    for (const TrustCase &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempFolder top;
        // The temporary folder itself may be a link (a private /tmp): judge
        // the cases below its resolved path.
        const std::string t = std::filesystem::canonical(top.path()).string();
        c.prepare(t);
        const std::string path = c.name == std::string("relative path") ? c.path : under(t, c.path);
        const fw::PathTrust trust = fw::JudgePath(path, c.kind);
        if (c.resolved.empty()) {
            EXPECT_FALSE(trust.Trusted());
            EXPECT_TRUE(trust.resolved.empty());
        } else {
            EXPECT_TRUE(trust.Trusted()) << trust.why;
            EXPECT_EQ(trust.resolved, under(t, c.resolved));
            EXPECT_EQ(trust.sharedSticky, c.sharedSticky);
        }
    }
}
