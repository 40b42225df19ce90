// A path is taken only when no other user can change what it leads to: no
// link or folder of theirs on the way, and nothing on the resolved path that
// they may write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/framework/TrustedPath.h"
#include "tests/support/NameRace.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempFolder.h"

namespace {

using vmtest::kOtherUser;

// The default owner is read anew at each call, so a case that names no owner gets a folder of the
// effective user running the test.
void makeFolder(const std::string &path, mode_t mode, uid_t owner = ::geteuid()) {
    vmtest::MakeFolderOf(path, mode, owner);
}

// The assertions return from this helper only: a failed chmod or chown marks the test as failed,
// but the caller goes on with a half-prepared file. The stream is a temporary, so the file is
// written and closed before its mode is changed.
void makeFile(const std::string &path, mode_t mode, uid_t owner = ::geteuid()) {
    std::ofstream(path) << "#!/bin/sh\n";
    // The mode is set after creation because chmod ignores the umask. Made with 0775 under a umask
    // of 022, the file would end up 0755 and a case about group write would test nothing.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    if (owner != ::geteuid()) {
        // Giving a file away needs privilege, so chown is left out when the owner is already
        // right.
        ASSERT_EQ(::chown(path.c_str(), owner, ::getegid()), 0) << path;
    }
}

// The target comes first and is stored as text. A relative one is therefore resolved from the
// folder the link lies in, not from the working directory.
void makeLink(const std::string &target, const std::string &path, uid_t owner = ::geteuid()) {
    vmtest::MakeLinkOf(target, path, owner);
}

// One row of the table below: prepare builds the tree, then path is judged as kind. The field
// resolved carries the verdict as well as the path, since an empty string there means that the
// path must be refused.
struct TrustCase {
    const char *name;
    std::function<void(const std::string &top)> prepare;
    std::string path; // below the top folder, or absolute when it begins with "/"
    fw::TrustedKind kind;
    std::string resolved; // "" when refused; below the top folder, or absolute
    // Compared only for rows that are taken, so a row expecting a refusal says nothing about it.
    bool sharedSticky = false;
};

// With the top folder "/tmp/x", "a/prog" becomes "/tmp/x/a/prog", while "/usr/bin/ffmpeg" and ""
// come back unchanged. The empty test has to come first, because front() on an empty string is
// undefined.
std::string under(const std::string &top, const std::string &path) {
    return path.empty() || path.front() == '/' ? path : top + "/" + path;
}

} // namespace

