#pragma once
// A timer on the Qt event loop of the thread that creates it (a
// QCoreApplication is enough). Mode 0 is off, 1 fires once after Period and
// then turns itself off, 2 fires every Period. Setting Mode or Period, and
// Reset, start the countdown afresh.
//
// The Action runs on the event loop. The mode is already 0 when a once-timer's
// Action runs, so the Action may arm the timer again. No exception leaves the
// event loop: a failing Action is reported to the exception handler and the
// timer keeps the mode it has after the Action.
#include <functional>
#include <memory>
#include <string>

class QObject;
class QTimer;

namespace fw {

class Timer {
public:
    static constexpr int ModeOff = 0;
    static constexpr int ModeSingle = 1;
    static constexpr int ModeMultiple = 2;

    Timer();
    explicit Timer(int periodMs, std::function<void()> action = {});
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    int Mode() const { return mode_; }
    // 0, 1 or 2; anything else throws OutOfBoundsException.
    void SetMode(int mode);
    int Period() const { return periodMs_; }
    // Milliseconds; negative counts as 0.
    void SetPeriod(int ms);
    void SetAction(std::function<void()> action) { action_ = std::move(action); }
    // Starts the countdown afresh when the timer is on; nothing when off.
    void Reset();

    // Receives the message of every exception that an Action threw. The
    // default writes it to standard error. An empty function restores it.
    static void SetExceptionHandler(std::function<void(const std::string &)> handler);
    static void ReportException(const std::string &message);

private:
    void fire();
    void restart();

    int mode_ = ModeOff;
    int periodMs_ = 1000;
    std::function<void()> action_;
    std::unique_ptr<QTimer> timer_;
    std::shared_ptr<bool> alive_;
    bool firing_ = false;
};

// "Run this on the next turn of the event loop": call runs on the application's
// event loop after the current handler (from any thread); nothing runs when
// there is no application. The call belongs to the queued event, so a call that
// closes (and so destroys) its window returns safely.
void PostToEventLoop(std::function<void()> call);
// The same on the event loop of context's thread, dropped when context is
// destroyed first.
void PostToEventLoop(QObject *context, std::function<void()> call);
// The same, only while alive still holds true then: calls queued for an object
// that has gone are dropped.
void PostToEventLoop(const std::weak_ptr<bool> &alive, std::function<void()> call);

} // namespace fw
