/*
 * Tests the search that offers ffmpeg programs to the user, on real files in a temporary folder of
 * each test's own. A search is built from options and callbacks and either runs to its end with
 * Run or goes to the background with Start and can be cancelled. ListableFFmpeg judges one path
 * without starting it, while RunsAsFFmpeg also starts the program. Compiled test programs leave a
 * ".ran" file beside themselves when started, which is how the tests tell what ran. The name of
 * the running application affects labels and is set for the whole process, so it is cleared after
 * each test.
 */
#include "settingsui/logic/FFmpegSearch.h"
#include "platform/framework/WellKnownFolders.h"
#include "tests/support/FfmpegRun.h"
#include "tests/support/OtherUser.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Fixture that builds programs of several kinds below root_ and searches only there, so programs
// installed on the machine do not appear among the hits.
class FFmpegSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests running at the same time apart. The removal first
        // clears what an earlier process with the same id may have left.
        root_ = fs::temp_directory_path() / ("vidmori-ffsearch-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // This setting outlives the fixture, so a later test would otherwise get labels for an
        // application folder that is already deleted.
        fw::SpecialFolder::SetExecutableFile(std::nullopt);
        fs::remove_all(root_);
    }

    enum class Kind {
        FFmpeg,   // a copy of the system's ffmpeg
        Script,   // an executable script that answers as an ffmpeg
        OtherELF, // a compiled program that is no ffmpeg
        Plain,    // not executable
        Planted,  // a compiled program that leaves "<path>.ran" when it runs
    };
    // Creates the parent folders as needed and returns the full path. The file must not exist yet,
    // since copy_file fails on an existing target.
    fs::path file(const std::string &rel, Kind kind = Kind::FFmpeg) {
        const fs::path p = root_ / rel;
        fs::create_directories(p.parent_path());
        if (kind == Kind::FFmpeg) {
            EXPECT_TRUE(vmtest::copyOfFFmpeg(p));
        } else if (kind == Kind::OtherELF || kind == Kind::Planted) {
            // A copied file brings its permissions along, so they are set afresh to full rights
            // for the owner and none for others. Tests that need wider rights add them afterwards.
            fs::copy_file(kind == Kind::OtherELF ? "/bin/true" : VM_PLANTED_PROGRAM, p);
            fs::permissions(p, fs::perms::owner_all);
        } else {
            // Script and Plain have the same content and differ only in the execute bit.
            std::ofstream(p) << "#!/bin/sh\necho 'ffmpeg version 9'\n";
            fs::permissions(p, kind == Kind::Script ? fs::perms::owner_all
                                                    : fs::perms::owner_read | fs::perms::owner_write);
        }
        return p;
    }

    FFmpegSearch::Options options(int depth = 8) {
        FFmpegSearch::Options o;
        o.roots = {{root_.string(), depth}};
        return o;
    }

    // Runs a search to its end; the hits in order.
    std::vector<FFmpegHit> search(FFmpegSearch::Options o, FFmpegSearchResult *result = nullptr) {
        std::vector<FFmpegHit> hits;
        // The last callback stays empty because Run returns the result itself. The hits are
        // complete once it has returned.
        FFmpegSearch s(std::move(o), [&](const FFmpegHit &h) { hits.push_back(h); }, {});
        const FFmpegSearchResult r = s.Run();
        if (result)
            *result = r;
        return hits;
    }

    fs::path root_;
};

