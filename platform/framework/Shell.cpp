#include "platform/framework/Shell.h"

#include "platform/framework/ChildProcesses.h"
#include "platform/framework/Exceptions.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace fw {

namespace {

// One Poll moves at most this much output, so a flooding child cannot keep
// the event loop busy forever; the rest comes at the next Poll.
constexpr size_t kMaxReadPerPump = 16u * 1024u * 1024u;

void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// write() with SIGPIPE held back for this thread: a child that closed its
// input gives EPIPE instead of ending our program. A SIGPIPE that the failed
// write raised is taken off the thread again; one pending before stays.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size) {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t oldSet;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    ssize_t written;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    const int err = errno;
    if (written < 0 && err == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    errno = err;
    return written;
}

// A descriptor the child must keep is lifted above the standard streams, so
// that placing the pipes on 0, 1 and 2 never overwrites another one of them.
// Returns 0 or errno.
int liftAboveStdio(FileDescriptor &fd) {
    if (fd.get() > STDERR_FILENO)
        return 0;
    const int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (lifted < 0)
        return errno;
    fd.reset(lifted);
    return 0;
}

// The file execvp would run for program: itself when it holds a "/", else the
// first executable regular file of that name in a folder of PATH. Returns 0
// or errno (ENOENT; EACCES when only files that cannot be run were found).
int findProgram(const std::string &program, std::string &path) {
    if (program.find('/') != std::string::npos) {
        path = program;
        return 0;
    }
    const char *env = std::getenv("PATH");
    const std::string folders = env ? env : "/bin:/usr/bin";
    int error = ENOENT;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folders.find(':', start);
        std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0) {
            if (S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                return 0;
            }
            error = EACCES;
        }
        if (end == std::string::npos)
            return error;
        start = end + 1;
    }
}

// What the child is given: everything worked out before it starts.
struct ChildStart {
    const char *path;
    char *const *argv;
    char *const *envp;
    const char *workDir; // null: ours
    int inFd, outFd, errorFd;
    pid_t parent;
};

// The child shares our memory until its exec (CLONE_VM | CLONE_VFORK, as
// posix_spawn does, so a start costs no copy of the program's page tables,
// and we wait meanwhile). It runs on a stack of its own and makes system
// calls only (through childcall). The sanitizers stay out of the child's
// functions: their bookkeeping of the child's stack would outlive that stack.
#if defined(__SANITIZE_THREAD__)
#define VM_CHILD_CODE __attribute__((no_sanitize("address", "undefined", "thread")))
#else
#define VM_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))
#endif

namespace childcall {
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer takes a clone with CLONE_VM | CLONE_VFORK for a fork, and
// its interceptors would write their bookkeeping into the memory the child
// shares with us (our process would count as a forked child, our descriptors
// as closed, our signal handlers as reset). glibc's own entry and plain
// system calls keep the child out of them.
extern "C" int __clone(int (*fn)(void *), void *stack, int flags, void *arg, ...);
constexpr auto clone = __clone;
VM_CHILD_CODE void resetSignal(int sig) {
    struct KernelSigaction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } dfl{SIG_DFL, 0, nullptr, 0};
    ::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof dfl.mask);
}
VM_CHILD_CODE int prctl(int option, unsigned long value) {
    return static_cast<int>(::syscall(SYS_prctl, option, value, 0, 0, 0));
}
VM_CHILD_CODE int dup2(int from, int to) {
    return static_cast<int>(::syscall(SYS_dup2, from, to));
}
VM_CHILD_CODE void unblockSignals() {
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
}
VM_CHILD_CODE void write(int fd, const void *data, std::size_t size) {
    ::syscall(SYS_write, fd, data, size);
}
[[noreturn]] VM_CHILD_CODE void exit(int status) {
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}
#else
constexpr auto clone = ::clone;
VM_CHILD_CODE void resetSignal(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(sig, &dfl, nullptr);
}
VM_CHILD_CODE int prctl(int option, unsigned long value) {
    return ::prctl(option, value);
}
VM_CHILD_CODE int dup2(int from, int to) {
    return ::dup2(from, to);
}
VM_CHILD_CODE void unblockSignals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}
VM_CHILD_CODE void write(int fd, const void *data, std::size_t size) {
    [[maybe_unused]] const ssize_t n = ::write(fd, data, size);
}
[[noreturn]] VM_CHILD_CODE void exit(int status) {
    ::_exit(status);
}
#endif
} // namespace childcall

