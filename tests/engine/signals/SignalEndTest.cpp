// The program itself ended by SIGTERM or SIGHUP in each state a user can be
// in: idle, a question up, a conversion, an export in process, a download,
// the tag editor open, the preferences open with their ffmpeg search running.
// Each state is entered a few times per signal, and the signal comes at a
// different moment each round (a delay after the state is reached, chosen
// from the round's number). Every end must be the program's own: ended by
// the signal it got (not by a crash), no sanitizer report, no window left
// for after the QApplication, a stopped job's file saying -128, and no
// child of the program left running.
#include "engine/run/RunTestSupport.h"

#include <csignal>
#include <sys/types.h>

#include "app/SingleInstance.h"
#include "download/CurlCmdLine.h"
#include "platform/framework/ChildProcesses.h"
#include "platform/framework/ui/Application.h"
#include "settings/PreferClass.h"
#include "tests/support/Processes.h"

namespace runtest {
namespace {

const std::string kProgram = std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori";
constexpr int kRounds = 2;

// The processes (other than zombies, whose command line reads empty) whose
// command line mentions text.
std::vector<pid_t> processesMentioning(const std::string &text) {
    std::vector<pid_t> found;
    for (const auto &[pid, cmdline] : vmtest::ProcessFiles("cmdline"))
        if (cmdline.find(text) != std::string::npos)
            found.push_back(pid);
    return found;
}

// Whether a child of pid runs (its parent field in /proc/<child>/stat).
bool hasChild(pid_t pid) {
    for (const auto &[child, stat] : vmtest::ProcessFiles("stat")) {
        // pid (comm) state ppid ...; comm may hold blanks and parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        long parent = 0;
        rest >> state >> parent;
        if (parent == pid && state != 'Z')
            return true;
    }
    return false;
}

// A file below the folder whose name ends with suffix and that holds bytes.
bool holdsFileEndingWith(const fs::path &folder, const std::string &suffix) {
    // A folder may go while it is read: the walk then ends there.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().ends_with(suffix) && it->is_regular_file(ec) &&
            it->file_size(ec) > 0)
            return true;
    return false;
}

enum class State { Idle, Question, Conversion, Export, Download, TagEditor, Preferences };

// What the program started with VIDMORI_OPEN_WINDOW says once the window is up.
std::string openLine(const std::string &window) {
    return "vidmori: " + window + " open";
}

struct Case {
    const char *name;
    State state;
};

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

class SignalEndTest : public RunTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        RunTest::SetUp();
        fs::create_directories(media());
        // A movie opened in the main window waits in its queue.
        PreferClass pref;
        pref.ReadData();
        pref.AutoStart = false;
        ASSERT_TRUE(pref.WriteData());
    }

    // A job file for the program, run headless in a progress-only window.
    fs::path writeJob(const std::string &name, const fs::path &input,
                      const std::vector<std::string> &commands, int outputType = 0) {
        CConvSetting job(input.string(), "");
        job.Command = commands;
        job.OutputType = outputType;
        job.OnlyProgress = true;
        job.AutoStart = "True";
        job.ShowOutFile = "False";
        const fs::path file = root() / (name + ".vjb");
        EXPECT_TRUE(job.WriteData(fw::FolderItem::FromPath(file.string()), false));
        return file;
    }

    // The program started with args, brought into the state (ready() holds),
    // then after delayMs sent sig; it must end by the signal, cleanly.
    using Ready = std::function<bool(pid_t, const std::string &output)>;
    void endBySignal(const std::vector<std::string> &args, const Ready &ready, int delayMs, int sig) {
        fw::Shell vidmori;
        std::string output;
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), args.begin(), args.end());
        // Headless as offscreen, but a question or modal window waits for an
        // answer there (the offscreen platform answers them itself).
        std::optional<vmtest::ScopedEnv> platform;
        platform.emplace("QT_QPA_PLATFORM", "minimal");
        ASSERT_TRUE(vidmori.Execute(argv));
        platform.reset();
        const auto poll = [&] {
            vidmori.Poll();
            output += vidmori.ReadAll();
            return !vidmori.IsRunning();
        };
        ASSERT_TRUE(waitUntil([&] { return poll() || ready(vidmori.Pid(), output); }, 120000)) << output;
        ASSERT_TRUE(vidmori.IsRunning()) << "the program ended before its state was reached\n" << output;
        // The moment of the signal within the state differs from round to
        // round; the loop keeps turning meanwhile (the test's server answers).
        QTest::qWait(delayMs);
        ASSERT_EQ(::kill(vidmori.Pid(), sig), 0);
        ASSERT_TRUE(waitUntil(poll, 120000)) << "the program did not end after the signal\n" << output;
        output += vidmori.ReadAll();
        const fw::ShellStatus status = vidmori.Status();
        EXPECT_EQ(status.kind, fw::ShellStatus::Kind::Signaled) << output;
        EXPECT_EQ(status.code, sig) << output;
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
        EXPECT_EQ(output.find("left at the end"), std::string::npos) << "every window goes first\n" << output;
        EXPECT_TRUE(waitUntil([&] { return processesMentioning(root().string()).empty(); }, 30000))
            << "a child of the program outlived it";
    }

    // The job file's result: a job ended by the signal was stopped.
    static void expectStopped(const fs::path &jobFile) {
        CConvSetting back;
        ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(jobFile.string()), true));
        EXPECT_EQ(back.ErrNum, -128) << back.ErrStr;
    }
};

