/*
 * Starts real child processes and checks their output, how they ended and what they leave behind.
 * Most tests call Execute and then poll: Poll drives the shell, ReadAll takes the output that is
 * new since the last call, and a completion handler counts the ends. Shell::Run and the
 * synchronous mode do the same in one call. The tests for stopping use children that ignore
 * SIGTERM and have a child of their own, and look in /proc for survivors, so they need Linux; one
 * case also needs ffmpeg.
 */
#include "platform/framework/Shell.h"
#include "platform/framework/ChildProcesses.h"
#include "platform/framework/Exceptions.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using fw::Shell;
using fw::ShellStatus;

namespace {

// Polls a shell to its completion event; returns everything it printed.
std::string runToCompletion(Shell &sh, int &completions) {
    // Output is collected in each round because ReadAll hands a piece over only once. The caller's
    // handler has to raise completions, or the wait runs to its limit. The count is tested after
    // the read, so output that arrives together with the end is not lost.
    std::string out;
    EXPECT_TRUE(vmtest::WaitUntil([&] {
        sh.Poll();
        out += sh.ReadAll();
        return completions > 0;
    }));
    return out;
}

// A process is gone when /proc no longer lists it or lists it as a zombie
// (in a container nobody may reap the orphan).
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself contain spaces or a ")", so the last
    // ")" is the one to trust. In "12 (a) b) Z 1" the state letter Z is two characters after it.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

} // namespace

TEST(Shell, ArgumentsReachTheChildUnchanged) {
    // Each of these would change or vanish if a command shell read it: split at blanks, expanded,
    // run as a command, or dropped because it is empty.
    const std::vector<std::string> args = {
        "plain", "two words",       "\"double\"", "'single'",   "$HOME", "`id`",        "$(id)",
        "a\nb",  "日本語 ファイル", "",           "; rm -rf /", "*",     "back\\slash", "-n",
    };
    for (const auto &arg : args) {
        // The brackets mark both ends, so an empty argument shows as "[]" and a lost newline or
        // blank would be noticed.
        const auto r = Shell::Run({"printf", "[%s]", arg}, 30000);
        EXPECT_EQ(r.output, "[" + arg + "]") << arg;
        EXPECT_TRUE(r.status.Ok()) << arg;
    }
}