TEST_F(FFmpegSearchTest, ListsOnlyProgramsWithTheirOwnersLabels) {
    struct Case {
        std::string rel;
        Kind kind;
        std::string label; // empty: not listed
    };
    // The files under src with a wrong name are real ffmpeg programs, so it can only be their
    // names that keep them out. src/ffmpeg has the right name and fails for want of the execute
    // right.
    const Case cases[] = {
        {"src/ffmpeg.c", Kind::FFmpeg, ""},
        {"src/ffmpeg.h", Kind::FFmpeg, ""},
        {"src/ffmpeg.txt", Kind::FFmpeg, ""},
        {"src/ffmpeg.texi", Kind::FFmpeg, ""},
        {"src/ffmpeg-doc.rtf", Kind::FFmpeg, ""},
        {"src/ffmpeg.EXE", Kind::FFmpeg, ""},
        {"src/ffmpeg-src/readme", Kind::FFmpeg, ""}, // a folder named ffmpeg-src is no program
        {"src/ffmpeg", Kind::Plain, ""},             // not executable
        {"text/ffmpeg", Kind::Script, ""},           // runs, but is no compiled program
        {"true/ffmpeg", Kind::OtherELF, "ffmpeg"},   // listed unasked: the search runs nothing
        {"bin/FFmpeg-static", Kind::FFmpeg, "FFmpeg-static"},
        // Copies of a package elsewhere may be anyone's: no package label.
        {"Other/cores/ffmpeg", Kind::FFmpeg, "ffmpeg"},
        {"Copy/cores/ffmpeg", Kind::FFmpeg, "ffmpeg"},
        {"Running/cores/ffmpeg", Kind::FFmpeg, "Vidmoriのffmpeg"},
        {"Apps/Some.app/Contents/MacOS/ffmpegX", Kind::FFmpeg, "SomeのffmpegX"},
    };
    for (const Case &c : cases)
        file(c.rel, c.kind);
    // Both Copy and Running get a Vidmori.app next to their cores folder, but only the one in
    // Running is set as the running application. The label must follow that setting and not the
    // mere presence of a bundle.
    fs::create_directories(root_ / "Copy" / "Vidmori.app");
    fs::create_directories(root_ / "Running" / "Vidmori.app" / "Contents" / "MacOS");
    fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(
        (root_ / "Running" / "Vidmori.app" / "Contents" / "MacOS" / "vidmori").string()));

    std::map<std::string, std::string> listed;
    for (const FFmpegHit &h : search(options()))
        listed[h.path] = h.label;
    // Absent paths are tested with count, because the [] operator would insert them and spoil the
    // total checked at the end: six rows have a label.
    for (const Case &c : cases) {
        const std::string path = (root_ / c.rel).string();
        if (c.label.empty())
            EXPECT_EQ(listed.count(path), 0u) << c.rel;
        else
            EXPECT_EQ(listed[path], c.label) << c.rel;
    }
    EXPECT_EQ(listed.size(), 6u);

    // The running application folder whose bundle is not named Vidmori.
    fs::create_directories(root_ / "Other" / "Player.app" / "Contents" / "MacOS");
    // The same file was plain "ffmpeg" in the search above. Making Other the running application's
    // folder gives it a package label, and with a bundle not called Vidmori that label uses the
    // other name.
    fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(
        (root_ / "Other" / "Player.app" / "Contents" / "MacOS" / "player").string()));
    EXPECT_EQ(FFmpegSearch::GetFFmpegApplication(
                  *fw::FolderItem::FromPath((root_ / "Other/cores/ffmpeg").string())),
              "Clipmoriのffmpeg");
}

