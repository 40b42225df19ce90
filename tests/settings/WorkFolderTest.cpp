// The work folder is used only when no other user can change it or what lies
// on the way to it; a shared sticky folder only through a folder of the
// user's own inside it; otherwise the default folder, with a line saying why.
#include "SettingsTestEnv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "settings/WorkFolder.h"
#include "tests/support/NameRace.h"
#include "tests/support/OtherUser.h"

using namespace vmtest;

namespace {

// lstat looks at a link itself and not at its target. The mask keeps the sticky bit along with the
// permissions, so a shared folder reads as 01777; a path that can't be looked at gives 0.
mode_t modeOf(const fs::path &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A missing folder gives an empty list instead of an exception. The names are sorted because a
// directory is read in no fixed order and the lists are compared whole.
std::vector<std::string> namesIn(const fs::path &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class WorkFolderTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The temporary folder may itself be a link (a private /tmp).
        top = fs::canonical(root) / "t";
        fs::create_directories(top);
    }
    // Only home is resolved, because the folders below it may not exist yet when this is called.
    std::string defaultPath() const {
        return (fs::canonical(home) / "Documents/Clipmori/Temporary").string();
    }

    fs::path top;
};

enum class Expect {
    Named,    // the folder named, as it is
    Own,      // the user's own folder inside the folder named
    Refused,  // the default, with why; the name stays the setting
    NoFolder, // the default, silently; the default becomes the setting
};

// prepare runs on an empty top that only the user can enter. A name that begins with '=' is passed
// on without that sign and without top before it, which allows relative and empty names; the field
// itself must not be empty, since its first character is read.
struct Case {
    const char *name;
    std::function<void(const fs::path &top)> prepare;
    std::string named; // below top, or as it stands when it does not begin with a letter
    Expect expect;
    std::string resolved = {};  // for Named: below top
    std::string untouched = {}; // a folder (below top) that must hold what it held before
    bool raced = false;         // prepare armed another user's move (NameRace.h) that must have run
};

} // namespace