TEST(Shell, ProgramWithAwkwardNameRunsThatFileOnly) {
    vmtest::TempFolder dir{"vm-shell"};
    const std::string name = "a\"b$c`d e\nf日本語.sh";
    const fs::path script = fs::path(dir.path()) / name;
    {
        // The inner block closes the file before it is run: Linux refuses to execute a file that
        // is still open for writing.
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf 'ran:%s' \"$1\"\n: > \"${0%/*}/marker\"\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    const std::string arg = "x\"$y`z` w\n日本";

    Shell sh;
    int completions = 0;
    sh.SetCompletedHandler([&] { ++completions; });
    ASSERT_TRUE(sh.Execute(script.string(), {arg}));
    EXPECT_EQ(runToCompletion(sh, completions), "ran:" + arg);
    EXPECT_EQ(sh.Status().kind, ShellStatus::Kind::Exited);

    std::set<std::string> entries;
    for (const auto &e : fs::directory_iterator(dir.path()))
        entries.insert(e.path().filename().string());
    // Nothing but the script and its marker. A name cut at the blank, the quote or the newline
    // would have started something else or nothing.
    EXPECT_EQ(entries, (std::set<std::string>{name, "marker"}));
}

TEST(Shell, MergedOutputKeepsOrderAndExitStatus) {
    Shell sh;
    int completions = 0;
    sh.SetCompletedHandler([&] { ++completions; });
    // The lines alternate between the two output streams. They can only come back in the order 1 2
    // 3 4 if both streams share one pipe.
    ASSERT_TRUE(sh.Execute({"sh", "-c", "echo 1; echo 2 >&2; echo 3; echo 4 >&2; exit 3"}));
    EXPECT_EQ(runToCompletion(sh, completions), "1\n2\n3\n4\n");
    const auto st = sh.Status();
    EXPECT_EQ(st.kind, ShellStatus::Kind::Exited);
    EXPECT_EQ(st.code, 3);
    EXPECT_FALSE(sh.IsRunning());
    // One more Poll after the end must not raise the event a second time.
    sh.Poll();
    EXPECT_EQ(completions, 1) << "the completion event runs once per start";
    EXPECT_EQ(sh.Result(), "");
}

TEST(Shell, ProgramThatCannotStartIsToldApart) {
    vmtest::TempFolder dir{"vm-shell"};
    // A missing path, a name not found in PATH, a folder, which exists but cannot be run, and an
    // empty command.
    const std::vector<std::vector<std::string>> cases = {
        {"/nonexistent/vidmori-prog"},
        {"vidmori-no-such-program-in-path"},
        {dir.path()},
        {},
    };
    for (const auto &argv : cases) {
        const std::string label = argv.empty() ? "(empty)" : argv.front();
        Shell sh;
        int completions = 0;
        sh.SetCompletedHandler([&] { ++completions; });
        EXPECT_FALSE(sh.Execute(argv)) << label;
        EXPECT_FALSE(sh.IsRunning()) << label;
        EXPECT_EQ(sh.Status().kind, ShellStatus::Kind::CouldNotStart) << label;
        EXPECT_FALSE(sh.Status().message.empty()) << label;
        // No child ever existed, yet the completion event must have arrived by this Poll at the
        // latest. Otherwise code that waits for it would wait forever.
        sh.Poll();
        EXPECT_EQ(completions, 1) << label << ": a poller must see the step end";
        EXPECT_EQ(Shell::Run(argv).status.kind, ShellStatus::Kind::CouldNotStart) << label;
    }
}

TEST(Shell, WriteReachesStandardInput) {
    struct Case {
        std::vector<std::string> argv;
        std::string expectInOutput;
    };
    const std::vector<Case> cases = {
        {{"sh", "-c", "read x; echo \"got $x\""}, "got q\n"},
        // ffmpeg's own quit key on an endless source
        {{"ffmpeg", "-hide_banner", "-f", "lavfi", "-i", "testsrc", "-f", "null", "-"}, "frame="},
    };
    for (const auto &c : cases) {
        Shell sh;
        int completions = 0;
        sh.SetCompletedHandler([&] { ++completions; });
        ASSERT_TRUE(sh.Execute(c.argv)) << c.argv[0];
        std::string out;
        // ffmpeg gets its key only after it has printed progress, when it is surely running. The
        // condition is true at once for sh, whose read simply waits for the line.
        ASSERT_TRUE(vmtest::WaitUntil([&] {
            sh.Poll();
            out += sh.ReadAll();
            return c.argv[0] != "ffmpeg" || out.find("frame=") != std::string::npos;
        })) << out;
        EXPECT_TRUE(sh.IsRunning());
        EXPECT_TRUE(sh.Write("q\n"));
        // Appended to what the first wait already took; those bytes do not come a second time.
        out += runToCompletion(sh, completions);
        EXPECT_NE(out.find(c.expectInOutput), std::string::npos) << out;
        EXPECT_TRUE(sh.Status().Ok()) << c.argv[0] << " exit " << sh.Status().code;
        EXPECT_FALSE(sh.Write("q\n")) << "no input after the end";
    }
}

TEST(Shell, WriteToClosedInputFailsWithoutSigpipe) {
    // The event-loop thread and a worker thread alike: SIGPIPE would end the program.
    auto scenario = [] {
        Shell sh;
        // The script closes its own input before it prints "ready", so after that word nobody
        // reads the pipe. The sleep keeps the child alive, so the write fails because of the
        // closed input and not because the child has ended.
        ASSERT_TRUE(sh.Execute({"sh", "-c", "exec 0<&-; echo ready; sleep 30"}));
        std::string out;
        ASSERT_TRUE(vmtest::WaitUntil([&] {
            sh.Poll();
            out += sh.ReadAll();
            return out.find("ready") != std::string::npos;
        }));
        // With no reader left, the write has to come back with false. The child is not affected,
        // as the next line checks.
        EXPECT_FALSE(sh.Write(std::string(200000, 'x')));
        EXPECT_TRUE(sh.IsRunning());
        sh.Close();
        EXPECT_EQ(sh.Status().kind, ShellStatus::Kind::StoppedByUs);
    };
    scenario();
    std::thread worker(scenario);
    worker.join();
}

TEST(Shell, WriteBeforeAnyStartThrows) {
    Shell sh;
    EXPECT_THROW(sh.Write("q\n"), fw::ShellNotRunningException);
    EXPECT_FALSE(sh.IsRunning());
    // A shell that never started has a state of its own, distinct from one whose start failed.
    EXPECT_EQ(sh.Status().kind, ShellStatus::Kind::NotStarted);
}

// A child that ignores SIGTERM, with a grandchild that inherits that.
static const char *kStubbornFamily = "trap '' TERM; sleep 300 & echo $!; wait; wait";

// Returns the grandchild's process id, which the script prints with "echo $!". The script sets its
// trap before it prints, so once the newline is here the number is complete and SIGTERM is already
// ignored. A caller may then send signals at once.
static pid_t startStubbornFamily(Shell &sh) {
    EXPECT_TRUE(sh.Execute({"sh", "-c", kStubbornFamily}));
    std::string out;
    EXPECT_TRUE(vmtest::WaitUntil([&] {
        sh.Poll();
        out += sh.ReadAll();
        return out.find('\n') != std::string::npos;
    }));
    return static_cast<pid_t>(std::atol(out.c_str()));
}

TEST(Shell, KillEndsTheWholeProcessGroup) {
    Shell sh;
    const pid_t grandchild = startStubbornFamily(sh);
    ASSERT_GT(grandchild, 0);
    sh.Terminate();
    // A fixed wait: the check is that nothing happens (the child ignores SIGTERM).
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sh.IsRunning()) << "SIGTERM is ignored by this child";
    EXPECT_FALSE(processGone(grandchild));
    sh.Kill();
    // The condition does not call Poll, so IsRunning has to notice the end by itself.
    EXPECT_TRUE(vmtest::WaitUntil([&] { return !sh.IsRunning(); }));
    const auto st = sh.Status();
    EXPECT_EQ(st.kind, ShellStatus::Kind::StoppedByUs);
    // For a child ended by a signal, code holds the signal's number instead of an exit status.
    EXPECT_TRUE(st.signaled);
    EXPECT_EQ(st.code, SIGKILL);
    // The grandchild is not a child of this process and cannot be waited for, so its end is looked
    // up in /proc. It may come slightly later than the child's.
    EXPECT_TRUE(vmtest::WaitUntil([&] { return processGone(grandchild); }));
}

