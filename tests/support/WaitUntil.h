#pragma once
// Waiting for a condition in a test: done() is asked again and again until it
// holds. The limit only keeps a broken build from hanging the run; no test
// relies on it.
//
// Between two looks WaitUntil sleeps a few milliseconds: for what happens on
// other threads or in other processes (a child's output, a file it writes, a
// worker's flag). Where the condition needs Qt's event loop to turn (queued
// calls, timers, sockets), use QTest::qWaitFor, which runs one pass of the
// loop between its looks, or pass `between` a call that turns the loop for
// longer (QTest::qWait) where thousands of turns must happen in the wait.
#include <chrono>
#include <thread>

namespace vmtest {

template <typename Done, typename Between>
bool WaitUntil(Done &&done, std::chrono::milliseconds limit, Between &&between) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        between();
    }
    return true;
}

template <typename Done>
bool WaitUntil(Done &&done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return WaitUntil(done, limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
}

} // namespace vmtest