// The child tells the parent why it could not run the program, and ends.
[[noreturn]] VM_CHILD_CODE void childFails(int errorFd, int error) {
    childcall::write(errorFd, &error, sizeof error);
    childcall::exit(127);
}

VM_CHILD_CODE int childMain(void *arg) {
    const ChildStart &c = *static_cast<const ChildStart *>(arg);
    // Every signal at its default action, none blocked: an ignored SIGPIPE
    // or SIGINT of ours must not be inherited, and no handler of ours may
    // run in the child.
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            childcall::resetSignal(sig);
    // Own process group, so a stop reaches the child's children too.
    if (::setpgid(0, 0) != 0)
        childFails(c.errorFd, errno);
    // The backstop: the child ends with the thread that started it, however
    // that ends. The parent may have gone before this line ran.
    if (childcall::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        childFails(c.errorFd, errno);
    if (::getppid() != c.parent)
        childcall::exit(127);
    if (c.workDir && ::chdir(c.workDir) != 0)
        childFails(c.errorFd, errno);
    if (childcall::dup2(c.inFd, STDIN_FILENO) < 0 || childcall::dup2(c.outFd, STDOUT_FILENO) < 0 ||
        childcall::dup2(c.outFd, STDERR_FILENO) < 0)
        childFails(c.errorFd, errno);
    // Nothing but the three standard streams reaches the child, also
    // descriptors that other code opened without close-on-exec. The error
    // pipe closes itself at the exec.
    if (c.errorFd > STDERR_FILENO + 1)
        ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(c.errorFd) - 1, 0);
    ::close_range(static_cast<unsigned>(c.errorFd) + 1, ~0u, 0);
    childcall::unblockSignals();
    ::execve(c.path, c.argv, c.envp);
    childFails(c.errorFd, errno);
}

// Starts childMain on a stack of its own; the child's pid, or -1 with errno.
pid_t startChild(ChildStart &start) {
    constexpr std::size_t kStackBytes = 256 * 1024;
    void *stack =
        ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return -1;
    // No handler of ours may run in the child before it has set every signal
    // back to its default.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = childcall::clone(childMain, static_cast<char *>(stack) + kStackBytes,
                                       CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The child has run its exec (or ended) by now: its stack is free.
    ::munmap(stack, kStackBytes);
    errno = error;
    return pid;
}

// The two pipes between us and a child: its standard input, and its
// standard output and error together. Close-on-exec all; the child gets its
// ends on 0, 1 and 2.
struct ChildPipes {
    FileDescriptor inRead, inWrite;   // the child reads, we write
    FileDescriptor outRead, outWrite; // the child writes, we read
};

// One close-on-exec pipe. 0 or errno.
int makePipe(FileDescriptor &readEnd, FileDescriptor &writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return errno;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    return 0;
}

// The argument vector and the environment as execve takes them, over
// strings that live as long as this: the inherited environment, with the
// shell's additions replacing same-named entries.
class SpawnAttributes {
public:
    SpawnAttributes(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env)
        : program_(argv.front()) {
        args_.reserve(argv.size() + 1);
        for (const auto &a : argv)
            args_.push_back(const_cast<char *>(a.c_str()));
        args_.push_back(nullptr);
        if (env.empty())
            return;
        for (char **e = environ; e && *e; ++e) {
            const char *eq = std::strchr(*e, '=');
            const std::string name = eq ? std::string(*e, static_cast<size_t>(eq - *e)) : std::string(*e);
            if (env.find(name) == env.end())
                envStore_.emplace_back(*e);
        }
        for (const auto &[name, value] : env)
            envStore_.push_back(name + "=" + value);
        for (auto &s : envStore_)
            envp_.push_back(s.data());
        envp_.push_back(nullptr);
    }

    const std::string &Program() const { return program_; }
    char *const *Argv() const { return args_.data(); }
    char *const *Envp() const { return envp_.empty() ? environ : envp_.data(); }

private:
    std::string program_;
    std::vector<char *> args_;
    std::vector<std::string> envStore_;
    std::vector<char *> envp_;
};

