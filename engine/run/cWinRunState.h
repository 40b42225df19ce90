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
// The destructor waits for a tool that is still running.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/logic/CommandExpander.h"
#include "engine/logic/FFmpegMonitor.h"
#include "platform/framework/Timer.h"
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
    // Runs work on the worker thread; done(result, failure) follows on the
    // event-loop thread (failure: the text of an exception work threw).
    void RunOnWorker(std::function<std::int32_t()> work,
                     std::function<void(std::int32_t result, const std::string &failure)> done);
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

    // Keep the job's files in the work folder instead of removing them when
    // the job ends (for looking at them afterwards).
    bool keepTemporaryFiles = false;
    // Makes the tool object for a container tool's line (argv[0] is the tool);
    // none: the system's own tools. Another factory stands in for them in tests.
    std::function<std::unique_ptr<tools::ToolObject>(engine::CommandRunner, const std::vector<std::string> &)>
        toolFactory;
    // Called at the end of every job, with the job and the values the
    // expansion worked out for it.
    std::function<void(const CConvSetting &, const engine::ExpansionCache &)> jobFinished;

private:
    // Queued calls run only while this flag lives and is true.
    std::shared_ptr<bool> alive_;
    std::thread worker_;
};
