#include "platform/framework/ChildProcesses.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace fw {

namespace {

// The listed groups; 0 marks a free slot. Lock-free atomics, so the signal
// handler may read them. A child beyond the last slot is not listed (the
// death signal still ends it with the program).
constexpr std::size_t kSlots = 1024;
std::atomic<pid_t> gGroups[kSlots];

std::atomic<int> gSignal{0};
int gWakeFds[2] = {-1, -1};
std::function<void()> gOnSignal;

void onTerminationSignal(int sig) {
    const int savedErrno = errno;
    // Noted before the children are signalled: whoever sees a child end from
    // now on can tell that the program is ending.
    int expected = 0;
    const bool first = gSignal.compare_exchange_strong(expected, sig);
    SignalChildProcessGroups(SIGTERM);
    if (!first) {
        // The second one: the program ends now, by the default action (the
        // signal is blocked while this handler runs and comes back at its end).
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else if (gWakeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(gWakeFds[1], &byte, 1);
    }
    errno = savedErrno;
}

// Whether the child (the group's leader) has exited; it is left unreaped.
bool exited(pid_t pid) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true; // not our child (any more)
    return info.si_pid == pid;
}

} // namespace

namespace childprocesses {

void Add(pid_t group) noexcept {
    for (auto &slot : gGroups) {
        pid_t free = 0;
        if (slot.compare_exchange_strong(free, group))
            return;
    }
}

void Remove(pid_t group) noexcept {
    for (auto &slot : gGroups) {
        pid_t listed = group;
        if (slot.compare_exchange_strong(listed, 0))
            return;
    }
}

} // namespace childprocesses

void SignalChildProcessGroups(int sig) noexcept {
    for (const auto &slot : gGroups) {
        const pid_t group = slot.load();
        if (group > 0)
            ::kill(-group, sig);
    }
}

void EndChildProcesses(int graceMs) {
    SignalChildProcessGroups(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        bool running = false;
        for (const auto &slot : gGroups) {
            const pid_t group = slot.load();
            if (group > 0 && !exited(group))
                running = true;
        }
        if (!running)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    SignalChildProcessGroups(SIGKILL);
}

void HandleTerminationSignals(std::function<void()> onSignal) {
    gOnSignal = std::move(onSignal);
    if (gWakeFds[0] < 0) {
        if (::pipe2(gWakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
            gWakeFds[0] = gWakeFds[1] = -1;
        if (gWakeFds[0] >= 0 && QCoreApplication::instance()) {
            // Lives as long as the application object.
            auto *notifier =
                new QSocketNotifier(gWakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
            QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
                char buf[16];
                while (::read(gWakeFds[0], buf, sizeof buf) > 0) {
                }
                if (gOnSignal)
                    gOnSignal();
            });
        }
    }
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

int TerminationSignal() {
    return gSignal.load();
}

void RaiseTerminationSignal(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    std::_Exit(128 + sig);
}

} // namespace fw
