#pragma once
// Waiting for a condition in a test: done() is asked again every few
// milliseconds until it holds. The limit only keeps a broken build from
// hanging the run; no test relies on it.
//
// For what happens on other threads or in other processes (a child's output,
// a file it writes, a worker's flag). Where the condition needs Qt's event
// loop to turn (queued calls, timers, sockets), use QTest::qWaitFor instead,
// which runs the loop between its looks.
#include <chrono>
#include <thread>

namespace vmtest {

template <typename Done>
bool WaitUntil(Done &&done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace vmtest
