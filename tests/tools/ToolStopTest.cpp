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
#include "tools/RADEVuzavur.h"
#include "tools/VI3ZARUzirezu.h"
#include "tools/ZadaDevedez.h"

namespace {

namespace fs = std::filesystem;
using namespace rwtest;

struct StopCase {
    const char *name;
    std::function<std::unique_ptr<tools::ToolObject>(const std::string &in, const std::string &out,
                                                     const std::string &folder)>
        make;
};

std::string quoted(const std::string &word) {
    return "\"" + word + "\"";
}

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
        for (const bool stop : {false, true}) {
            writeFile(out, "the old output");
            std::stop_source source;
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
        std::erase(left, "none.ini");
        EXPECT_EQ(left, std::vector<std::string>{"out.mp4"}) << "no temporary file is left";
    }
}

TEST(ToolThreadsTest, TwoQuickTimeToolsRunAtOnceThroughThePlugIn) {
    const std::string in = MovieFile(Movie::ThreeGpp);
    TempFolder dir;
    const std::string ini = dir / "none.ini";
    writeFile(ini, "[0]\r\nchilds=0\r\n");
    const std::string tool = quoted(std::string(VIDMORI_APP_DIR) + "/cores/VI3ZARUzirezu");
    // Each thread exports and flattens in turn; the plug-in is loaded by
    // whichever comes first.
    auto work = [&](const std::string &name, std::int32_t *results) {
        auto sink = std::make_shared<OrlanLapper::StringLogSink>();
        const OrlanLapper::TargetCWinGuard target(sink);
        for (int round = 0; round < 2; ++round) {
            const std::string out = dir / (name + std::to_string(round));
            results[2 * round] = tools::CVI3ZARUzirezu(tool + " " + quoted(in) + " " + quoted(out + ".3gp") +
                                                       " -c " + quoted(ini))
                                     .Run();
            results[2 * round + 1] =
                tools::CVI3ZARUzirezu(tool + " " + quoted(in) + " " + quoted(out + ".mp4") + " -f").Run();
        }
    };
    std::int32_t a[4] = {-1, -1, -1, -1}, b[4] = {-1, -1, -1, -1};
    std::thread first(work, "a", a), second(work, "b", b);
    first.join();
    second.join();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i], 0) << i;
        EXPECT_EQ(b[i], 0) << i;
    }
    for (const char *name : {"a0.3gp", "a1.mp4", "b0.3gp", "b1.mp4"})
        EXPECT_FALSE(StreamHash(dir / name).empty()) << name;
}

} // namespace
