#pragma once
// Every child process the program starts ends when the program ends.
//
// Each child a Shell starts runs in its own process group and is listed here
// until it has been reaped. Three things end the children:
//   - the end of the program's quit: EndChildProcesses signals every listed
//     group (SIGTERM, then SIGKILL to what is still there after a grace
//     period), for children whose Shell was never closed;
//   - SIGTERM and SIGHUP: the handler that HandleTerminationSignals installs
//     sends SIGTERM to every listed group at once, inside the handler, and
//     then has the event loop run the program's own ending (a quit that asks
//     nothing); a second such signal ends the program at once;
//   - the backstop for an end that runs no code of ours (SIGKILL, a crash):
//     each child is started with PR_SET_PDEATHSIG, so the kernel sends it
//     SIGKILL when the thread that started it ends.
#include <functional>
#include <sys/types.h>

namespace fw {

// Sends sig to the process group of every listed child. Safe inside a signal
// handler.
void SignalChildProcessGroups(int sig) noexcept;

// Ends every listed child: SIGTERM to each group, then SIGKILL to the groups
// whose child has not exited graceMs later. The children stay unreaped for
// their Shells.
void EndChildProcesses(int graceMs = 500);

// Installs the handler of SIGTERM and SIGHUP (call once, on the event-loop
// thread, once the application object exists). onSignal runs on the event
// loop after the first signal.
void HandleTerminationSignals(std::function<void()> onSignal);
// The termination signal received, 0 when none. Set before the children are
// signalled: a child that ends from then on may have ended by the program's
// own ending, which is not the child's failure (the ending, queued on the
// event loop, stops the child's job).
int TerminationSignal();
// Ends the program by sig with its default action (for the end of main after
// a termination signal, so the parent sees how the program ended).
[[noreturn]] void RaiseTerminationSignal(int sig);

namespace childprocesses {
// The Shell's own bookkeeping: a started child's group joins the list; a
// reaped one leaves it.
void Add(pid_t group) noexcept;
void Remove(pid_t group) noexcept;
} // namespace childprocesses

} // namespace fw