TEST_F(WorkFolderTest, OnlyAFolderNoOtherUserCanChangeIsWorkedIn) {
    const std::string own = settings::OwnFolderName();
    // The cases turn on who can change a name on the way. In a folder with mode 0777 anyone can
    // rename or replace what is in it, so it is refused. With the sticky bit, 01777, others can
    // add names but can't remove or rename an entry that isn't theirs, so a private folder of the
    // user's own inside it can be used. A folder that others may only read, 0755, is used as it
    // is.
    const std::vector<Case> cases = {
        {"own private folder", [](const fs::path &t) { MakeFolderOf(t / "work", 0700); }, "work",
         Expect::Named, "work"},
        {"own folder others may read", [](const fs::path &t) { MakeFolderOf(t / "work", 0755); }, "work",
         Expect::Named, "work"},
        {"own link to own folder",
         [](const fs::path &t) {
             // The result is the folder the link leads to, while the setting keeps the name of the
             // link.
             MakeFolderOf(t / "real", 0700);
             MakeLinkOf(t / "real", t / "work");
         },
         "work", Expect::Named, "real"},
        {"missing in own folder: made", [](const fs::path &) {}, "a/b/work", Expect::Named, "a/b/work"},
        {"another user made the missing folder first, open to all",
         [](const fs::path &t) { MakeFolderOf(t / "work", 0777, kOtherUser); }, "work", Expect::Refused, "",
         "work"},
        {"another user's private folder",
         [](const fs::path &t) { MakeFolderOf(t / "work", 0700, kOtherUser); }, "work", Expect::Refused, "",
         "work"},
        {"own folder others may write, no sticky bit",
         [](const fs::path &t) { MakeFolderOf(t / "work", 0777); }, "work", Expect::Refused, "", "work"},
        {"missing in a folder others may write: not made",
         [](const fs::path &t) { MakeFolderOf(t / "open", 0777); }, "open/work", Expect::Refused, "", "open"},
        {"another user's link where a missing folder is to be made",
         [](const fs::path &t) {
             // The target is the user's own private folder, yet the name is refused: the link
             // belongs to another user, who could point it elsewhere later.
             MakeFolderOf(t / "shared", 01777);
             MakeFolderOf(t / "elsewhere", 0700);
             MakeLinkOf(t / "elsewhere", t / "shared/a", kOtherUser);
         },
         "shared/a/work", Expect::Refused, "", "elsewhere"},
        {"another user's link put in the way as a missing folder is made",
         [](const fs::path &t) {
             MakeFolderOf(t / "shared", 01777);
             MakeFolderOf(t / "elsewhere", 0700);
             // The link appears only at the moment when "a" is about to be made, after any look at
             // the name has found nothing there. Making the folder must therefore notice what is
             // in the way and not follow it. The inner function copies t because it runs after
             // prepare has returned.
             BeforeFolderMade("a", [t] { MakeLinkOf(t / "elsewhere", t / "shared/a", kOtherUser); });
         },
         "shared/a/work", Expect::Refused, "", "elsewhere", true},
        {"another user's link put in the way of the own folder as it is made",
         [own](const fs::path &t) {
             MakeFolderOf(t / "shared", 01777);
             MakeFolderOf(t / "elsewhere", 0700);
             // The same move at the name of the user's own folder: the shared folder itself is
             // accepted, and only the step inside it is disturbed.
             BeforeFolderMade(own, [t, own] { MakeLinkOf(t / "elsewhere", t / "shared" / own, kOtherUser); });
         },
         "shared", Expect::Refused, "", "elsewhere", true},
        {"another user's link on the way",
         [](const fs::path &t) {
             MakeFolderOf(t / "real", 0700);
             MakeLinkOf(t / "real", t / "work", kOtherUser);
         },
         "work", Expect::Refused, "", "real"},
        {"shared sticky folder", [](const fs::path &t) { MakeFolderOf(t / "shared", 01777); }, "shared",
         Expect::Own},
        {"shared sticky folder with the own folder there",
         [own](const fs::path &t) {
             MakeFolderOf(t / "shared", 01777);
             MakeFolderOf(t / "shared" / own, 0700);
         },
         "shared", Expect::Own},
        {"another user's folder at the own folder's name",
         [own](const fs::path &t) {
             MakeFolderOf(t / "shared", 01777);
             MakeFolderOf(t / "shared" / own, 0777, kOtherUser);
         },
         "shared", Expect::Refused, "", "shared/" + own},
        {"a link at the own folder's name",
         [own](const fs::path &t) {
             MakeFolderOf(t / "shared", 01777);
             MakeFolderOf(t / "elsewhere", 0700);
             // Even a link of the user's own is refused at this name, although a link of the
             // user's own is followed when it is the folder named.
             MakeLinkOf(t / "elsewhere", t / "shared" / own);
         },
         "shared", Expect::Refused, "", "elsewhere"},
        {"own folder open to others at the own folder's name",
         [own](const fs::path &t) {
             MakeFolderOf(t / "shared", 01777);
             // Mode 0755 is enough for a folder the user names, but the own folder inside a shared
             // one has to be closed to others, and an existing one that is open is refused.
             MakeFolderOf(t / "shared" / own, 0755);
         },
         "shared", Expect::Refused, "", "shared/" + own},
        {"another user's sticky folder",
         [](const fs::path &t) { MakeFolderOf(t / "shared", 01777, kOtherUser); }, "shared", Expect::Refused,
         "", "shared"},
        {"a file", [](const fs::path &t) { writeFile(t / "work", "x"); }, "work", Expect::NoFolder},
        {"a relative path", [](const fs::path &) {}, "=relative/work", Expect::NoFolder},
        {"no path", [](const fs::path &) {}, "=", Expect::NoFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(top);
        // Refused names make the default folder below Documents, so it is removed as well;
        // otherwise later cases would find it already there.
        fs::remove_all(home / "Documents");
        MakeFolderOf(top, 0700);
        c.prepare(top);
        // "=relative/work" is passed on as "relative/work" and "=" as an empty string; "work"
        // becomes a full path below top.
        const std::string named = c.named.front() == '=' ? c.named.substr(1) : (top / c.named).string();
        // Taken after prepare and before the call, so only what the call itself adds can make a
        // difference.
        const std::vector<std::string> before =
            c.untouched.empty() ? std::vector<std::string>() : namesIn(top / c.untouched);

        const settings::WorkFolder work = settings::SettleWorkFolder(named);
        // Without this a raced case could pass although the other user's move never ran, and would
        // then show nothing about the race.
        EXPECT_EQ(MoveRan(), c.raced);

        switch (c.expect) {
        case Expect::Named:
            EXPECT_EQ(work.path, (top / c.resolved).string());
            EXPECT_TRUE(work.why.empty()) << work.why;
            EXPECT_TRUE(work.note.empty()) << work.note;
            break;
        case Expect::Own:
            // The path gets the own folder's name added, whether that folder was there before or
            // was made now, and the note has to mention the name so that the user can find it.
            EXPECT_EQ(work.path, (top / c.named / own).string());
            EXPECT_EQ(modeOf(work.path), 0700u);
            EXPECT_TRUE(work.why.empty()) << work.why;
            EXPECT_NE(work.note.find(own), std::string::npos) << work.note;
            break;
        case Expect::Refused:
            EXPECT_EQ(work.path, defaultPath());
            EXPECT_EQ(work.why.rfind("作業フォルダを使えません：", 0), 0u) << work.why;
            EXPECT_NE(work.why.find("既定の作業フォルダを使います"), std::string::npos) << work.why;
            break;
        case Expect::NoFolder:
            EXPECT_EQ(work.path, defaultPath());
            EXPECT_TRUE(work.why.empty()) << work.why;
            break;
        }
        // A refused name stays the setting although the work goes on in the default folder; only a
        // name that can't be a folder at all is replaced.
        EXPECT_EQ(work.setting, c.expect == Expect::NoFolder ? settings::DefaultWorkFolderPath() : named);
        // When the call is allowed to make folders, the path it returns must already exist,
        // whichever way the case ended.
        EXPECT_TRUE(fs::is_directory(work.path));
        if (!c.untouched.empty()) {
            EXPECT_EQ(namesIn(top / c.untouched), before) << "nothing is made in " << c.untouched;
        }
    }
}

TEST_F(WorkFolderTest, LookingMakesNothing) {
    MakeFolderOf(top / "shared", 01777);
    const std::string own = settings::OwnFolderName();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {(top / "a/work").string(), (top / "a/work").string()},
        {(top / "shared").string(), (top / "shared" / own).string()},
    };
    for (const auto &[named, path] : cases) {
        // With false as the second argument the answer is the path that would be used, including
        // the own folder inside a shared one, but nothing is made on disk.
        const settings::WorkFolder work = settings::SettleWorkFolder(named, false);
        EXPECT_EQ(work.path, path);
        EXPECT_TRUE(work.why.empty()) << work.why;
    }
    // "a" would be listed here if any part of a/work had been made.
    EXPECT_EQ(namesIn(top), std::vector<std::string>{"shared"});
    EXPECT_TRUE(namesIn(top / "shared").empty());
    // The default would be used instead of a folder others may write: not made either.
    MakeFolderOf(top / "open", 0777);
    const settings::WorkFolder refused = settings::SettleWorkFolder((top / "open").string(), false);
    EXPECT_EQ(refused.path, defaultPath());
    EXPECT_FALSE(refused.why.empty());
    EXPECT_FALSE(fs::exists(home / "Documents"));
}