// Starts the program on the child's ends of pipes, which are closed here
// whatever happens, and sets pid (-1 when it did not start). 0, or errno: why
// the child could not be started or could not run the program.
int spawn(const SpawnAttributes &attributes, const std::string &workDir, ChildPipes &pipes, pid_t &pid) {
    std::string path;
    int error = findProgram(attributes.Program(), path);
    FileDescriptor reportRead, reportWrite;
    if (error == 0)
        error = makePipe(reportRead, reportWrite);
    for (FileDescriptor *fd : {&pipes.inRead, &pipes.outWrite, &reportWrite})
        if (error == 0)
            error = liftAboveStdio(*fd);
    pid = -1;
    if (error == 0) {
        ChildStart start{path.c_str(),       attributes.Argv(),
                         attributes.Envp(),  workDir.empty() ? nullptr : workDir.c_str(),
                         pipes.inRead.get(), pipes.outWrite.get(),
                         reportWrite.get(),  ::getpid()};
        pid = startChild(start);
        if (pid < 0)
            error = errno;
    }
    reportWrite.reset();
    if (pid > 0) {
        // The child's report: nothing (the pipe closed at the exec), or why
        // the program could not be run.
        int childError = 0;
        ssize_t n;
        do {
            n = ::read(reportRead.get(), &childError, sizeof childError);
        } while (n < 0 && errno == EINTR);
        if (n == static_cast<ssize_t>(sizeof childError)) {
            error = childError;
            int st = 0;
            while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
            }
            pid = -1;
        }
    }
    pipes.inRead.reset();
    pipes.outWrite.reset();
    return error;
}

} // namespace

Shell::Shell() = default;

Shell::Shell(int mode) {
    SetMode(mode);
}

Shell::~Shell() {
    Close();
}

void Shell::SetMode(int mode) {
    if (mode < ModeSynchronous || mode > ModeInteractive)
        throw OutOfBoundsException("Shell mode must be 0, 1 or 2");
    mode_ = mode;
}

bool Shell::Execute(const std::string &program, const std::vector<std::string> &args) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return Execute(argv);
}

bool Shell::couldNotStart(int error, const std::string &what) {
    status_.kind = ShellStatus::Kind::CouldNotStart;
    status_.code = error;
    status_.signaled = false;
    status_.message = what + ": " + std::strerror(error);
    if (mode_ == ModeSynchronous) {
        completedSent_ = true;
        Completed();
    }
    return false;
}

bool Shell::Execute(const std::vector<std::string> &argv) {
    Close();
    output_.clear();
    pendingInput_.clear();
    closeInputWhenFlushed_ = false;
    signaledByUs_ = false;
    timedOut_ = false;
    started_ = true;
    completedSent_ = false;
    pid_ = -1;
    reaped_ = true;
    status_ = ShellStatus{};

    if (argv.empty() || argv.front().empty())
        return couldNotStart(EINVAL, "no program given");
    ChildPipes pipes;
    if (const int error = makePipe(pipes.outRead, pipes.outWrite))
        return couldNotStart(error, "cannot create the output pipe");
    if (const int error = makePipe(pipes.inRead, pipes.inWrite))
        return couldNotStart(error, "cannot create the input pipe");
    const SpawnAttributes attributes(argv, env_);
    pid_t pid = -1;
    if (const int error = spawn(attributes, workDir_, pipes, pid))
        return couldNotStart(error, "cannot start " + argv.front());

    pid_ = pid;
    reaped_ = false;
    childprocesses::Add(pid);
    outFd_ = std::move(pipes.outRead);
    inFd_ = std::move(pipes.inWrite);
    setNonBlocking(outFd_.get());
    setNonBlocking(inFd_.get());
    status_.kind = ShellStatus::Kind::Running;

    if (mode_ == ModeSynchronous) {
        // Nobody can write while Execute waits: a child that reads its input
        // sees the end at once instead of waiting for ever.
        inFd_.reset();
        waitSynchronously(timeOutMs_);
        completedSent_ = true;
        Completed();
    }
    return true;
}

void Shell::waitSynchronously(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (!reap(false)) {
        int wait = 50;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                timedOut_ = true;
                signalGroup(SIGKILL);
                reap(true);
                break;
            }
            if (left < wait)
                wait = static_cast<int>(left);
        }
        // Woken by output or by the pipe's end; the short cap notices a child
        // whose grandchildren keep the pipe open after it has exited.
        pollfd pfd{outFd_.get(), POLLIN, 0};
        const int r = ::poll(&pfd, 1, wait);
        if (r < 0 && errno != EINTR)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        pump();
    }
    pump();
}

