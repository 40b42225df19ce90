#include "engine/run/cWinRunState.h"

#include <exception>

#include "app/cWin.h"
#include "engine/run/cWinRunSteps.h"

cWinRunState::cWinRunState(cWin &window) : alive_(std::make_shared<bool>(true)) {
    cWin *w = &window;
    endWatch.SetAction([w] { runhalf::EndWatchTick(*w); });
    killTimer.SetAction([w] { runhalf::KillLingeringFFmpeg(*w); });
}

cWinRunState::~cWinRunState() {
    *alive_ = false;
    endWatch.SetMode(fw::Timer::ModeOff);
    killTimer.SetMode(fw::Timer::ModeOff);
    if (worker_.joinable())
        worker_.join();
}

void cWinRunState::RunOnWorker(std::function<std::int32_t()> work,
                               std::function<void(std::int32_t, const std::string &)> done) {
    if (worker_.joinable())
        worker_.join(); // the previous tool has already handed back its result
    toolRunning = true;
    std::weak_ptr<bool> alive = alive_;
    worker_ = std::thread([alive, work = std::move(work), done = std::move(done)]() mutable {
        std::int32_t result = 0;
        std::string failure;
        try {
            result = work();
        } catch (const std::exception &e) {
            failure = e.what();
            if (failure.empty())
                failure = "exception";
        } catch (...) {
            failure = "unknown exception";
        }
        fw::PostToEventLoop(alive, [done = std::move(done), result, failure] { done(result, failure); });
    });
}

void cWinRunState::Post(std::function<void()> call) {
    fw::PostToEventLoop(alive_, std::move(call));
}

cWinRunState &cWin::RunState() {
    if (!mRunState)
        mRunState = std::make_shared<cWinRunState>(*this);
    return *mRunState;
}
