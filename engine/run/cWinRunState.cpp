/*
 * Ties the run's two timers to the window and carries tool work to a worker thread. Its result, or
 * the text of what it threw, returns in one posted call. The window creates the state on first
 * use.
 */
#include "engine/run/cWinRunState.h"

#include <exception>

#include "app/cWin.h"
#include "engine/run/cWinRunSteps.h"

cWinRunState::cWinRunState(cWin &window) {
    cWin *w = &window;
    endWatch.SetAction([w] { runhalf::EndWatchTick(*w); });
    killTimer.SetAction([w] { runhalf::KillLingeringFFmpeg(*w); });
}

cWinRunState::~cWinRunState() {
    endWatch.SetMode(fw::Timer::ModeOff);
    killTimer.SetMode(fw::Timer::ModeOff);
    // The worker goes first (its destructor stops and waits for the tool).
}

void cWinRunState::RunOnWorker(std::function<std::int32_t(std::stop_token)> work,
                               std::function<void(std::int32_t, const std::string &)> done) {
    // Set before the worker starts; nothing in this function clears it again.
    toolRunning = true;
    const fw::Worker *worker = &worker_;
    worker_.Start([worker, work = std::move(work), done = std::move(done)](std::stop_token stop) mutable {
        std::int32_t result = 0;
        std::string failure;
        try {
            result = work(std::move(stop));
        } catch (const std::exception &e) {
            failure = e.what();
            // After a throw result is still 0, so only a non-empty text tells done that the work
            // failed.
            if (failure.empty())
                failure = "exception";
        } catch (...) {
            failure = "unknown exception";
        }
        worker->Post([done = std::move(done), result, failure] { done(result, failure); });
    });
}

void cWinRunState::Post(std::function<void()> call) {
    worker_.Post(std::move(call));
}

cWinRunState &cWin::RunState() {
    if (!mRunState)
        mRunState = std::make_shared<cWinRunState>(*this);
    return *mRunState;
}