// Rows mostly come in pairs that differ in one property, such as the owner, the sticky bit or the
// group, so a failing row points at the rule that broke. Rows with another user's files need the
// right to give files away.
TEST(TrustedPathTest, OnlyWhatNoOtherUserCanChangeIsTaken) {
    using fw::TrustedKind;
    // Rows that lead here expect this very text as the resolved path, so the program must exist
    // there as a plain file with no link on the way.
    const std::string system = "/usr/bin/ffmpeg";
    const std::vector<TrustCase> cases = {
        {"own file", [](const std::string &t) { makeFile(t + "/prog", 0755); }, "prog", TrustedKind::File,
         "prog"},
        {"own file in own folders",
         [](const std::string &t) {
             // Each folder and the file belong to the user and nobody else may write to them. The
             // judged spelling "a/./b//prog" must come back as "a/b/prog", without the dot and the
             // doubled slash.
             makeFolder(t + "/a", 0755);
             makeFolder(t + "/a/b", 0700);
             makeFile(t + "/a/b/prog", 0700);
         },
         "a/./b//prog", TrustedKind::File, "a/b/prog"},
        {"file writable by a group that is not the user's own",
         [](const std::string &t) {
             makeFile(t + "/prog", 0775);
             // The group has to change, since write access for the user's own private group does
             // not count as access for others.
             vmtest::GiveToGroup(t + "/prog", vmtest::kOtherGroup);
         },
         "prog", TrustedKind::File, ""},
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
             // This folder is beyond reproach, so the link's owner is the only ground for the
             // refusal: that user could point the link elsewhere at any time.
             makeFolder(t + "/atk", 0755);
             makeLink("/usr/bin", t + "/atk/bin", kOtherUser);
         },
         "atk/bin/ffmpeg", TrustedKind::File, ""},
        {"own link in another user's folder",
         [](const std::string &t) {
             // The reverse of the row before: the link is the user's own, but the owner of the
             // folder can replace any entry in it.
             makeFolder(t + "/atk", 0755, kOtherUser);
             makeLink("/usr/bin", t + "/atk/bin");
         },
         "atk/bin/ffmpeg", TrustedKind::File, ""},
        {"own relative link and a parent name",
         [](const std::string &t) {
             makeFolder(t + "/a", 0755);
             makeFolder(t + "/a/b", 0755);
             // The link m leads to a/b, so ".." is taken from there and gives a, then a/prog.
             // Cancelling "m/.." as text would give prog in the top folder, where no such file
             // exists.
             makeFile(t + "/a/prog", 0755);
             makeLink("a/b", t + "/m");
         },
         "m/../prog", TrustedKind::File, "a/prog"},
        {"own link in a folder others may write",
         [&](const std::string &t) {
             // The open folder does no harm here because the link itself is the user's and the
             // resolved path does not run through the folder. A real file in the same kind of
             // folder is refused further down.
             makeFolder(t + "/shared", 0777);
             makeLink(system, t + "/shared/ffmpeg");
         },
         "shared/ffmpeg", TrustedKind::File, system},
        {"own link in a team folder of another group",
         [](const std::string &t) {
             makeFolder(t + "/team", 02775);
             vmtest::GiveToGroup(t + "/team", vmtest::kOtherGroup);
             makeFile(t + "/prog", 0755);
             // The target lies outside the team folder, so the group's write access never touches
             // the resolved path "prog".
             makeLink(t + "/prog", t + "/team/ffmpeg");
         },
         "team/ffmpeg", TrustedKind::File, "prog"},
        {"folder a group that is not the user's own may write",
         [](const std::string &t) {
             makeFolder(t + "/team", 0775);
             vmtest::GiveToGroup(t + "/team", vmtest::kOtherGroup);
             // The file itself is writable by its owner only, yet the group may write to its
             // folder and could rename the file away and put another at its name.
             makeFile(t + "/team/prog", 0755);
         },
         "team/prog", TrustedKind::File, ""},
        {"folder others may write",
         [](const std::string &t) {
             makeFolder(t + "/shared", 0777);
             makeFile(t + "/shared/prog", 0755);
         },
         "shared/prog", TrustedKind::File, ""},
        {"own file in a sticky shared folder",
         [](const std::string &t) {
             // Beside the row above only the sticky bit is new. With it, an entry can be renamed
             // or removed only by its owner, the folder's owner or root, so the user's file stays
             // what it is.
             makeFolder(t + "/shared", 01777);
             makeFile(t + "/shared/prog", 0755);
         },
         "shared/prog", TrustedKind::File, "shared/prog"},
        {"another user's file in a sticky shared folder",
         [](const std::string &t) {
             makeFolder(t + "/shared", 01777);
             // The sticky bit protects this entry for its owner, who is the other user and may
             // rewrite it.
             makeFile(t + "/shared/prog", 0755, kOtherUser);
         },
         "shared/prog", TrustedKind::File, ""},
        {"sticky folder of another user",
         [](const std::string &t) {
             // A folder's owner may remove or rename entries in spite of the sticky bit, so the
             // user's own file is not enough here.
             makeFolder(t + "/shared", 01777, kOtherUser);
             makeFile(t + "/shared/prog", 0755);
         },
         "shared/prog", TrustedKind::File, ""},
        {"link loop",
         [](const std::string &t) {
             // The link a leads to b and b back to a, so the walk must end in a refusal instead of
             // following them for ever.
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
             // The answer must name the folder "work" and not the link, so a later change of the
             // link does not change what the caller uses.
             makeLink("work", t + "/link");
         },
         "link", TrustedKind::Folder, "work"},
        {"a file where a folder is wanted", [](const std::string &t) { makeFile(t + "/work", 0644); }, "work",
         TrustedKind::Folder, ""},
    };
    for (const TrustCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new folder, which is why so many of them can use the same names.
        vmtest::TempFolder top;
        // The temporary folder itself may be a link (a private /tmp): judge
        // the cases below its resolved path.
        const std::string t = std::filesystem::canonical(top.path()).string();
        c.prepare(t);
        // This one row must reach JudgePath without a leading slash, while under() would make it
        // absolute. Building a std::string compares the text; two char pointers would compare
        // addresses.
        const std::string path = c.name == std::string("relative path") ? c.path : under(t, c.path);
        const fw::PathTrust trust = fw::JudgePath(path, c.kind);
        if (c.resolved.empty()) {
            EXPECT_FALSE(trust.Trusted());
            // A refusal must not hand out a path either, so a caller that overlooks the verdict
            // has nothing to open.
            EXPECT_TRUE(trust.resolved.empty());
        } else {
            EXPECT_TRUE(trust.Trusted()) << trust.why;
            EXPECT_EQ(trust.resolved, under(t, c.resolved));
            EXPECT_EQ(trust.sharedSticky, c.sharedSticky);
        }
    }
}