TEST_P(SignalEndTest, TheProgramEndsCleanlyBySignalInEveryState) {
    const State state = GetParam().state;
    fs::path input = media() / "clip.mov";
    std::optional<LoopbackServer> server;
    if (state == State::Export)
        // Long enough that the export is still running when the signal comes.
        makeMovie(input, 300.0, "160x120");
    else if (state == State::Question || state == State::Conversion || state == State::TagEditor)
        makeMovie(input, 1.0, "64x48");
    if (state == State::Download) {
        fs::create_directories(root() / "served");
        makeMovie(root() / "served" / "slow.mov", 4.0, "320x240");
        server.emplace(root() / "served");
        server->hold = true;
    }
    const fs::path exportIni = root() / "export.ini";
    vmtest::writeFile(exportIni, "[0]\r\nchilds=0\r\n");

    int round = 0;
    for (const int sig : {SIGTERM, SIGHUP}) {
        for (int r = 0; r < kRounds; ++r, ++round) {
            const int delayMs = (round * 137) % 500;
            SCOPED_TRACE(std::string(sig == SIGTERM ? "SIGTERM" : "SIGHUP") + " round " + std::to_string(r) +
                         ", " + std::to_string(delayMs) + " ms into the state");
            const std::string tag = std::to_string(round);
            std::optional<fs::path> jobFile;
            Ready ready;
            std::optional<vmtest::ScopedEnv> window;
            switch (state) {
            case State::Idle:
                ready = [socket = SingleInstance::DefaultSocketPath()](pid_t, const std::string &) {
                    return fs::exists(socket);
                };
                break;
            case State::Question:
                // A player with no device attached: the output is placed, then the question waits.
                jobFile = writeJob("question" + tag, input,
                                   {ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")}, 4);
                ready = [this](pid_t, const std::string &) { return holdsFileEndingWith(media(), ".m4a"); };
                break;
            case State::Conversion:
                jobFile = writeJob("convert" + tag, input, {kLongLine});
                ready = [](pid_t pid, const std::string &) { return hasChild(pid); };
                break;
            case State::Export:
                jobFile = writeJob("export" + tag, input,
                                   {"\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" -c \"" + exportIni.string() +
                                    "\" -t 3gpp \"<%InputFile%>\" \"<%OutputFile%>.3gp\"\""});
                // The tool writes its output into the job's private folder.
                ready = [work = PreferClass().TempFolderPath](pid_t, const std::string &) {
                    return holdsFileEndingWith(work, "");
                };
                break;
            case State::Download: {
                download::CurlLineInput in;
                in.url = server->Url("slow.mov");
                const std::string line = download::MakeCurlCmdLine(in).line;
                input = media() / ("slow" + tag + ".mov");
                std::ofstream(input) << line;
                jobFile = writeJob("download" + tag, input,
                                   {line, ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")});
                // curl runs.
                ready = [](pid_t pid, const std::string &) { return hasChild(pid); };
                break;
            }
            case State::TagEditor:
            case State::Preferences: {
                const std::string name = state == State::TagEditor ? "tageditor" : "preferences";
                window.emplace("VIDMORI_OPEN_WINDOW", name);
                ready = [line = openLine(name)](pid_t, const std::string &output) {
                    return output.find(line) != std::string::npos;
                };
                break;
            }
            }
            std::vector<std::string> args;
            if (jobFile)
                args.push_back(jobFile->string());
            if (state == State::TagEditor)
                args.push_back(input.string());
            endBySignal(args, ready, delayMs, sig);
            if (state == State::Conversion || state == State::Export || state == State::Download)
                expectStopped(*jobFile);
            // The next round starts from the same folder: what this one left goes.
            for (const std::string &name : fileNames(media()))
                if (name != "clip.mov")
                    fs::remove_all(media() / name);
        }
    }
}

// The handler of the termination signal sends SIGTERM to the children at
// once, and the quit runs on a later turn of the event loop. A step whose
// child has ended by that SIGTERM meanwhile is no failure of the job: the
// job waits for the quit, which stops it as a quit (-128). (In this test the
// quit is held back until the child has gone and the window's polls have
// run.)
class SignalDuringAStepTest : public RunTest {};

TEST_F(SignalDuringAStepTest, AChildEndedByTheSignalLeavesItsJobToTheQuit) {
    makeMovie(media() / "a.mov", 1.0, "64x48");
    cWin &w = newWindow();
    const auto job = queue(w, media() / "a.mov", {kLongLine});
    w.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return w.fsh && w.fsh->IsRunning() && hasChild(::getpid()); }));
    const pid_t ffmpeg = w.fsh->Pid();
    bool quitQueued = false;
    fw::HandleTerminationSignals([&] { quitQueued = true; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return quitQueued; }));
    // ffmpeg has ended (a zombie until its Shell reaps it).
    ASSERT_TRUE(waitUntil([&] {
        const std::string stat = readFile("/proc/" + std::to_string(ffmpeg) + "/stat");
        return stat.substr(stat.rfind(')') + 2, 1) == "Z";
    }));
    QTest::qWait(3 * std::max(w.ffmpegTimer->Period(), w.RunState().endWatchMs));
    EXPECT_EQ(finishedCount(), 0u) << w.LogEf->Text();
    EXPECT_EQ(job->ErrNum, 0) << job->ErrStr;
    ASSERT_TRUE(w.tccs) << "the job still runs until the quit";

    fw::SetQuitAction([] {});
    fw::QuitUnattended();
    fw::SetQuitAction({});
    EXPECT_EQ(job->ErrNum, -128) << job->ErrStr;
}

INSTANTIATE_TEST_SUITE_P(States, SignalEndTest,
                         testing::Values(Case{"Idle", State::Idle}, Case{"Question", State::Question},
                                         Case{"Conversion", State::Conversion}, Case{"Export", State::Export},
                                         Case{"Download", State::Download},
                                         Case{"TagEditor", State::TagEditor},
                                         Case{"Preferences", State::Preferences}),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
} // namespace runtest
