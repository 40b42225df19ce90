// The worker type: its work learns of a stop through its token, its results
// come back on the event loop, and its owner's end stops and waits for the
// work and drops what the work still posted. (The test program's event loop
// comes from TimerTest.cpp's environment.)
#include "platform/framework/Worker.h"

#include <gtest/gtest.h>

#include <QtCore/qtestsupport_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Work that runs until its stop is requested, then posts what it saw.
void untilStopped(const fw::Worker &worker, std::stop_token stop, std::atomic<bool> &started,
                  std::function<void(bool)> result) {
    started = true;
    while (!stop.stop_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.Post([result, seen = stop.stop_requested()] { result(seen); });
}

TEST(WorkerTest, AStopReachesTheWorkAndItsResultComesBackOnTheEventLoop) {
    fw::Worker worker;
    const std::thread::id loop = std::this_thread::get_id();
    std::atomic<bool> started = false;
    int results = 0;
    bool stopSeen = false;
    bool onLoop = false;
    worker.Start([&](std::stop_token stop) {
        untilStopped(worker, stop, started, [&](bool seen) {
            ++results;
            stopSeen = seen;
            onLoop = std::this_thread::get_id() == loop;
        });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 10000));
    EXPECT_FALSE(worker.StopRequested());
    worker.RequestStop();
    EXPECT_TRUE(worker.StopRequested());
    ASSERT_TRUE(QTest::qWaitFor([&] { return results > 0; }, 10000));
    EXPECT_TRUE(stopSeen);
    EXPECT_TRUE(onLoop);

    // The next work runs with a fresh stop.
    bool again = true;
    worker.Start([&](std::stop_token stop) { worker.Post([&, s = stop.stop_requested()] { again = s; }); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again; }, 10000));
    EXPECT_EQ(results, 1);
}

TEST(WorkerTest, TheOwnersEndStopsAndWaitsForTheWorkAndDropsItsResults) {
    std::atomic<bool> started = false;
    std::atomic<bool> returned = false;
    bool delivered = false;
    {
        fw::Worker worker;
        worker.Start([&](std::stop_token stop) {
            untilStopped(worker, stop, started, [&](bool) { delivered = true; });
            returned = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return started.load(); }, 10000));
    } // without the stop this would wait for ever
    EXPECT_TRUE(returned);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered) << "a result posted for an owner that has gone";
}

} // namespace
