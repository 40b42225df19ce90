// What a run leaves when it ends without cleaning up (placeholders and private
// folders it recorded), removed by a later start: only while each is still
// what the run made, only once its run has ended, and never through a link
// or an odd item in the preferences folder. Runs are child processes that
// record and then end (_exit, as a killed run ends) or go on until told.
#include "SettingsTestEnv.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "platform/framework/FileIdentity.h"
#include "settings/Leftovers.h"
#include "tests/support/OtherUser.h"

using namespace vmtest;
namespace leftovers = settings::leftovers;

namespace {

using vmtest::kOtherUser;

const std::string kPlaceholderText = "curl --globoff --url 'http://example.invalid/a.mov'";
const std::string kRemovedPlaceholder = "前回の終了時に残ったダウンロードの仮のファイルを削除しました: ";
const std::string kRemovedFolder = "前回の終了時に残った作業用のフォルダを削除しました: ";

// What a download dialog does: a placeholder at path, recorded. False when it
// could not be written.
bool recordPlaceholder(const fs::path &path) {
    const fw::NewFile made = fw::WriteNewFile(path.string(), kPlaceholderText);
    if (made.identity)
        leftovers::RecordPlaceholder(path.string(), *made.identity, kPlaceholderText);
    return made.identity.has_value();
}

// What a job does: a private folder at path, recorded, with a file in it and a
// link to a file outside.
bool recordFolder(const fs::path &path, const fs::path &outside) {
    if (::mkdir(path.c_str(), 0700) != 0)
        return false;
    writeFile(path / "partial.m4a", "partial");
    fs::create_symlink(outside, path / "link");
    leftovers::RecordFolder(path.string());
    return true;
}

// A run of the program in a child process: record() runs there, then the run
// goes on until End(), when it ends without cleaning up anything (as a killed
// run ends).
class ChildRun {
public:
    explicit ChildRun(const std::function<bool()> &record) {
        int ready[2], go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that fails on its way ends its runs too.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const char said = record() ? 'y' : 'n';
            char byte = 0;
            ::_exit(::write(ready[1], &said, 1) == 1 && ::read(go[0], &byte, 1) == 1 ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char said = 0;
        recorded_ = pid_ > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
        ::close(ready[0]);
    }
    ~ChildRun() { End(); }
    ChildRun(const ChildRun &) = delete;
    ChildRun &operator=(const ChildRun &) = delete;

    // Whether record() succeeded.
    bool Recorded() const { return recorded_; }
    // The run is told to end and waited for.
    void End() {
        if (go_ >= 0 && ::write(go_, "x", 1) == 1 && pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        if (go_ >= 0)
            ::close(go_);
        go_ = -1;
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool recorded_ = false;
};

// The working folder changed for a scope.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path &folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() {
        std::error_code ec;
        fs::current_path(saved_, ec);
    }
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

private:
    fs::path saved_;
};

// Everything below folder, a link not followed: each entry's relative path,
// kind, mode and owner, and a file's bytes.
std::vector<std::string> contents(const fs::path &folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string entry = it->path().lexically_relative(folder).string() + " mode " +
                            std::to_string(st.st_mode) + " uid " + std::to_string(st.st_uid);
        if (S_ISREG(st.st_mode))
            entry += " bytes " + readFile(it->path());
        if (S_ISLNK(st.st_mode))
            entry += " to " + fs::read_symlink(it->path()).string();
        found.push_back(entry);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The line a record holds for a private folder at path.
std::string folderLine(const fs::path &path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return "F " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " 0 - " + path.string();
}

class LeftoversTest : public SettingsTest {
protected:
    fs::path records() const { return prefsFolder() / "Leftovers.d"; }
    // A private folder of the user's own, as a job leaves it.
    fs::path privateFolder(const std::string &name) {
        const fs::path path = root / "work" / name;
        fs::create_directories(path.parent_path());
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        writeFile(path / "partial.m4a", "partial");
        return path;
    }
};

} // namespace

// Each item a run recorded, changed (or not) after the run ended, then the
// next start: only what is still exactly what the run made goes, and nothing
// else in its folder changes.
TEST_F(LeftoversTest, OnlyWhatIsStillWhatTheRunMadeIsRemoved) {
    enum class Made { Placeholder, Folder, FolderByRelativePath };
    struct Case {
        const char *what;
        Made made;
        std::function<void(const fs::path &item)> change;
        bool removed;
    };
    const auto moveAway = [](const fs::path &item) { fs::rename(item, item.string() + ".moved"); };
    // The item moved aside, a link to it at its name.
    const auto linkAway = [&](const fs::path &item) {
        moveAway(item);
        fs::create_symlink(item.string() + ".moved", item);
    };
    const std::vector<Case> cases = {
        {"an untouched placeholder", Made::Placeholder, [](const fs::path &) {}, true},
        {"other bytes at the placeholder's name", Made::Placeholder,
         [](const fs::path &item) {
             std::string other = kPlaceholderText;
             other.back() = 'X';
             std::fstream(item, std::ios::in | std::ios::out | std::ios::binary) << other;
         },
         false},
        {"the same bytes in a new file", Made::Placeholder,
         [&](const fs::path &item) {
             moveAway(item);
             writeFile(item, kPlaceholderText);
         },
         false},
        {"a link at the placeholder's name", Made::Placeholder, linkAway, false},
        {"an untouched private folder", Made::Folder, [](const fs::path &) {}, true},
        {"a folder replaced by another 0700 folder", Made::Folder,
         [&](const fs::path &item) {
             moveAway(item);
             EXPECT_EQ(::mkdir(item.c_str(), 0700), 0);
         },
         false},
        {"a folder of mode 0755", Made::Folder,
         [](const fs::path &item) { EXPECT_EQ(::chmod(item.c_str(), 0755), 0); }, false},
        {"a folder another user owns", Made::Folder,
         [](const fs::path &item) { EXPECT_EQ(::chown(item.c_str(), kOtherUser, kOtherUser), 0); }, false},
        {"a link at the folder's name", Made::Folder, linkAway, false},
        {"a relative path in the record", Made::FolderByRelativePath, [](const fs::path &) {}, false},
    };
    const fs::path outside = root / "outside.txt";
    writeFile(outside, "the user's");
    const auto folderOf = [&](std::size_t i) { return root / "cases" / std::to_string(i); };
    for (std::size_t i = 0; i < cases.size(); ++i)
        fs::create_directories(folderOf(i));
    std::vector<std::vector<std::string>> before;
    std::vector<std::string> log;
    {
        // A relative path is recorded and looked for from the same working folder.
        const auto relative = std::find_if(
            cases.begin(), cases.end(), [](const Case &c) { return c.made == Made::FolderByRelativePath; });
        const WorkingFolder working(folderOf(static_cast<std::size_t>(relative - cases.begin())));
        ChildRun run([&] {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const fs::path item = folderOf(i) / "item";
                const bool made = cases[i].made == Made::Placeholder ? recordPlaceholder(item)
                                  : cases[i].made == Made::Folder    ? recordFolder(item, outside)
                                                                     : recordFolder("item", outside);
                if (!made)
                    return false;
            }
            return true;
        });
        ASSERT_TRUE(run.Recorded());
        run.End();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            cases[i].change(folderOf(i) / "item");
            before.push_back(contents(folderOf(i)));
        }
        log = leftovers::RemoveLeftovers("");
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path item = folderOf(i) / "item";
        std::vector<std::string> expected = before[i];
        if (c.removed)
            std::erase_if(expected, [](const std::string &e) {
                return e.rfind("item ", 0) == 0 || e.rfind("item/", 0) == 0;
            });
        EXPECT_EQ(contents(folderOf(i)), expected);
        const std::string line =
            (c.made == Made::Placeholder ? kRemovedPlaceholder : kRemovedFolder) + item.string();
        EXPECT_EQ(std::count(log.begin(), log.end(), line), c.removed ? 1 : 0);
    }
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(readFile(outside), "the user's");
    // The ended run's record went with it.
    EXPECT_EQ(leftovers::RemoveLeftovers(""), std::vector<std::string>{});
    EXPECT_EQ(contents(records()), std::vector<std::string>{});
}