// Anyone may put a program where the search looks: the search starts none of
// them. It lists a compiled program that no other user can change; only the
// program the user chooses is started, and never one another user can change.
TEST_F(FFmpegSearchTest, TheSearchRunsNothingItFinds) {
    struct Case {
        std::string rel;
        Kind kind;
        fs::perms added; // on top of the owner's rights
        bool listed;     // by the search, which runs nothing
        bool runs;       // RunsAsFFmpeg, which runs it when listed
    };
    // The first three rows hold the same program and differ only in who may write to it. The
    // script row is owned and executable by the user alone and fails because it is not compiled.
    const Case cases[] = {
        {"mine/ffmpeg", Kind::Planted, fs::perms::none, true, true},
        {"group/ffmpeg", Kind::Planted, fs::perms::group_write, false, false},
        {"others/ffmpeg", Kind::Planted, fs::perms::others_write, false, false},
        {"real-shared/ffmpeg", Kind::FFmpeg, fs::perms::group_write | fs::perms::group_read, false, false},
        {"script/ffmpeg", Kind::Script, fs::perms::none, false, false},
    };
    for (const Case &c : cases) {
        const fs::path p = file(c.rel, c.kind);
        // The rights are added to the existing ones, so the owner can still execute the file and a
        // refusal is due to the extra write right.
        fs::permissions(p, c.added, fs::perm_options::add);
        // Write for a group with other members (not the user's private group).
        if ((c.added & fs::perms::group_write) != fs::perms::none)
            vmtest::GiveToGroup(p, vmtest::kOtherGroup);
    }

    std::map<std::string, std::string> listed;
    for (const FFmpegHit &h : search(options()))
        listed[h.path] = h.label;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rel);
        const fs::path p = root_ / c.rel;
        EXPECT_EQ(listed.count(p.string()), c.listed ? 1u : 0u);
        // The marker is looked for before RunsAsFFmpeg is called on these files. That is why the
        // two loops are separate: in one loop, a program started on purpose could not be told from
        // one started by the search.
        EXPECT_FALSE(fs::exists(p.string() + ".ran")) << "the search started it";
        EXPECT_EQ(FFmpegSearch::ListableFFmpeg(p.string()).has_value(), c.listed);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rel);
        const fs::path p = root_ / c.rel;
        // The program under mine is accepted when asked, so it answers as an ffmpeg does. The
        // refusals of its copies thus come from their rights and not from their answer.
        EXPECT_EQ(FFmpegSearch::RunsAsFFmpeg(p.string()).has_value(), c.runs);
        if (c.kind == Kind::Planted) {
            EXPECT_EQ(fs::exists(p.string() + ".ran"), c.runs)
                << "only a program nobody else can change runs";
        }
    }
}

