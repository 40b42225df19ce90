#include "platform/framework/Timer.h"

#include "platform/framework/Exceptions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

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

namespace {

// Posted calls travel as events of our own to one receiver on the
// application's thread. A worker's writes before it posts must be seen by the
// call: Qt's queue orders them with its own lock, which ThreadSanitizer cannot
// see (Qt is not built with it), so the hand-off is also marked for it here.
void releaseTo([[maybe_unused]] const void *handOff) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(handOff));
#endif
}
void acquireFrom([[maybe_unused]] const void *handOff) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(handOff));
#endif
}

class CallEvent final : public QEvent {
public:
    CallEvent(QObject *context, std::function<void()> call)
        : QEvent(Type()), context_(context), call_(std::move(call)) {
        releaseTo(this);
    }
    // Also when Qt deletes the event undelivered (the program ending).
    ~CallEvent() override { acquireFrom(this); }
    static QEvent::Type Type() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    void Deliver() {
        if (context_)
            call_();
    }

private:
    // Guarded by the hand-off: written before the post, read on delivery.
    QPointer<QObject> context_;
    std::function<void()> call_;
};

class CallReceiver final : public QObject {
public:
    bool event(QEvent *e) override {
        acquireFrom(e); // before even its type is read
        if (e->type() != CallEvent::Type())
            return QObject::event(e);
        static_cast<CallEvent *>(e)->Deliver();
        return true;
    }
};

// The receiver of the application's thread; made on first use (on any thread,
// then moved there) and kept while that application lives: it goes with it,
// before the application object itself (a Qt object outliving it would be
// taken down at the program's static end, after Qt's own).
// Both outlive the program's static end on purpose: an application object
// that is itself a static goes after them and still reaches them.
std::mutex &receiverMutex() {
    static auto *mutex = new std::mutex;
    return *mutex;
}
std::unique_ptr<CallReceiver> &currentReceiver() {
    static auto *receiver = new std::unique_ptr<CallReceiver>; // guarded by receiverMutex()
    return *receiver;
}

// Posts event to the receiver of app. The lock is held until the event is in
// Qt's queue: the application's end (the handler below) cannot take the
// receiver down between finding it and posting to it; once posted, the event
// goes with the receiver, undelivered.
void postToReceiver(QCoreApplication *app, CallEvent *event) {
    static QCoreApplication *owner = nullptr; // guarded by receiverMutex()
    const std::lock_guard lock(receiverMutex());
    std::unique_ptr<CallReceiver> &receiver = currentReceiver();
    if (owner != app || !receiver) {
        receiver = std::make_unique<CallReceiver>();
        if (receiver->thread() != app->thread())
            receiver->moveToThread(app->thread());
        owner = app;
        // Emitted on the application's thread while it is being destroyed;
        // the calls still waiting go with the receiver, undelivered.
        QObject::connect(app, &QObject::destroyed, [app] {
            std::unique_ptr<CallReceiver> gone;
            {
                const std::lock_guard lock(receiverMutex());
                if (owner != app)
                    return;
                gone = std::move(currentReceiver());
                owner = nullptr;
            }
        });
    }
    QCoreApplication::postEvent(receiver.get(), event);
}

} // namespace

void PostToEventLoop(std::function<void()> call) {
    PostToEventLoop(QCoreApplication::instance(), std::move(call));
}

void PostToEventLoop(QObject *context, std::function<void()> call) {
    if (!context)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || context->thread() != app->thread()) {
        QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
        return;
    }
    postToReceiver(app, new CallEvent(context, std::move(call)));
}

void PostToEventLoop(const std::weak_ptr<bool> &alive, std::function<void()> call) {
    PostToEventLoop([alive, call = std::move(call)] {
        const std::shared_ptr<bool> a = alive.lock();
        if (a && *a)
            call();
    });
}

} // namespace fw