// The default folder is judged like any other: an odd Documents folder is
// not trusted either, and then there is no work folder at all.
TEST_F(WorkFolderTest, TheDefaultFolderIsJudgedToo) {
    struct DefaultCase {
        const char *name;
        std::function<void()> prepare;
        std::string expected; // "" none; else the work folder, below home
    };
    // Expected paths are joined to the resolved home. Where Documents is a link of the user's own,
    // the result is expected below Papers, the folder it leads to.
    const fs::path realHome = fs::canonical(home);
    const std::vector<DefaultCase> cases = {
        {"missing Documents: made private", [] {}, "Documents/Clipmori/Temporary"},
        {"Documents others may write", [&] { MakeFolderOf(home / "Documents", 0777); }, ""},
        {"Documents another user's link",
         [&] {
             MakeFolderOf(home / "Papers", 0700);
             MakeLinkOf(home / "Papers", home / "Documents", kOtherUser);
         },
         ""},
        {"Documents an own link",
         [&] {
             MakeFolderOf(home / "Papers", 0700);
             MakeLinkOf(home / "Papers", home / "Documents");
         },
         "Papers/Clipmori/Temporary"},
        {"the default itself a shared sticky folder",
         [&] {
             fs::create_directories(home / "Documents/Clipmori");
             MakeFolderOf(home / "Documents/Clipmori/Temporary", 01777);
         },
         "Documents/Clipmori/Temporary/" + settings::OwnFolderName()},
    };
    // The folder named belongs to another user, so each case falls through to the default folder,
    // which is the one under test. It is made once, because the loop clears only Documents and
    // Papers.
    MakeFolderOf(top / "theirs", 0700, kOtherUser);
    for (const DefaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home / "Documents");
        fs::remove_all(home / "Papers");
        c.prepare();
        const settings::WorkFolder work = settings::SettleWorkFolder((top / "theirs").string());
        // The reason for refusing the named folder must be there in both outcomes. When the
        // default fails as well, its own reason has to be in the same text.
        EXPECT_NE(work.why.find("「" + (top / "theirs").string() + "」は他のユーザーの"), std::string::npos)
            << work.why;
        if (c.expected.empty()) {
            // An empty path means that there is no work folder; callers have to check for it
            // before they join a file name to it.
            EXPECT_TRUE(work.path.empty()) << work.path;
            EXPECT_NE(work.why.find("既定の作業フォルダを使えません"), std::string::npos) << work.why;
        } else {
            EXPECT_EQ(work.path, (realHome / c.expected).string());
            // No right of any kind for the group or for others on the folder worked in, even where
            // the default itself is shared.
            EXPECT_EQ(modeOf(work.path) & 077, 0u);
        }
        EXPECT_TRUE(namesIn(top / "theirs").empty());
    }
}