// A program is judged by the path it resolves to: another user's link or
// folder anywhere on the way refuses it, whatever the link leads to; one that
// passes is listed and started by its resolved path, never by the name given
// (which is what a swapped link would change).
TEST_F(FFmpegSearchTest, AProgramIsJudgedAndRunByItsResolvedPath) {
    const fs::path mine = file("mine/ffmpeg", Kind::Planted);
    // A shared folder, like the system's temporary folder.
    const fs::path shared = root_ / "shared";
    // With the sticky bit everyone may create entries, but an entry can be renamed or removed only
    // by its owner, the folder's owner or a privileged user. This is what lets the user's own
    // program in such a folder pass while entries of others do not.
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directories(shared / "atk");
    vmtest::GiveToOtherUser(shared / "atk");
    // make is a function so that the table can be written first and the files created afterwards,
    // in table order.
    struct Case {
        const char *name;
        std::function<void()> make;
        std::string path;     // below root_
        std::string resolved; // below root_; empty: refused
    };
    const Case cases[] = {
        {"another user's link in a shared folder",
         [&] {
             fs::create_symlink(mine, shared / "ffmpeg");
             vmtest::GiveToOtherUser(shared / "ffmpeg");
         },
         "shared/ffmpeg", ""},
        {"another user's link among the folders on the way",
         [&] {
             fs::create_directory_symlink(mine.parent_path(), shared / "bin");
             vmtest::GiveToOtherUser(shared / "bin");
         },
         "shared/bin/ffmpeg", ""},
        {"the user's own program in another user's folder",
         [&] { file("shared/atk/Clipmori/cores/ffmpeg", Kind::Planted); }, "shared/atk/Clipmori/cores/ffmpeg",
         ""},
        {"another user's program", [&] { vmtest::GiveToOtherUser(file("theirs/ffmpeg", Kind::Planted)); },
         "theirs/ffmpeg", ""},
        {"the user's own link", [&] { fs::create_symlink(mine, root_ / "mine" / "ffmpeg-link"); },
         "mine/ffmpeg-link", "mine/ffmpeg"},
        {"the user's own program in the shared folder", [&] { file("shared/ffmpeg-own", Kind::Planted); },
         "shared/ffmpeg-own", "shared/ffmpeg-own"},
    };
    // Everything is in place before the one search below, so that search meets both the refused
    // entries and the accepted ones.
    for (const Case &c : cases)
        c.make();

    std::map<std::string, std::string> listed;
    for (const FFmpegHit &h : search(options()))
        listed[h.path] = h.label;
    // mine/ffmpeg can be reached by its own name, by the user's link and by two links of another
    // user, yet it makes one row. The label comes from the resolved name, "ffmpeg", and not from
    // ffmpeg-link.
    EXPECT_EQ(listed, (std::map<std::string, std::string>{{mine.string(), "ffmpeg"},
                                                          {(shared / "ffmpeg-own").string(), "ffmpeg-own"}}))
        << "only what passes, once, by its resolved path";

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = root_ / c.path;
        const std::optional<std::string> expected =
            c.resolved.empty() ? std::nullopt : std::optional<std::string>((root_ / c.resolved).string());
        EXPECT_EQ(FFmpegSearch::ListableFFmpeg(p.string()), expected);
        // Several names lead to the same program, so a marker left by an earlier case would be
        // mistaken for a start in this one.
        for (const auto &e : fs::recursive_directory_iterator(root_))
            if (e.path().extension() == ".ran")
                fs::remove(e.path());
        EXPECT_EQ(FFmpegSearch::RunsAsFFmpeg(p.string()), expected);
        if (!expected) {
            // Both places are checked: a program started through a link could leave its marker
            // beside the link or beside the file it leads to.
            EXPECT_FALSE(fs::exists(p.string() + ".ran")) << "a refused name was started";
            EXPECT_FALSE(fs::exists(mine.string() + ".ran")) << "what a refused name leads to was started";
            // There is no resolved path to look at in a refused case, and the lines below read
            // expected.
            continue;
        }
        EXPECT_TRUE(fs::exists(*expected + ".ran")) << "the resolved program was not the one asked";
        // For a program named directly, both paths are the same and the marker has just been
        // required, so the second check applies to links only.
        if (p.string() != *expected) {
            EXPECT_FALSE(fs::exists(p.string() + ".ran")) << "started by the name given";
        }
    }
}

TEST_F(FFmpegSearchTest, LeavesOutThePackagesOwnAndMarksTheStoredChoice) {
    // b is created before a, so the order of the hits below cannot come from the order of
    // creation.
    const fs::path own = file("Clipmori/cores/ffmpeg");
    const fs::path chosen = file("b/ffmpeg");
    file("a/ffmpeg");
    auto o = options();
    o.ownFFmpeg = fw::FolderItem::FromPath(own.string());
    o.storedChoice = chosen.string();
    FFmpegSearchResult r;
    const auto hits = search(o, &r);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].path, (root_ / "a/ffmpeg").string()) << "rows in name order";
    EXPECT_FALSE(hits[0].storedChoice);
    EXPECT_EQ(hits[1].path, chosen.string());
    EXPECT_TRUE(hits[1].storedChoice);
    // The package's program is left out of the rows but still reported as met, so a caller can
    // tell "left out" from "not there".
    EXPECT_TRUE(r.ownFound);

    // As built, the package's own is a link to the system's program: both
    // names are the package's, and the search says it met it.
    fs::remove_all(root_ / "b");
    fs::remove(own);
    // The link and a/ffmpeg now resolve to the same program, so leaving out the package's own also
    // removes the row for a/ffmpeg. No hits remain, although ownFound is set.
    fs::create_symlink(root_ / "a" / "ffmpeg", own);
    EXPECT_TRUE(search(o, &r).empty());
    EXPECT_TRUE(r.ownFound);
    EXPECT_EQ(r.hits, 0u);
    // Without a package program to leave out, the same two names give a single row, since rows are
    // counted by resolved path.
    o.ownFFmpeg.reset();
    EXPECT_EQ(search(o, &r).size(), 1u) << "one program by two names is one row";
    EXPECT_FALSE(r.ownFound);
}

