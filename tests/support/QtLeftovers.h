#pragma once
// The end of a test that used Qt: nothing it made may outlive it on the event
// loop. What outlives a test outlives the QApplication at the end of the test
// program: a window torn down after Qt's globals, a deletion or timer that
// never runs (a leak), a thread of Qt's global pool still ending while the
// leak check looks at the memory it holds.
//
// SettleQt runs what the test left posted (calls, deferred deletions), stops
// the global thread pool's threads (the raster paint engine starts them when a
// shown window paints) and turns the event loop until none of these is left:
//   - a top-level widget, shown or hidden (every window of ours, and Qt's
//     popups that belong to them, goes with the window);
//   - a single-shot timer not yet fired (QTimer::singleShot parents them to
//     the event dispatcher, which lists their registered timers);
//   - a thread of the pool (one ends after Qt's wait for it has returned).
// It then names what is left. A fixture calls it last, once it has let go of
// its own windows and objects, and fails the test when anything is left.
#include "tests/support/WaitUntil.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vmtest {

struct QtLeftovers {
    std::vector<std::string> items;
    bool empty() const { return items.empty(); }
    std::string describe() const {
        std::string text = "left when the test ended:";
        for (const std::string &item : items)
            text += "\n  " + item;
        return text;
    }
};

// The threads of Qt's global pool that this process still has (its tasks in
// /proc by the name Qt gives them), ending ones included. (Other threads are
// not counted: the sanitizers' runtimes keep threads of their own.)
inline int PoolThreadCount() {
    int count = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)")
            ++count;
    }
    return count;
}

inline QtLeftovers FindQtLeftovers() {
    QtLeftovers left;
    for (const QWidget *w : QApplication::topLevelWidgets())
        left.items.push_back(std::string("window ") + w->metaObject()->className() + " \"" +
                             w->windowTitle().toStdString() + "\"" + (w->isVisible() ? " (shown)" : ""));
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        for (QObject *o : dispatcher->children())
            for (const QAbstractEventDispatcher::TimerInfo &t : dispatcher->registeredTimers(o))
                left.items.push_back(std::string("timer ") + o->metaObject()->className() + " of " +
                                     std::to_string(t.interval) + " ms");
    if (const int threads = PoolThreadCount())
        left.items.push_back(std::to_string(threads) + " thread(s) of Qt's global pool");
    return left;
}

// Counts the events delivered on the event-loop thread while it lives.
class DeliveredEvents : public QObject {
public:
    DeliveredEvents() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeliveredEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *) override {
        ++count;
        return false;
    }
    int count = 0;
};

// Delivers what is posted, deferred deletions included (those made outside
// any event handler go only when asked for by name), until a pass delivers
// nothing.
inline void SendPostedWork() {
    for (int pass = 0; pass < 100; ++pass) {
        const DeliveredEvents delivered;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (delivered.count == 0)
            return;
    }
}

inline QtLeftovers SettleQt(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    QtLeftovers left;
    WaitUntil(
        [&] {
            SendPostedWork();
            // Its threads leave once they are told; a later paint starts new ones.
            QThreadPool::globalInstance()->waitForDone();
            left = FindQtLeftovers();
            return left.empty();
        },
        limit,
        [] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    return left;
}

} // namespace vmtest
