// Every in-process tool honours its step's stop: a stopped run ends with the
// user's cancel, leaves the old output as it was and no file of its own
// behind, while the same run without a stop succeeds. And two QuickTime tools
// run at once through the one plug-in host, as two windows' workers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "QuickTimeToolSupport.h"
#include "RewriterTestSupport.h"
#include "foundation/OrlanLapperLog.h"
#include "tests/support/EditListBytes.h"
#include "tools/RADEVuzavur.h"
#include "tools/VI3ZARUzirezu.h"
#include "tools/ZadaDevedez.h"

namespace {

namespace fs = std::filesystem;
using namespace rwtest;

// One tool under test. The tool is built through a function so that each run gets a fresh object,
// created after the log sink is in place.
struct StopCase {
    const char *name;
    std::function<std::unique_ptr<tools::ToolObject>(const std::string &in, const std::string &out,
                                                     const std::string &folder)>
        make;
};

// These quotes are for the tool's own line splitter, not for a shell; they keep a path with blanks
// in one argument.
std::string quoted(const std::string &word) {
    return "\"" + word + "\"";
}

// Sorted, because a directory iterator gives names in no fixed order and the result is compared
// with a list.
std::vector<std::string> names(const fs::path &folder) {
    std::vector<std::string> found;
    for (const auto &e : fs::directory_iterator(folder))
        found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ToolStopTest, AStoppedToolEndsAsCancelledAndLeavesTheOldOutput) {
    const std::string tool = std::string(VIDMORI_APP_DIR) + "/cores/";
    const std::vector<StopCase> cases = {
        {"export",
         [&](const std::string &in, const std::string &out, const std::string &folder) {
             const std::string ini = folder + "/none.ini";
             writeFile(ini, "[0]\r\nchilds=0\r\n");
             return std::make_unique<tools::CVI3ZARUzirezu>(quoted(tool + "VI3ZARUzirezu") + " " +
                                                            quoted(in) + " " + quoted(out) + " -c " +
                                                            quoted(ini));
         }},
        {"flatten",
         [&](const std::string &in, const std::string &out, const std::string &) {
             return std::make_unique<tools::CVI3ZARUzirezu>(quoted(tool + "VI3ZARUzirezu") + " " +
                                                            quoted(in) + " " + quoted(out) + " -f");
         }},
        {"atom rewriter",
         [&](const std::string &in, const std::string &out, const std::string &) {
             return std::make_unique<CRADEVuzavur>(quoted(tool + "RADEVuzavur") + " " + quoted(in) + " " +
                                                   quoted(out));
         }},
        {"esds patcher",
         [&](const std::string &in, const std::string &out, const std::string &) {
             return std::make_unique<tools::CZadaDevedez>(quoted(tool + "ZADADevedez") + " " + quoted(in) +
                                                          " " + quoted(out) + " -ab 64");
         }},
    };
    qttool::ReelKit(); // the plug-in loads as in the program
    const std::string in = MovieFile(Movie::ThreeGpp);
    for (const StopCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string out = dir / "out.mp4";
        // The run without a stop comes first and proves that the same line does replace the
        // output. Without it, a tool that failed for another reason could pass as stopped.
        for (const bool stop : {false, true}) {
            // Written anew for both runs, since the first one has replaced it.
            writeFile(out, "the old output");
            std::stop_source source;
            // The stop is requested before the tool starts, so the outcome does not depend on
            // timing.
            if (stop)
                source.request_stop();
            auto sink = std::make_shared<OrlanLapper::StringLogSink>();
            const OrlanLapper::TargetCWinGuard target(sink);
            const std::unique_ptr<tools::ToolObject> t = c.make(in, out, dir.path());
            t->SetStop(source.get_token());
            const std::int32_t result = t->Run();
            if (!stop) {
                EXPECT_EQ(result, 0) << sink->Text();
                EXPECT_NE(readFile(out), "the old output");
                continue;
            }
            EXPECT_EQ(result, tools::kStoppedResult) << sink->Text();
            EXPECT_EQ(readFile(out), "the old output");
        }
        std::vector<std::string> left = names(dir.path());
        // Only the export case writes this settings file; for the others the erase finds nothing.
        std::erase(left, "none.ini");
        EXPECT_EQ(left, std::vector<std::string>{"out.mp4"}) << "no temporary file is left";
    }
}

// Movies whose edit lists come from outside (a million segments, segments
// far past the media) end at a stop as any other does, exported or flattened:
// the export never hands them to a reading that ignores the stop.
TEST(ToolStopTest, AStopEndsTheQuickTimeToolOnEditListsFromOutside) {
    const std::string tool = quoted(std::string(VIDMORI_APP_DIR) + "/cores/VI3ZARUzirezu");
    qttool::ReelKit();
    const std::string made = readFile(MovieFile(Movie::ThreeGpp));
    // The entry count given to editsAtom below must match the number of entries appended here. The
    // second value of an entry runs from 0 to 499 and starts over, so neighbouring segments
    // differ.
    vmtest::Bytes million;
    for (int i = 0; i < 1'000'000; ++i)
        million += vmtest::elstEntry(1, i % 500);
    // The second movie has a single segment with the largest 32-bit length: 4294967295 units at
    // 1000 a second are about 4294967 seconds, or 49.7 days.
    const std::pair<const char *, vmtest::Bytes> movies[] = {
        {"a million segments", vmtest::editsAtom(0, 1'000'000, million)},
        {"49.7 days", vmtest::editsAtom(0, 1, vmtest::elstEntry(0xFFFFFFFFu, 0))},
    };
    TempFolder dir;
    const std::string ini = dir / "none.ini", out = dir / "out.3gp";
    writeFile(ini, "[0]\r\nchilds=0\r\n");
    for (const auto &[name, edts] : movies) {
        const std::string in = dir / "in.3gp";
        // Both movies use the same input name, so each replaces the one before; the two modes then
        // run on the same file.
        writeFile(in, vmtest::withEditLists(made, edts));
        for (const char *mode : {"-c", "-f"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            writeFile(out, "the old output");
            std::stop_source source;
            source.request_stop();
            auto sink = std::make_shared<OrlanLapper::StringLogSink>();
            const OrlanLapper::TargetCWinGuard target(sink);
            // Only the export takes a settings file. The mode is compared as a std::string because
            // comparing two char pointers would compare addresses, not text.
            tools::CVI3ZARUzirezu t(tool + " " + quoted(in) + " " + quoted(out) + " " + mode +
                                    (mode == std::string("-c") ? " " + quoted(ini) : ""));
            t.SetStop(source.get_token());
            EXPECT_EQ(t.Run(), tools::kStoppedResult) << sink->Text();
            EXPECT_EQ(readFile(out), "the old output");
        }
    }
}

// Both threads read the same movie and the same settings file but write outputs of their own: the
// thread's name and the round make up the file name, such as a0.3gp and a0.mp4.
TEST(ToolThreadsTest, TwoQuickTimeToolsRunAtOnceThroughThePlugIn) {
    const std::string in = MovieFile(Movie::ThreeGpp);
    TempFolder dir;
    const std::string ini = dir / "none.ini";
    writeFile(ini, "[0]\r\nchilds=0\r\n");
    const std::string tool = quoted(std::string(VIDMORI_APP_DIR) + "/cores/VI3ZARUzirezu");
    // Each thread exports and flattens in turn; the plug-in is loaded by
    // whichever comes first.
    auto work = [&](const std::string &name, std::int32_t *results) {
        // Each thread sets up its own sink and guard, within the thread that runs the tools.
        auto sink = std::make_shared<OrlanLapper::StringLogSink>();
        const OrlanLapper::TargetCWinGuard target(sink);
        for (int round = 0; round < 2; ++round) {
            const std::string out = dir / (name + std::to_string(round));
            // Exports fill the even slots and flattenings the odd ones: round 0 writes 0 and 1,
            // round 1 writes 2 and 3.
            results[2 * round] = tools::CVI3ZARUzirezu(tool + " " + quoted(in) + " " + quoted(out + ".3gp") +
                                                       " -c " + quoted(ini))
                                     .Run();
            results[2 * round + 1] =
                tools::CVI3ZARUzirezu(tool + " " + quoted(in) + " " + quoted(out + ".mp4") + " -f").Run();
        }
    };
    // The slots start at -1, so one that was not written fails the check for 0. Each thread has
    // its own array, which is why no lock is needed.
    std::int32_t a[4] = {-1, -1, -1, -1}, b[4] = {-1, -1, -1, -1};
    std::thread first(work, "a", a), second(work, "b", b);
    // Both threads must be joined before the results are read; the join also makes their writes
    // visible here.
    first.join();
    second.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i], 0) << i;
        EXPECT_EQ(b[i], 0) << i;
    }
    // A result of 0 alone does not show that the file is usable, so one export and one flattened
    // file of each thread are read back through ffmpeg.
    for (const char *name : {"a0.3gp", "a1.mp4", "b0.3gp", "b1.mp4"})
        EXPECT_FALSE(StreamHash(dir / name).empty()) << name;
}

} // namespace