TEST(Shell, CloseAndDestructorLeaveNoChildOrZombie) {
    enum class End { Close, Destroy };
    struct Case {
        const char *name;
        const char *script;
        End end;
    };
    const std::vector<Case> cases = {
        {"close a stubborn family", kStubbornFamily, End::Close},
        {"destroy with a stubborn family", kStubbornFamily, End::Destroy},
        {"close a polite child", "sleep 300 & echo $!; wait", End::Close},
    };
    for (const auto &c : cases) {
        auto sh = std::make_unique<Shell>();
        // A short grace period lets the stubborn rows reach SIGKILL soon; they ignore the SIGTERM
        // that comes first.
        sh->SetGracePeriod(100);
        ASSERT_TRUE(sh->Execute({"sh", "-c", c.script})) << c.name;
        std::string out;
        ASSERT_TRUE(vmtest::WaitUntil([&] {
            sh->Poll();
            out += sh->ReadAll();
            return out.find('\n') != std::string::npos;
        })) << c.name;
        // Taken while the shell still exists: in the second row the object is gone before the
        // number is used.
        const pid_t child = sh->Pid();
        const pid_t grandchild = static_cast<pid_t>(std::atol(out.c_str()));
        if (c.end == End::Close) {
            sh->Close();
            EXPECT_FALSE(sh->IsRunning()) << c.name;
            EXPECT_EQ(sh->Status().kind, ShellStatus::Kind::StoppedByUs) << c.name;
        } else {
            sh.reset();
        }
        errno = 0;
        // waitpid gives -1 with ECHILD only when no such child is left. A running child would give
        // 0 and a zombie its process id. errno is cleared first so that an old value cannot pass
        // for this one.
        EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), -1) << c.name << ": already reaped";
        EXPECT_EQ(errno, ECHILD) << c.name;
        EXPECT_TRUE(vmtest::WaitUntil([&] { return processGone(grandchild); })) << c.name;
    }
}