// Two runs at once: what one records while it goes on is left alone by
// another start, also when a run that has ended recorded before it; once it
// has ended too, the next start removes it.
TEST_F(LeftoversTest, WhatARunThatGoesOnRecordedIsLeftAlone) {
    const fs::path outside = root / "outside.txt";
    writeFile(outside, "the user's");
    fs::create_directories(root / "work");
    const fs::path endedFolder = root / "work/output-ended", runningFolder = root / "work/output-running";
    const fs::path placeholder = root / "running.mov";

    ChildRun ended([&] { return recordFolder(endedFolder, outside); });
    ASSERT_TRUE(ended.Recorded());
    ChildRun running([&] { return recordFolder(runningFolder, outside) && recordPlaceholder(placeholder); });
    ASSERT_TRUE(running.Recorded());
    ended.End();

    std::vector<std::string> log = leftovers::RemoveLeftovers("");
    EXPECT_EQ(log, std::vector<std::string>{kRemovedFolder + endedFolder.string()});
    EXPECT_FALSE(fs::exists(endedFolder));
    EXPECT_EQ(readFile(runningFolder / "partial.m4a"), "partial");
    EXPECT_EQ(readFile(placeholder), kPlaceholderText);

    running.End();
    log = leftovers::RemoveLeftovers("");
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{kRemovedPlaceholder + placeholder.string(),
                                             kRemovedFolder + runningFolder.string()}));
    EXPECT_FALSE(fs::exists(runningFolder));
    EXPECT_FALSE(fs::exists(placeholder));
    EXPECT_EQ(readFile(outside), "the user's");
}

