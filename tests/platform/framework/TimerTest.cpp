/*
 * Runs timers on a Qt event loop and counts how often their actions are called. The environment
 * supplies the application object the loop needs before the first test starts, and the fixture
 * collects reported exceptions for the length of one test. A test arms a timer with SetMode, lets
 * the loop run until enough fires have come, then waits a little longer to catch fires that should
 * not come. Counters are plain integers, as the actions run from the loop that the test itself is
 * turning.
 */
#include "platform/framework/Timer.h"
#include "platform/framework/Exceptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtCore/qtestsupport_core.h>
#include <functional>
#include <memory>
#include <stdexcept>

using fw::Timer;

namespace {

// Timers need an event loop; the test program has none of its own.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    // Qt allows one application object per process, so an existing one is used and left alone;
    // TearDown then has nothing to delete.
    void SetUp() override {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // QCoreApplication keeps referring to argc and argv after its constructor, so they are members
    // rather than locals. They stand before app_ so that they are destroyed after it.
    int argc_ = 1;
    char name_[16] = "framework-tests";
    char *argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

// Registered during static initialization, ahead of the test run. GoogleTest takes ownership of
// the environment and deletes it.
[[maybe_unused]] const auto *const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

// The tests wait for the fires they expect with QTest::qWaitFor; the fixed
// waits after that (QTest::qWait) come before checks that no further fire
// came, which have no condition to wait for.

// Collects what the exception hook receives during one test.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Timer::SetExceptionHandler([this](const std::string &m) { reports.push_back(m); });
    }
    // The handler is shared by all timers and holds a pointer to this fixture, so it must be
    // removed before the fixture goes.
    void TearDown() override { Timer::SetExceptionHandler({}); }
    std::vector<std::string> reports;
};

} // namespace

TEST_F(TimerTest, ModesFireAsTheySay) {
    struct Case {
        const char *name;
        int mode;
        int minFires; // fires the loop waits for
        int fires;    // fires seen after a further wait (-1: at least minFires)
        int modeAfter;
    };
    const std::vector<Case> cases = {
        {"off never fires", Timer::ModeOff, 0, 0, Timer::ModeOff},
        {"once fires one time and turns off", Timer::ModeSingle, 1, 1, Timer::ModeOff},
        {"repeating keeps firing", Timer::ModeMultiple, 4, -1, Timer::ModeMultiple},
    };
    for (const auto &c : cases) {
        int count = 0;
        Timer t(5, [&] { ++count; });
        t.SetMode(c.mode);
        // Ten seconds is only the limit for a slow machine; the wait ends as soon as the count is
        // reached. The "off" row needs no fires and passes at once, so for it the wait of 150 ms
        // that follows is the actual check.
        EXPECT_TRUE(QTest::qWaitFor([&] { return count >= c.minFires; }, 10000)) << c.name;
        QTest::qWait(150);
        if (c.fires >= 0)
            EXPECT_EQ(count, c.fires) << c.name;
        else
            EXPECT_GE(count, c.minFires) << c.name;
        EXPECT_EQ(t.Mode(), c.modeAfter) << c.name;
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(TimerTest, OnceTimerMayArmItselfAgainAndBeSwitchedOff) {
    int count = 0;
    Timer t(5);
    // Fires one and two arm the timer again and the third does not, so the count stops at 3. This
    // holds only if a single-shot timer turns itself off before it calls the action; turning off
    // afterwards would undo the mode set inside.
    t.SetAction([&] {
        if (++count < 3)
            t.SetMode(Timer::ModeSingle); // a busy poller looks again later
    });
    t.SetMode(Timer::ModeSingle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return count >= 3; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(t.Mode(), Timer::ModeOff);

    int repeats = 0;
    Timer r(5);
    // Switching off from inside the action must stop a repeating timer at once, with no queued
    // third fire.
    r.SetAction([&] {
        if (++repeats == 2)
            r.SetMode(Timer::ModeOff);
    });
    r.SetMode(Timer::ModeMultiple);
    EXPECT_TRUE(QTest::qWaitFor([&] { return repeats >= 2; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(repeats, 2);
}

TEST_F(TimerTest, ExceptionFromActionIsReportedAndTimerKeepsItsMode) {
    struct Case {
        const char *name;
        std::function<void()> thrower;
        std::string report;
    };
    const std::vector<Case> cases = {
        {"std exception", [] { throw std::runtime_error("broken tick"); }, "broken tick"},
        {"framework exception", [] { throw fw::NilObjectException(); }, "NilObjectException"},
        {"anything else", [] { throw 42; }, "unknown exception"},
    };
    for (const auto &c : cases) {
        reports.clear();
        int count = 0;
        // Counts before it throws, so the count shows fires even though the action never finishes.
        // Reaching three means the exception neither left the event loop nor stopped the timer.
        Timer t(5, [&] {
            ++count;
            c.thrower();
        });
        t.SetMode(Timer::ModeMultiple);
        EXPECT_TRUE(QTest::qWaitFor([&] { return count >= 3; }, 10000)) << c.name;
        t.SetMode(Timer::ModeOff);
        EXPECT_EQ(t.Mode(), Timer::ModeOff);
        // Stops here if reports are missing, since front() needs at least one.
        ASSERT_GE(reports.size(), 3u) << c.name;
        EXPECT_EQ(reports.front(), c.report) << c.name;
    }
}

TEST_F(TimerTest, ActionMayDestroyItsOwnTimer) {
    int count = 0;
    auto t = std::make_unique<Timer>(5);
    // The reset destroys the timer while its own action is running, and possibly this lambda with
    // it. Nothing may follow the reset that uses a capture, and the timer must not touch its
    // members once the action returns.
    t->SetAction([&] {
        ++count;
        t.reset(); // a window that closes from its own timer
    });
    t->SetMode(Timer::ModeMultiple);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !t; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(count, 1);
}

TEST_F(TimerTest, BadModeIsRefused) {
    Timer t;
    // The valid modes end at 2 and start at 0; a refused value leaves the timer as it was, here in
    // its initial state.
    EXPECT_THROW(t.SetMode(3), fw::OutOfBoundsException);
    EXPECT_THROW(t.SetMode(-1), fw::OutOfBoundsException);
    EXPECT_EQ(t.Mode(), Timer::ModeOff);
    EXPECT_EQ(t.Period(), 1000);
}