// Another user swaps the link the user put in a folder others may write to,
// right after the walk looked at it and before it is read: what the walk
// reads and returns is still the user's link, never the other user's pick.
TEST(TrustedPathTest, ALinkIsReadThroughTheHandleThatWasJudged) {
    struct FolderCase {
        const char *name;
        mode_t mode;
        gid_t group;
    };
    // In the first case the write bit for others opens the folder. In the second, 02775 gives
    // write access to the owner and the group only, so it is the foreign group that does.
    const std::vector<FolderCase> cases = {
        {"a folder of root's that others may write", 0777, ::getegid()},
        {"a team folder of another group", 02775, vmtest::kOtherGroup},
    };
    for (const FolderCase &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempFolder top;
        const std::string t = std::filesystem::canonical(top.path()).string();
        makeFile(t + "/prog", 0755);
        // Both files have the same owner and mode, so reading the wrong link would still give a
        // trusted path. Only the comparison of the resolved path can tell them apart.
        makeFile(t + "/their-pick", 0755);
        makeFolder(t + "/shared", c.mode);
        vmtest::GiveToGroup(t + "/shared", c.group);
        makeLink(t + "/prog", t + "/shared/ffmpeg");
        // The second link lies in the same folder, so one rename puts it over the first in a
        // single step and the name is never missing.
        makeLink(t + "/their-pick", t + "/shared/theirs", kOtherUser);

        // The move is armed before the call and runs inside JudgePath. The assertion in it leaves
        // only the lambda, so the test itself goes on after a failed rename.
        vmtest::BeforeNextLinkRead(
            [&] { ASSERT_EQ(::rename((t + "/shared/theirs").c_str(), (t + "/shared/ffmpeg").c_str()), 0); });
        const fw::PathTrust trust = fw::JudgePath(t + "/shared/ffmpeg", fw::TrustedKind::File);
        // If the move had not run, the verdict and path below would be right for an undisturbed
        // link and would prove nothing about the swap.
        ASSERT_TRUE(vmtest::MoveRan()) << "the link was never read";

        EXPECT_TRUE(trust.Trusted()) << trust.why;
        EXPECT_EQ(trust.resolved, t + "/prog");
        struct stat st {};
        // lstat looks at the link itself. stat would follow it to their-pick, which belongs to the
        // user, and report the wrong owner.
        ASSERT_EQ(::lstat((t + "/shared/ffmpeg").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOtherUser) << "the other user's link lies at the name by now";
    }
}

// With a umask that lets the group write, what the user makes is writable by
// the user's private group: nobody else can write to it, so it is taken. A
// group with another member, or none, or no entry, still counts as others.
TEST(TrustedPathTest, TheUsersOwnPrivateGroupIsNotOthers) {
    const std::optional<gid_t> own = vmtest::RootsPrivateGroup();
    if (!own)
        GTEST_SKIP() << "needs root's group (gid 0) with no member but root in /etc/group and /etc/passwd";
    // A umask of 002 turns 0777 into 0775. The common 022 would take the group's write bit away,
    // and with it what this test is about.
    const vmtest::ScopedUmask mask(002);
    // The field others is the expected answer of WritableByOthers, and its opposite is the
    // expected trust in both the folder and the file.
    struct GroupCase {
        const char *name;
        gid_t group;
        bool others;
    };
    std::vector<GroupCase> cases = {
        {"the user's private group", *own, false},
        {"a group without an entry", vmtest::kOtherGroup, true},
    };
    // Whether such a group exists depends on the machine, so its absence drops one case and not
    // the whole test.
    if (const std::optional<gid_t> empty = vmtest::GroupWithoutMembers())
        cases.push_back({"a group without members", *empty, true});
    else
        std::cout << "no group without members in /etc/group: that case is left out\n";
    for (const GroupCase &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempFolder top;
        const std::string t = std::filesystem::canonical(top.path()).string();
        // Made as the umask gives them: 0775 and 0775.
        ASSERT_EQ(::mkdir((t + "/Documents").c_str(), 0777), 0);
        // O_EXCL makes sure that the file is created here and with this umask. If open fails,
        // close(-1) fails too, so the one assertion covers both calls.
        ASSERT_EQ(::close(::open((t + "/Documents/prog").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0777)), 0);
        vmtest::GiveToGroup(t + "/Documents", c.group);
        vmtest::GiveToGroup(t + "/Documents/prog", c.group);
        struct stat st {};
        ASSERT_EQ(::stat((t + "/Documents").c_str(), &st), 0);
        // Changing the group must not have cost the write bit, or the checks below would hold for
        // any group. The mask 07777 cuts off the file type bits.
        ASSERT_EQ(st.st_mode & 07777, 0775u);

        EXPECT_EQ(fw::WritableByOthers(st), c.others);
        EXPECT_EQ(fw::IsOwnPrivateFolder(st, fw::OwnFolderAccess::NoOtherWriter), !c.others);
        // OwnerOnly fails for each group, since 0775 also lets others read and enter the folder.
        EXPECT_FALSE(fw::IsOwnPrivateFolder(st, fw::OwnFolderAccess::OwnerOnly));
        // The file is judged along with its folder because both carry the group's write bit, and
        // either one could wrongly lead to a refusal.
        for (const auto &[path, kind] : std::vector<std::pair<std::string, fw::TrustedKind>>{
                 {t + "/Documents", fw::TrustedKind::Folder},
                 {t + "/Documents/prog", fw::TrustedKind::File}}) {
            const fw::PathTrust trust = fw::JudgePath(path, kind);
            EXPECT_EQ(trust.Trusted(), !c.others) << path << ": " << trust.why;
            EXPECT_FALSE(trust.sharedSticky);
        }
    }
    // Write for others is theirs whatever the group.
    struct stat openToAll {};
    // These functions look only at the struct, so no real folder is needed. In 0757 the group has
    // no write bit and the group is the private one, which leaves the bit for others as the only
    // reason.
    openToAll.st_mode = S_IFDIR | 0757;
    openToAll.st_gid = *own;
    EXPECT_TRUE(fw::WritableByOthers(openToAll));
}

// The one rule for a folder of the user's own, looked at and made by handle.
TEST(TrustedPathTest, AFolderOfTheUsersOwnIsTakenOnlyAsItIs) {
    using Fault = fw::OwnFolderFault;
    // The flag make allows a missing folder to be created. Rows that set it for an existing entry
    // show that it repairs nothing: a folder with 0755 stays NotPrivate under OwnerOnly.
    struct OwnCase {
        const char *name;
        std::function<void(const std::string &top)> prepare;
        fw::OwnFolderAccess access;
        bool make;
        Fault fault;
    };
    using fw::OwnFolderAccess;
    const std::vector<OwnCase> cases = {
        {"missing, made", [](const std::string &) {}, OwnFolderAccess::OwnerOnly, true, Fault::None},
        {"missing, not made", [](const std::string &) {}, OwnFolderAccess::OwnerOnly, false, Fault::Missing},
        {"own private folder", [](const std::string &t) { makeFolder(t + "/own", 0700); },
         OwnFolderAccess::OwnerOnly, false, Fault::None},
        {"own folder others may read, owner only", [](const std::string &t) { makeFolder(t + "/own", 0755); },
         OwnFolderAccess::OwnerOnly, true, Fault::NotPrivate},
        {"own folder others may read, no other writer",
         [](const std::string &t) { makeFolder(t + "/own", 0755); }, OwnFolderAccess::NoOtherWriter, true,
         Fault::None},
        {"own folder others may write", [](const std::string &t) { makeFolder(t + "/own", 01777); },
         OwnFolderAccess::NoOtherWriter, true, Fault::NotPrivate},
        {"another user's folder", [](const std::string &t) { makeFolder(t + "/own", 0700, kOtherUser); },
         OwnFolderAccess::OwnerOnly, true, Fault::NotOwn},
        {"own link to own folder",
         [](const std::string &t) {
             // The target would pass by itself, so the fault can come only from "own" being a link
             // that must not be followed.
             makeFolder(t + "/real", 0700);
             makeLink(t + "/real", t + "/own");
         },
         OwnFolderAccess::OwnerOnly, true, Fault::NotAFolder},
        {"a file", [](const std::string &t) { makeFile(t + "/own", 0600); }, OwnFolderAccess::OwnerOnly, true,
         Fault::NotAFolder},
    };
    for (const OwnCase &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::TempFolder top;
        // Under this umask a plain mkdir with 0700 would give 0500, without write access for the
        // owner.
        const vmtest::ScopedUmask mask(0277); // a folder made gets 0700 all the same
        c.prepare(top.path());
        // O_PATH gives a handle that only marks the place in the tree, which is enough to look up
        // "own" from it. O_DIRECTORY makes the open fail on anything but a folder.
        const fw::FileDescriptor parent(::open(top.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        const fw::OwnFolder own = fw::OpenOwnFolder(parent.get(), "own", c.access, c.make);
        EXPECT_EQ(own.fault, c.fault);
        // The handle is open exactly when there is no fault, so a caller may go by either.
        EXPECT_EQ(own.fd.IsOpen(), c.fault == Fault::None);
        if (own.fd.IsOpen()) {
            struct stat st {};
            // Asking the handle and not the name judges the very folder that was returned,
            // including one just made.
            ASSERT_EQ(::fstat(own.fd.get(), &st), 0);
            EXPECT_TRUE(fw::IsOwnPrivateFolder(st, c.access));
        }
        // This matters for the row with the link, where "real" exists: nothing may be created
        // inside the folder the link leads to.
        EXPECT_FALSE(std::filesystem::exists(top / "real/own"));
    }
}