// Odd items where records lie: a link is never followed, nothing but a
// regular file of the user's own in a folder of the user's own that no one
// else may write to is read as a record, and nothing there makes the start
// wait. Each names a private folder that must stay, and stays itself.
TEST_F(LeftoversTest, OddItemsWhereRecordsLieAreNotRead) {
    const fs::path folder = privateFolder("output-named");
    const std::string line = folderLine(folder) + "\n";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere / "Leftovers.d");
    writeFile(elsewhere / "record", line);
    writeFile(elsewhere / "Leftovers.d/run-1-00000000", line);
    ::chmod((elsewhere / "Leftovers.d/run-1-00000000").c_str(), 0600);
    const auto record = [&](const std::string &name) {
        fs::create_directories(records());
        writeFile(records() / name, line);
        ::chmod((records() / name).c_str(), 0600);
        return records() / name;
    };
    struct Case {
        const char *what;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"a link at a record's name",
         [&] {
             fs::create_directories(records());
             fs::create_symlink(elsewhere / "record", records() / "run-1-00000001");
         }},
        {"a link as the records folder",
         [&] { fs::create_directory_symlink(elsewhere / "Leftovers.d", records()); }},
        {"a link at the earlier versions' record",
         [&] { fs::create_symlink(elsewhere / "record", prefsFolder() / "Leftovers"); }},
        {"a folder at a record's name",
         [&] {
             fs::create_directories(records() / "run-1-00000002");
             writeFile(records() / "run-1-00000002/run-1-00000003", line);
         }},
        {"a FIFO at a record's name",
         [&] {
             fs::create_directories(records());
             EXPECT_EQ(::mkfifo((records() / "run-1-00000004").c_str(), 0600), 0);
         }},
        {"a FIFO at the earlier versions' record",
         [&] { EXPECT_EQ(::mkfifo((prefsFolder() / "Leftovers").c_str(), 0600), 0); }},
        {"a record another user owns",
         [&] { EXPECT_EQ(::chown(record("run-1-00000005").c_str(), kOtherUser, kOtherUser), 0); }},
        {"a record others may write to",
         [&] { EXPECT_EQ(::chmod(record("run-1-00000006").c_str(), 0622), 0); }},
        {"a records folder others may write to",
         [&] {
             record("run-1-00000007");
             EXPECT_EQ(::chmod(records().c_str(), 0777), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(prefsFolder());
        c.make();
        const std::vector<std::string> prefs = contents(prefsFolder()), other = contents(elsewhere);
        EXPECT_EQ(leftovers::RemoveLeftovers(""), std::vector<std::string>{});
        EXPECT_EQ(readFile(folder / "partial.m4a"), "partial");
        EXPECT_EQ(contents(prefsFolder()), prefs);
        EXPECT_EQ(contents(elsewhere), other);
        fs::remove_all(records());
        fs::remove(prefsFolder() / "Leftovers");
    }
}

// A record cut short (its run killed while it wrote) counts with its whole
// lines; a line cut within its numbers or its path names nothing. The one
// record that earlier versions shared between their runs is read once.
TEST_F(LeftoversTest, CutLinesAndTheEarlierSharedRecord) {
    const fs::path whole = privateFolder("output-whole"), alsoWhole = privateFolder("output-also");
    const fs::path cut = privateFolder("output-cut");
    // What a line cut within the path names instead: a folder of the same kind.
    const fs::path cutTo = privateFolder("output-c");
    const fs::path shared = privateFolder("output-shared");
    const std::string cutInPath = folderLine(cut).substr(0, folderLine(cut).size() - 2);
    const std::string cutInNumbers = folderLine(cut).substr(0, 4);
    fs::create_directories(records());
    writeFile(records() / "run-1-00000000", folderLine(whole) + "\n" + cutInPath);
    writeFile(records() / "run-1-00000001", folderLine(alsoWhole) + "\n" + cutInNumbers);
    for (const char *name : {"run-1-00000000", "run-1-00000001"})
        ::chmod((records() / name).c_str(), 0600);
    writeFile(prefsFolder() / "Leftovers", folderLine(shared) + "\n");

    std::vector<std::string> log = leftovers::RemoveLeftovers("");
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log,
              (std::vector<std::string>{kRemovedFolder + alsoWhole.string(), kRemovedFolder + shared.string(),
                                        kRemovedFolder + whole.string()}));
    EXPECT_TRUE(fs::exists(cut));
    EXPECT_TRUE(fs::exists(cutTo));
    EXPECT_EQ(contents(records()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(prefsFolder() / "Leftovers"));
}
