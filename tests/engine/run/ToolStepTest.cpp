// The QuickTime tool's steps on the windows' workers: two windows export at
// once through the one plug-in, and 中止, the progress window's stop and Quit
// end an export of a five-minute movie where it stands, with no output left
// and the window ready for the next job. A quit during any container tool's
// step runs nothing more of the job.
#include "RunTestSupport.h"

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "platform/desktop/FakeLauncher.h"
#include "platform/desktop/Launcher.h"
#include "platform/framework/ui/Application.h"
#include "tools/ToolCommandLine.h"

namespace runtest {
namespace {

// An export with the 3GPP exporter's own settings (the INI holds none).
std::string exportLine(const fs::path &ini) {
    return "\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" -c \"" + ini.string() +
           "\" -t 3gpp \"<%InputFile%>\" \"<%OutputFile%>.3gp\"\"";
}

const std::string kExportBegins = "Convert movie to file....";

// The other container tools' lines, run by a stand-in (ToolUntilStopped).
const std::string kRewriterLine =
    "\"\"<%AppPath%>\\cores\\RADEVuzavur\" \"<%InputFile%>\" \"<%OutputFile%>.mp4\"\"";
const std::string kEsdsLine = "\"\"<%AppPath%>\\cores\\ZADADevedez\" \"<%InputFile%>\" -amb 32\"";

// Stands in for a container tool: works until its step is stopped, then
// returns -128 as the real tools do.
class ToolUntilStopped : public tools::ToolObject {
public:
    std::int32_t Run() override {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, Stop(), [] { return false; });
        return -128;
    }
};

class ToolStepTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        ini_ = root() / "none.ini";
        std::ofstream(ini_, std::ios::binary) << "[0]\r\nchilds=0\r\n";
        launcher_ = std::make_shared<desktop::FakeLauncher>();
        desktop::setLauncher(launcher_);
    }
    void TearDown() override {
        desktop::setLauncher(nullptr);
        RunTest::TearDown();
    }

    // A five-minute movie, made once for the test program (its export takes
    // many seconds, so a stop always comes in the middle of it).
    fs::path longMovie(const std::string &name) {
        static const fs::path made = [] {
            const fs::path folder = fs::path(VIDMORI_BINARY_DIR) / "test-media";
            const fs::path file = folder / "five-minutes.mov";
            if (!fs::exists(file)) {
                const fs::path part = folder / ("five-minutes-" + std::to_string(::getpid()) + ".mov");
                fs::create_directories(folder);
                run({"ffmpeg",    "-v",    "error", "-y",
                     "-f",        "lavfi", "-i",    "testsrc=d=300:s=160x120:r=10",
                     "-f",        "lavfi", "-i",    "sine=d=300",
                     "-c:v",      "mpeg4", "-c:a",  "aac",
                     "-shortest", "-f",    "mov",   part.string()});
                fs::rename(part, file);
            }
            return file;
        }();
        const fs::path input = media() / name;
        fs::create_directories(media());
        fs::copy_file(made, input, fs::copy_options::overwrite_existing);
        return input;
    }

    // A window, the main window or a progress-only one, with a job of the long
    // movie (by default its export), started; prepare sees the window and the
    // job before it starts.
    cWin &startJob(bool progressOnly, std::shared_ptr<CConvSetting> &job,
                   const std::function<void(cWin &, CConvSetting &)> &prepare = {},
                   const std::string &line = {}) {
        const fs::path input = longMovie("long.mov");
        const std::vector<std::string> lines = {line.empty() ? exportLine(ini_) : line};
        cWin *w = nullptr;
        if (progressOnly) {
            w = &progressOnlyWindow(input, lines, &job); // starts by itself
        } else {
            w = &newWindow();
            job = queue(*w, input, lines);
        }
        if (prepare)
            prepare(*w, *job);
        if (!progressOnly)
            w->DoStartAction();
        return *w;
    }

    // The window's export has begun (its line reached the log).
    static bool exporting(cWin &w) {
        return w.RunState().toolRunning && w.LogEf->Text().find(kExportBegins) != std::string::npos;
    }

    // No movie output anywhere: beside the inputs, in the Trash, in the work folders.
    void expectNoOutput() {
        for (const fs::path &folder : {media(), trash()}) {
            std::error_code ec;
            for (const auto &e : fs::recursive_directory_iterator(folder, ec))
                EXPECT_NE(e.path().extension(), ".3gp") << e.path();
        }
    }

    fs::path ini_;
    // Records the applications a finished job's result is sent to.
    std::shared_ptr<desktop::FakeLauncher> launcher_;
};

TEST_F(ToolStepTest, TwoWindowsExportAtOnceThroughTheOnePlugIn) {
    const fs::path a = longMovie("a.mov");
    const fs::path b = longMovie("b.mov");
    cWin &main = newWindow();
    auto jobA = queue(main, a, {exportLine(ini_)});
    main.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return exporting(main); })) << main.LogEf->Text();
    std::shared_ptr<CConvSetting> jobB;
    cWin &progress = progressOnlyWindow(b, {exportLine(ini_)}, &jobB);
    ASSERT_TRUE(waitUntil([&] { return exporting(progress); })) << progress.LogEf->Text();
    EXPECT_TRUE(main.RunState().toolRunning) << "both exports run at the same time";

    ASSERT_TRUE(waitUntil([&] { return idle(main) && progress.Closed(); }, 600000));
    for (const auto &job : {jobA, jobB}) {
        EXPECT_EQ(job->ErrNum, 0) << job->InputFile;
        const Probe p = probe(job->OutputRealFile);
        EXPECT_NE(p.format.find("3gp"), std::string::npos) << job->OutputRealFile;
        EXPECT_EQ(p.video.size(), 1u);
        EXPECT_EQ(p.audio.size(), 1u);
    }
}