TEST_F(FFmpegSearchTest, TheWalkIsBounded) {
    file("d1/d2/d3/ffmpeg");
    file("shallow/ffmpeg");
    file("proc/ffmpeg");
    file("elsewhere/ffmpeg");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "linked");
    fs::create_symlink(root_ / "shallow" / "ffmpeg", root_ / "shallow" / "ffmpeg-link");

    // The limit of 2 stops short of d3, which lies three folders below the root. The other
    // programs are one folder down and within reach.
    auto o = options(2);
    // Depth 0 reads the folder itself and nothing below it, which is enough to meet shallow/ffmpeg
    // a second time.
    o.roots.push_back({(root_ / "shallow").string(), 0}); // read twice: listed once
    o.limits.excluded = {(root_ / "proc").string()};
    std::vector<std::string> paths;
    for (const FFmpegHit &h : search(o))
        paths.push_back(h.path.substr(root_.string().size() + 1));
    EXPECT_EQ(paths, (std::vector<std::string>{"elsewhere/ffmpeg", "shallow/ffmpeg"}))
        << "too deep, excluded and linked folders are not entered; a linked program is the program it leads "
           "to";

    for (int i = 0; i < 5; ++i)
        file("many/ffmpeg" + std::to_string(i));
    o = options();
    // Five more programs exist than before, so the limit of 3 is certain to be reached. The walk
    // stops with exactly that many hits and says why it ended.
    o.limits.maxHits = 3;
    FFmpegSearchResult r;
    search(o, &r);
    EXPECT_EQ(r.end, fw::NameSearchEnd::HitLimit);
    EXPECT_EQ(r.hits, 3u);

    o = options();
    // A limit of zero has run out as soon as the walk checks the time, so the outcome does not
    // depend on the speed of the machine.
    o.limits.timeLimit = std::chrono::milliseconds(0);
    search(o, &r);
    EXPECT_EQ(r.end, fw::NameSearchEnd::TimeLimit);
}

TEST_F(FFmpegSearchTest, CancelStopsAWalkHeldInAFolder) {
    file("a/ffmpeg");
    file("b/ffmpeg");
    file("c/ffmpeg");
    // Tells the test that the walk has reached folder b. A promise can be set only once, which
    // relies on b being read a single time.
    std::promise<void> entered;
    std::mutex m;
    std::vector<std::string> folders;
    auto o = options();
    // Called by the walk for a folder, on a thread other than the test's: it blocks in b until the
    // stop that the test requests later. The mutex guards folders, which both threads use.
    o.onFolder = [&](const std::string &folder, const std::stop_token &stop) {
        {
            std::lock_guard<std::mutex> lock(m);
            folders.push_back(folder);
        }
        if (folder == (root_ / "b").string()) {
            entered.set_value();
            // Holding the walk here makes the moment of the cancel certain: a has been dealt with
            // and c has not been reached.
            vmtest::WaitUntil([&] { return stop.stop_requested(); });
        }
    };
    std::promise<FFmpegSearchResult> done;
    std::atomic<int> hits{0};
    // Declared after the promises, the mutex and the counters its callbacks use, so it is
    // destroyed before them.
    FFmpegSearch s(
        o, [&](const FFmpegHit &) { ++hits; }, [&](const FFmpegSearchResult &r) { done.set_value(r); });
    s.Start();
    // Cancelling before this point could stop the walk before a/ffmpeg was found, and the hit
    // count would vary.
    entered.get_future().wait();
    s.Cancel();
    auto result = done.get_future();
    // The time limit turns a cancel that does not work into a failure, where a plain get() would
    // wait forever.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get().end, fw::NameSearchEnd::Stopped);
    EXPECT_EQ(hits.load(), 1) << "only a/ffmpeg was found before the stop";
    // The last folder recorded is b, so c was not entered. This depends on folders being read in
    // name order.
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(folders.back(), (root_ / "b").string()) << "no folder is read after the stop";
}

} // namespace