TEST(Shell, ChildGetsOnlyStandardStreamsOwnGroupAndDefaultSignals) {
    // A descriptor without close-on-exec and ignored signals in the parent
    // must not reach the child.
    vmtest::TempFolder dir{"vm-shell"};
    const fs::path leakedFile = fs::path(dir.path()) / "leak-probe";
    // Opened without O_CLOEXEC, so by default it would stay open in a started program.
    const int leaked = ::open(leakedFile.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaked, 0);
    struct sigaction ignore {
    }, oldPipe{}, oldInt{};
    // Ignored signals stay ignored across exec, unlike handlers, so the child would inherit this
    // unless they are reset for it.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGINT, &ignore, &oldInt);

    Shell sh(Shell::ModeSynchronous);
    // The child prints three lines: the number of its open descriptors that are neither pipes nor
    // entries of /proc, its process group (field 5 of stat), and its mask of ignored signals in
    // hex.
    sh.Execute({"sh", "-c",
                "for f in /proc/$$/fd/*; do readlink \"$f\"; done | grep -c -v -e '^pipe:' -e '^/proc/';"
                "cut -d' ' -f5 /proc/$$/stat; sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status"});
    const std::string out = sh.ReadAll();
    const pid_t pid = sh.Pid();

    // The old handling is put back before the first check, so a failure below cannot leave the
    // test program ignoring these signals.
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    ::close(leaked);

    std::istringstream lines(out);
    std::string others, group, ignored;
    std::getline(lines, others);
    std::getline(lines, group);
    std::getline(lines, ignored);
    EXPECT_EQ(others, "0") << "only the two pipes (and the listing itself) are open:\n" << out;
    // A group number equal to the child's process id means that it leads its own group, so a
    // signal to that group does not reach the test program.
    EXPECT_EQ(group, std::to_string(pid)) << out;
    // glibc's posix_spawn leaves its two internal signals (32, 33) ignored;
    // every signal a program can name must be at its default.
    const unsigned long long mask = std::stoull(ignored, nullptr, 16);
    // Signal n is bit n - 1 of the mask, so 32 and 33 are bits 31 and 32: 0x80000000 + 0x100000000
    // = 0x180000000.
    EXPECT_EQ(mask & ~0x180000000ull, 0u) << out;
}

TEST(Shell, RunHonoursOptionsTimeLimitAndClosedInput) {
    vmtest::TempFolder dir{"vm-shell"};
    const auto opts = Shell::Run({"sh", "-c", "pwd; printf '%s' \"$VM_SHELL_TEST\""}, 30000, dir.path(),
                                 {{"VM_SHELL_TEST", "a b 日本"}});
    // The expected folder is resolved first, because the temporary folder may lie behind a link
    // and pwd in the new shell prints the real path.
    EXPECT_EQ(opts.output, fs::canonical(dir.path()).string() + "\na b 日本");

    // With its input at the end, read returns at once and leaves x empty. With an open input the
    // child would wait until the time limit.
    const auto reader = Shell::Run({"sh", "-c", "read x; echo \"done:$x\""}, 30000);
    EXPECT_EQ(reader.output, "done:\n") << "a synchronous child sees its input closed";
    EXPECT_FALSE(reader.timedOut);

    const auto slow = Shell::Run({"sh", "-c", "echo started; sleep 300"}, 200);
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.status.kind, ShellStatus::Kind::StoppedByUs);
    // What the child printed before the limit is kept even though it was stopped.
    EXPECT_EQ(slow.output, "started\n");
}

// The death signal: a child ends with the thread that started it, however
// that thread ends, so no child outlives the program.
TEST(Shell, AChildEndsWithTheThreadThatStartedIt) {
    Shell sh;
    // The starting thread ends right after Execute, while the sleep would go on for 300 seconds.
    // Code that starts a child from a short-lived thread loses that child in the same way.
    std::thread starter([&sh] { EXPECT_TRUE(sh.Execute({"sleep", "300"})); });
    starter.join();
    ASSERT_TRUE(vmtest::WaitUntil([&] { return !sh.IsRunning(); }));
    const auto st = sh.Status();
    // Signaled, not StoppedByUs: nobody asked this shell to stop its child, so the end counts as
    // coming from outside.
    EXPECT_EQ(st.kind, ShellStatus::Kind::Signaled);
    EXPECT_EQ(st.code, SIGKILL);
}

// The program's end: every running child and its group end, a child that
// ignores SIGTERM by SIGKILL after the grace period.
TEST(Shell, EndChildProcessesEndsEveryRunningChildAndItsGroup) {
    Shell polite, stubborn, done;
    // This child has ended before the others are stopped. Its status must survive untouched, which
    // the last line of the test checks.
    ASSERT_TRUE(done.Execute({"true"}));
    ASSERT_TRUE(vmtest::WaitUntil([&] { return !done.IsRunning(); }));
    ASSERT_TRUE(polite.Execute({"sleep", "300"}));
    const pid_t grandchild = startStubbornFamily(stubborn);
    ASSERT_GT(grandchild, 0);

    fw::EndChildProcesses(200);
    ASSERT_TRUE(vmtest::WaitUntil([&] { return !polite.IsRunning() && !stubborn.IsRunning(); }));
    // The code tells how each one ended: a plain sleep goes at the first SIGTERM, the stubborn one
    // only by the SIGKILL that follows the grace period.
    EXPECT_EQ(polite.Status().code, SIGTERM);
    EXPECT_EQ(stubborn.Status().code, SIGKILL);
    EXPECT_TRUE(vmtest::WaitUntil([&] { return processGone(grandchild); }));
    EXPECT_TRUE(done.Status().Ok());
}
