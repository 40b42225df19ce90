#pragma once
// A child process started from an explicit argument vector, never through a
// shell. The child inherits only the three standard streams, runs in its own
// process group, and writes its standard output and standard error into one
// pipe, so the parent reads them in the order the child wrote them.
//
// Asynchronous use (Mode 1), as a timer-driven poller does it:
//     Execute(argv); ... every tick: Poll(); text = ReadAll(); ...
//     Completed() runs inside the Poll that first sees the child gone.
// Synchronous use: Mode 0 makes Execute wait for the end (Result() then holds
// the output), or call Shell::Run for a one-off call with a time limit.
//
// A Shell is used from one thread at a time; any thread will do (no Qt event
// loop is needed). The destructor never leaves a running child or a zombie.
//
// No child outlives the program (see ChildProcesses.h): every running child
// is listed for the program's end and its termination signals, and the
// kernel sends it SIGKILL when the thread that started it ends. So a thread
// that starts a child must outlive it: start children from the event-loop
// thread, or wait for them (Mode 0, Shell::Run) on the thread that started
// them.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "platform/framework/FileDescriptor.h"

namespace fw {

// How a child process stands or ended.
struct ShellStatus {
    enum class Kind {
        NotStarted,    // Execute was never called
        Running,       // started and not yet seen ending
        CouldNotStart, // the program could not be started (code = errno)
        Exited,        // exited by itself (code = exit status)
        Signaled,      // ended by a signal that we did not send (code = signal number)
        StoppedByUs,   // ended after Terminate, Kill, Close or a time limit
                       // (code = exit status or signal number, see signaled)
    };
    Kind kind = Kind::NotStarted;
    int code = 0;
    bool signaled = false; // code is a signal number rather than an exit status
    std::string message;   // for CouldNotStart: why, in words

    bool Ok() const { return kind == Kind::Exited && code == 0; }
};

// The answer of Shell::Run.
struct ShellRunResult {
    std::string output; // standard output and standard error, merged
    ShellStatus status;
    bool timedOut = false; // the time limit ran out and the child was killed
};

class Shell {
public:
    // Mode 0 runs Execute to completion; 1 (and 2) return at once.
    static constexpr int ModeSynchronous = 0;
    static constexpr int ModeAsynchronous = 1;
    static constexpr int ModeInteractive = 2;

    Shell();
    explicit Shell(int mode);
    virtual ~Shell();
    Shell(const Shell &) = delete;
    Shell &operator=(const Shell &) = delete;

    int Mode() const { return mode_; }
    void SetMode(int mode);
    // Time limit for Mode 0 in milliseconds; negative waits without limit.
    int TimeOut() const { return timeOutMs_; }
    void SetTimeOut(int ms) { timeOutMs_ = ms; }
    // How long Close waits after SIGTERM before it sends SIGKILL.
    int GracePeriod() const { return graceMs_; }
    void SetGracePeriod(int ms) { graceMs_ = ms < 0 ? 0 : ms; }

    // Settings for the next Execute. An empty working directory keeps ours.
    // Environment additions override or extend the inherited environment.
    void SetWorkingDirectory(const std::string &dir) { workDir_ = dir; }
    const std::string &WorkingDirectory() const { return workDir_; }
    void SetEnvironmentVariable(const std::string &name, const std::string &value) { env_[name] = value; }
    void ClearEnvironmentAdditions() { env_.clear(); }

    // Starts argv[0] with argv (argv[0] without a "/" is looked up in PATH).
    // A child still running from an earlier Execute is closed first; the
    // output buffer and the status start afresh. Returns false when the
    // program could not be started (Status() tells why; Completed still runs
    // at the next Poll so that a poller ends its step).
    bool Execute(const std::vector<std::string> &argv);
    bool Execute(const std::string &program, const std::vector<std::string> &args);

    // Moves whatever the child has written so far into the buffer, sends
    // pending input, and notices the child's end; never blocks. The first
    // Poll that sees the end reads the rest of the pipe and calls Completed.
    void Poll();
    // Returns the output collected so far and empties the buffer.
    std::string ReadAll();
    // The output not yet taken by ReadAll (after a Poll); does not empty it.
    std::string Result();

    // Queues text for the child's standard input and sends what the pipe
    // takes now; the rest goes out at later Polls. Returns false when the
    // input can no longer reach the child (it has ended, closed its input,
    // or CloseInput was called). Throws ShellNotRunningException when no
    // child was ever started. Never raises SIGPIPE.
    bool Write(const std::string &text);
    bool WriteLine(const std::string &text) { return Write(text + "\n"); }
    // Closes the child's standard input once the queued text has gone out
    // (at once when nothing is queued; otherwise at a later Poll).
    void CloseInput();

    // The child is running: started and not yet ended (reaps it when it has).
    bool IsRunning();
    ShellStatus Status();
    // The process id of the child (also its process group), or -1.
    pid_t Pid() const { return pid_; }

    // SIGTERM / SIGKILL to the child's whole process group.
    void Terminate();
    void Kill();
    // Ends the child if it runs (SIGTERM to the group, SIGKILL after the
    // grace period), reaps it and releases the pipes. Unread output stays
    // readable; Completed is not called for a child ended this way.
    void Close();

    // Called from the Poll that first sees the child ended (or not started).
    void SetCompletedHandler(std::function<void()> handler) { completedHandler_ = std::move(handler); }

    // Runs argv to completion and returns its output and status. With
    // timeoutMs >= 0 the child's process group is killed when it runs longer.
    static ShellRunResult Run(const std::vector<std::string> &argv, int timeoutMs = -1,
                              const std::string &workingDirectory = {},
                              const std::map<std::string, std::string> &environment = {});

protected:
    // The completion event; the default calls the completed handler.
    virtual void Completed();
    // Each piece of output as it comes from the pipe, whichever call reads it
    // (Poll, ReadAll, Result); the default does nothing.
    virtual void OutputRead(std::string_view text);

private:
    bool couldNotStart(int error, const std::string &what);
    void pump();
    void flushInput();
    bool reap(bool block);
    void signalGroup(int sig);
    void releasePipes();
    void waitSynchronously(int timeoutMs);

    int mode_ = ModeAsynchronous;
    int timeOutMs_ = -1;
    int graceMs_ = 500;
    std::string workDir_;
    std::map<std::string, std::string> env_;

    pid_t pid_ = -1;
    bool started_ = false;      // Execute was called at least once
    bool reaped_ = true;        // no unreaped child of ours
    bool completedSent_ = true; // Completed already ran for this Execute
    bool signaledByUs_ = false;
    bool timedOut_ = false;
    FileDescriptor outFd_;
    FileDescriptor inFd_;
    bool closeInputWhenFlushed_ = false;
    std::string output_;
    std::string pendingInput_;
    ShellStatus status_;
    std::function<void()> completedHandler_;
};

} // namespace fw
