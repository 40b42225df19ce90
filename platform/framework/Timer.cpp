#include "platform/framework/Timer.h"

#include "platform/framework/Exceptions.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <mutex>

namespace fw {

namespace {

std::mutex &handlerMutex() {
    static std::mutex m;
    return m;
}

std::function<void(const std::string &)> &exceptionHandler() {
    static std::function<void(const std::string &)> handler;
    return handler;
}

void writeToStderr(const std::string &message) {
    std::fprintf(stderr, "Timer action failed: %s\n", message.c_str());
    std::fflush(stderr);
}

} // namespace

Timer::Timer() : timer_(std::make_unique<QTimer>()), alive_(std::make_shared<bool>(true)) {
    std::weak_ptr<bool> alive = alive_;
    QObject::connect(timer_.get(), &QTimer::timeout, [this, alive] {
        if (auto a = alive.lock(); a && *a)
            fire();
    });
}

Timer::Timer(int periodMs, std::function<void()> action) : Timer() {
    SetPeriod(periodMs);
    action_ = std::move(action);
}

Timer::~Timer() {
    *alive_ = false;
    timer_->stop();
    if (firing_) {
        // Destroyed by its own Action: the QTimer is still inside its signal,
        // so it goes when the event loop comes back to it.
        timer_->disconnect();
        timer_.release()->deleteLater();
    }
}

void Timer::SetMode(int mode) {
    if (mode < ModeOff || mode > ModeMultiple)
        throw OutOfBoundsException("Timer mode must be 0, 1 or 2");
    mode_ = mode;
    restart();
}

void Timer::SetPeriod(int ms) {
    periodMs_ = ms < 0 ? 0 : ms;
    restart();
}

void Timer::Reset() {
    restart();
}

void Timer::restart() {
    if (mode_ == ModeOff) {
        timer_->stop();
        return;
    }
    timer_->setSingleShot(mode_ == ModeSingle);
    timer_->start(periodMs_);
}

void Timer::fire() {
    // Keeps the flag alive even when the Action destroys this timer.
    const std::shared_ptr<bool> alive = alive_;
    firing_ = true;
    if (mode_ == ModeSingle) {
        mode_ = ModeOff;
        timer_->stop();
    } else if (mode_ == ModeOff) {
        firing_ = false;
        return; // a tick that was already queued when the timer went off
    }
    // The Action may replace itself (or destroy the timer): call a copy.
    const std::function<void()> action = action_;
    try {
        if (action)
            action();
    } catch (const std::exception &e) {
        ReportException(e.what());
    } catch (...) {
        ReportException("unknown exception");
    }
    if (*alive)
        firing_ = false;
}

void Timer::SetExceptionHandler(std::function<void(const std::string &)> handler) {
    std::lock_guard<std::mutex> lock(handlerMutex());
    exceptionHandler() = std::move(handler);
}

void Timer::ReportException(const std::string &message) {
    std::function<void(const std::string &)> handler;
    {
        std::lock_guard<std::mutex> lock(handlerMutex());
        handler = exceptionHandler();
    }
    if (!handler) {
        writeToStderr(message);
        return;
    }
    try {
        handler(message);
    } catch (...) {
        writeToStderr(message); // the handler itself failed; the report still gets out
    }
}

void PostToEventLoop(std::function<void()> call) {
    PostToEventLoop(QCoreApplication::instance(), std::move(call));
}

void PostToEventLoop(QObject *context, std::function<void()> call) {
    if (context)
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

void PostToEventLoop(const std::weak_ptr<bool> &alive, std::function<void()> call) {
    PostToEventLoop([alive, call = std::move(call)] {
        const std::shared_ptr<bool> a = alive.lock();
        if (a && *a)
            call();
    });
}

} // namespace fw