// With a umask that lets the group write, the user's Documents folder and the
// folders made in it are writable by the user's private group: nobody else
// can write to them, so the default folder is worked in. A group that is not
// the user's own still makes them others'.
TEST_F(WorkFolderTest, FoldersOfTheUsersPrivateGroupAreWorkedIn) {
    const std::optional<gid_t> own = RootsPrivateGroup();
    if (!own)
        GTEST_SKIP() << "needs root's group (gid 0) with no member but root in /etc/group and /etc/passwd";
    // Set before any folder is made, since the folders that the call adds below Documents take
    // their group rights from it too. 0777 without 002 gives the 0775 checked below.
    const ScopedUmask mask(002);
    struct GroupCase {
        const char *name;
        gid_t group;
        bool used;
    };
    const std::vector<GroupCase> cases = {
        {"the user's private group", *own, true},
        {"a group without an entry", kOtherGroup, false},
    };
    for (const GroupCase &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home / "Documents");
        ASSERT_EQ(::mkdir((home / "Documents").c_str(), 0777), 0);
        GiveToGroup(home / "Documents", c.group);
        // If the group couldn't write here, both cases would be accepted and the difference
        // between the groups would not be tested.
        ASSERT_EQ(modeOf(home / "Documents"), 0775u);
        MakeFolderOf(top / "theirs", 0700, kOtherUser);

        const settings::WorkFolder work = settings::SettleWorkFolder((top / "theirs").string());

        if (c.used) {
            EXPECT_EQ(work.path, defaultPath());
            EXPECT_TRUE(fs::is_directory(work.path));
            // The text still tells why the named folder was refused, so it is searched for the
            // default folder's refusal and not expected to be empty.
            EXPECT_EQ(work.why.find("既定の作業フォルダを使えません"), std::string::npos) << work.why;
        } else {
            EXPECT_TRUE(work.path.empty()) << work.path;
            // The refusal must name Documents, the folder that the group can write to, and not the
            // work folder further down.
            EXPECT_NE(work.why.find("「" + fs::canonical(home / "Documents").string() +
                                    "」は他のユーザーも書き込める"),
                      std::string::npos)
                << work.why;
        }
        fs::remove_all(top / "theirs");
    }
}
