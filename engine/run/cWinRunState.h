#pragma once
// The run half's own working state of one window: the expansion and its
// cache, the running job's command lines, the ffmpeg output reader, the worker
// thread of the in-process tools, and two small timers of the run:
//
//   - the end watch (every endWatchMs, 20 ms) notices at once that the child of a running ffmpeg
//     or shell step has exited and runs the step's poll then, so a job does not
//     wait up to half a second for the next regular poll;
//   - the kill timer ends an ffmpeg that has been asked to quit ("q") and is
//     still running killAfterQuitMs (ten seconds) later, with its whole process
//     group, so a hung ffmpeg never holds up the window's queue.
//
// The window's own timers (the ffmpeg and shell polls, the queue's pause
// between jobs) are its controls ffmpegTimer, CmdTimer and ConvFileTimer, whose
// Period a test may shorten the same way.
//
// Work that a tool does on the worker thread comes back to the event-loop
// thread as a queued call; calls still queued when the window goes are dropped.
// The destructor asks a tool that is still running to stop and waits for it;
// a tool looks at the stop between chunks or packets, so that wait is short.
//
// Everything here belongs to the event-loop thread; the worker's work reaches
// the window only through the calls it posts.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/logic/CommandExpander.h"
#include "engine/logic/FFmpegMonitor.h"
#include "platform/framework/Timer.h"
#include "platform/framework/Worker.h"
#include "tools/ToolCommandLine.h"

class cWin;
class CConvSetting;

class cWinRunState {
public:
    explicit cWinRunState(cWin &window);
    ~cWinRunState();
    cWinRunState(const cWinRunState &) = delete;
    cWinRunState &operator=(const cWinRunState &) = delete;

    // The window's expansion; its cache keeps the application folder and the
    // work folder for the window's life.
    engine::CommandExpander expander;
    // The running job's command lines, one per row of the command list.
    std::vector<engine::ExpandedCommand> commands;
    // Reads the output of the running ffmpeg step.
    engine::FFmpegOutputMonitor monitor;

    // A container tool is running on the worker thread.
    bool toolRunning = false;
    // Runs work on the worker thread with the worker's stop token; done(result,
    // failure) follows on the event-loop thread (failure: the text of an
    // exception work threw).
    void RunOnWorker(std::function<std::int32_t(std::stop_token)> work,
                     std::function<void(std::int32_t result, const std::string &failure)> done);
    // Asks the running tool to stop (the stop buttons, the progress window's
    // stop, quitting); its step then ends with the job's error number.
    void StopWorker() { worker_.RequestStop(); }
    bool WorkerStopped() const { return worker_.StopRequested(); }
    // Waits for the tool that was asked to stop (quitting: the program may end
    // before its result would come back).
    void WaitForWorker() { worker_.Join(); }
    // Runs call on the event-loop thread after the current handler (never
    // inside it); dropped when the window has gone by then.
    void Post(std::function<void()> call);

    fw::Timer endWatch;
    fw::Timer killTimer;
    // Their periods, taken each time the timer starts; tests shorten them.
    int endWatchMs = 20;
    int killAfterQuitMs = 10000;
    // ffmpeg was asked to quit and has not been seen ending since.
    bool quitSent = false;

    // Keep the job's private folder with its files instead of removing it
    // when the job ends (for looking at them afterwards).
    bool keepTemporaryFiles = false;
    // Makes the tool object for a container tool's line (argv[0] is the tool);
    // none: the system's own tools. Another factory stands in for them in tests.
    std::function<std::unique_ptr<tools::ToolObject>(engine::CommandRunner, const std::vector<std::string> &)>
        toolFactory;
    // Called at the end of every job, with the job and the values the
    // expansion worked out for it.
    std::function<void(const CConvSetting &, const engine::ExpansionCache &)> jobFinished;

    // A stop that came while a finished job's output was being sent to a
    // player: the error number (and text) the job ends with once the transfer
    // has really been stopped; 0 while none came.
    std::int32_t transferStopErrNum = 0;
    std::optional<std::string> transferStopErrStr;

    // While a question of a finishing job is up (runhalf::AskDuringFinish):
    // what ends the job there and then when the program quits meanwhile.
    // Empty otherwise, and emptied by that quit.
    std::function<void()> endUnderQuestion;
    // While a quit finishes a job whose output was being delivered: its
    // result is written into its job file and sent to nobody.
    bool finishingForQuit = false;

    // How deep a failing step's own failure handling has gone (a step that
    // fails again while its job's remaining lines are passed over ends the
    // job at once).
    int failDepth = 0;

private:
    // Last, so it goes (stopping and waiting for a running tool) before the
    // rest of the state the tool's result would have touched.
    fw::Worker worker_;
};