TEST_F(ToolStepTest, AStopEndsTheExportWhereItStandsAndTheNextJobRuns) {
    struct Case {
        const char *what;
        bool progressOnly;
        std::int32_t errNum;
    };
    for (const Case &c : {Case{"中止", false, -128}, Case{"the progress window's stop", true, -60}}) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<CConvSetting> job;
        cWin *w = &startJob(c.progressOnly, job);
        ASSERT_TRUE(waitUntil([&] { return exporting(*w); })) << w->LogEf->Text();
        if (c.progressOnly)
            DownProgressWindow::Existing()->dStp_MouseDown(0, 5, 5);
        else
            w->StopPB[1]->Push();
        ASSERT_TRUE(waitUntil([&] { return !w->tccs && !w->RunState().toolRunning; })) << w->LogEf->Text();
        const std::string log = w->LogEf->Text();
        EXPECT_EQ(job->ErrNum, c.errNum) << log;
        EXPECT_NE(log.find("A>Export: cancelled"), std::string::npos) << "the export ended early\n" << log;
        expectNoOutput();

        if (!c.progressOnly) {
            // The window takes the next job as ever: a file added with 自動
            // ticked starts by itself.
            const fs::path shortInput = media() / "short.mov";
            makeMovie(shortInput, 1.0);
            w->AutoCB->SetValue(true);
            auto next = add(*w, shortInput, {exportLine(ini_)});
            ASSERT_TRUE(next);
            ASSERT_TRUE(waitUntil([&] { return idle(*w); })) << w->LogEf->Text();
            EXPECT_TRUE(w->mFile.empty()) << "the added file waits for a start that never comes";
            EXPECT_EQ(next->ErrNum, 0) << finishedOf(next).log;
            EXPECT_TRUE(fs::exists(next->OutputRealFile));
            fs::remove(next->OutputRealFile);
        } else {
            ASSERT_TRUE(waitUntil([&] { return w->Closed(); }));
        }
    }
}

// A quit during a container tool's step ends the tool and writes the quit's
// result into the job file; the tool's result, which comes back after that,
// runs nothing more of the job: no finish, so the application that asked for
// the job is not started and the job file keeps what the quit wrote. The
// same for Quit answered 終了, a termination signal and a progress-only
// window's quit, and for every container tool (the rewriter and the esds
// patcher through a stand-in that works until stopped).
TEST_F(ToolStepTest, QuittingDuringAnExportEndsItAndWritesTheQuitResult) {
    struct Case {
        const char *what;
        bool progressOnly;
        bool unattended;
        std::string standInLine; // empty: the QuickTime tool's export
    };
    const std::vector<Case> cases = {
        {"Quit, answered 終了", false, false, ""},
        {"a termination signal", false, true, ""},
        {"a progress-only window's quit", true, false, ""},
        {"the rewriter, Quit", false, false, kRewriterLine},
        {"the esds patcher, a progress-only window", true, false, kEsdsLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool standIn = !c.standInLine.empty();
        launcher_->requests.clear();
        const fs::path jobFile = root() / "long.vjb";
        std::shared_ptr<CConvSetting> job;
        const auto prepare = [&](cWin &window, CConvSetting &j) {
            if (standIn)
                window.RunState().toolFactory = [](engine::CommandRunner, const std::vector<std::string> &) {
                    return std::make_unique<ToolUntilStopped>();
                };
            j.LaunchApp = "/usr/bin/true"; // a program that may receive a result
            EXPECT_TRUE(j.WriteData(fw::FolderItem::FromPath(jobFile.string()), false));
        };
        cWin *w = &startJob(c.progressOnly, job, prepare, c.standInLine);
        ASSERT_TRUE(waitUntil([&] { return standIn ? w->RunState().toolRunning : exporting(*w); }))
            << w->LogEf->Text();

        int quits = 0;
        fw::SetQuitAction([&] { ++quits; });
        if (c.unattended) {
            fw::QuitUnattended();
        } else {
            if (!c.progressOnly)
                fw::DialogScript::Push(fw::DialogAnswer::Press("終了"));
            EXPECT_TRUE(fw::Quit());
        }
        fw::SetQuitAction({});
        EXPECT_EQ(quits, 1);
        // The tool's result comes back on a later turn of the event loop; the
        // job's one line ends with it.
        ASSERT_TRUE(waitUntil([&] { return !w->RunState().toolRunning; })) << w->LogEf->Text();
        const std::string log = w->LogEf->Text();
        if (!standIn) {
            EXPECT_NE(log.find("A>Export: cancelled"), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("の変換作業終了..."), std::string::npos) << "the job's finish ran\n" << log;
        EXPECT_TRUE(launcher_->requests.empty()) << "LaunchApp was started during the quit";
        EXPECT_FALSE(w->tccs) << "the job has left the window";
        EXPECT_FALSE(w->Converting());
        EXPECT_EQ(job->mCVSucceed, 0);
        CConvSetting back;
        ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(jobFile.string()), true));
        EXPECT_EQ(back.ErrNum, -128);
        EXPECT_EQ(back.ErrStr, "アプリケーション終了による変換中止");
        EXPECT_EQ(back.mCVSucceed, 0) << "the job file was rewritten as a finished job's result";
        expectNoOutput();
    }
}

} // namespace
} // namespace runtest