void Shell::pump() {
    if (!outFd_.IsOpen())
        return;
    char buf[65536];
    size_t total = 0;
    while (total < kMaxReadPerPump) {
        const ssize_t n = ::read(outFd_.get(), buf, sizeof buf);
        if (n > 0) {
            output_.append(buf, static_cast<size_t>(n));
            total += static_cast<size_t>(n);
            OutputRead(std::string_view(buf, static_cast<size_t>(n)));
        } else if (n == 0) {
            outFd_.reset(); // every writer is gone
            return;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else {
            outFd_.reset();
            return;
        }
    }
}

void Shell::flushInput() {
    while (inFd_.IsOpen() && !pendingInput_.empty()) {
        const ssize_t n = writeWithoutSigpipe(inFd_.get(), pendingInput_.data(), pendingInput_.size());
        if (n > 0) {
            pendingInput_.erase(0, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return; // the pipe is full; the rest goes at a later Poll
        } else {
            // EPIPE and every other failure: the input cannot reach the child any more.
            inFd_.reset();
            pendingInput_.clear();
        }
    }
    if (inFd_.IsOpen() && pendingInput_.empty() && closeInputWhenFlushed_)
        inFd_.reset();
}

bool Shell::reap(bool block) {
    if (reaped_ || pid_ < 0)
        return true;
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    reaped_ = true;
    childprocesses::Remove(pid_);
    if (r < 0) {
        // Someone else reaped our child (SIGCHLD ignored, or a foreign reaper).
        status_.kind = signaledByUs_ ? ShellStatus::Kind::StoppedByUs : ShellStatus::Kind::Exited;
        status_.code = -1;
        status_.signaled = false;
        status_.message = "the exit status was lost";
        return true;
    }
    if (WIFSIGNALED(st)) {
        status_.code = WTERMSIG(st);
        status_.signaled = true;
    } else {
        status_.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        status_.signaled = false;
    }
    if (signaledByUs_)
        status_.kind = ShellStatus::Kind::StoppedByUs;
    else
        status_.kind = status_.signaled ? ShellStatus::Kind::Signaled : ShellStatus::Kind::Exited;
    if (timedOut_)
        status_.message = "time limit exceeded";
    return true;
}

void Shell::signalGroup(int sig) {
    if (pid_ < 0 || reaped_)
        return; // never signal an id that may already belong to someone else
    signaledByUs_ = true;
    if (::kill(-pid_, sig) != 0)
        ::kill(pid_, sig); // the child left its group; reach the child at least
}

void Shell::Poll() {
    if (!started_)
        return;
    flushInput();
    pump();
    reap(false);
    if (reaped_ && !completedSent_) {
        pump();
        inFd_.reset();
        pendingInput_.clear();
        completedSent_ = true;
        Completed();
    }
}

std::string Shell::ReadAll() {
    pump();
    std::string out;
    out.swap(output_);
    return out;
}

std::string Shell::Result() {
    pump();
    return output_;
}

bool Shell::Write(const std::string &text) {
    if (!started_)
        throw ShellNotRunningException("Shell.Write: no process was started");
    reap(false);
    if (reaped_ || !inFd_.IsOpen() || closeInputWhenFlushed_)
        return false;
    pendingInput_ += text;
    flushInput();
    return inFd_.IsOpen();
}

void Shell::CloseInput() {
    closeInputWhenFlushed_ = true;
    flushInput();
}

bool Shell::IsRunning() {
    if (pid_ < 0 || reaped_)
        return false;
    return !reap(false);
}

ShellStatus Shell::Status() {
    reap(false);
    return status_;
}

void Shell::Terminate() {
    signalGroup(SIGTERM);
}

void Shell::Kill() {
    signalGroup(SIGKILL);
}

void Shell::Close() {
    if (pid_ >= 0 && !reap(false)) {
        signalGroup(SIGTERM);
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(graceMs_);
        while (!reap(false) && Clock::now() < deadline) {
            // Keep the pipe moving: a child that writes while it shuts down
            // must not block on a full pipe.
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!reaped_) {
            signalGroup(SIGKILL);
            reap(true);
        }
    }
    pump();
    releasePipes();
    pendingInput_.clear();
    completedSent_ = true;
}

void Shell::releasePipes() {
    outFd_.reset();
    inFd_.reset();
}

void Shell::Completed() {
    if (completedHandler_)
        completedHandler_();
}

void Shell::OutputRead(std::string_view) {}

ShellRunResult Shell::Run(const std::vector<std::string> &argv, int timeoutMs,
                          const std::string &workingDirectory,
                          const std::map<std::string, std::string> &environment) {
    Shell shell(ModeSynchronous);
    shell.SetTimeOut(timeoutMs);
    shell.SetWorkingDirectory(workingDirectory);
    for (const auto &[name, value] : environment)
        shell.SetEnvironmentVariable(name, value);
    shell.Execute(argv);
    ShellRunResult result;
    result.output = shell.ReadAll();
    result.status = shell.Status();
    result.timedOut = shell.timedOut_;
    return result;
}

} // namespace fw
