#pragma once
// Test support for code built on the widget layer (header only; include it
// from a GoogleTest executable, never from the library).
//
//   - UiEnvironment creates the QApplication once for the test executable,
//     turns the dialog script on and makes every unanswered dialog, unfitting
//     answer and event-handler exception a test failure. Register it with
//     VM_UI_TEST_ENVIRONMENT() in one source file of the executable.
//   - UiTest is a fixture that starts each test with an empty dialog script
//     and beep count, and fails a test that leaves scripted answers unused.
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/EventGuard.h"
#include "platform/framework/ui/System.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace fw::testing {

class UiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "vidmori-tests";
            static char *argv[] = {name, nullptr};
            app_ = std::make_unique<QApplication>(argc, argv);
        }
        DialogScript::SetActive(true);
        InstallHandlers();
    }
    // Unanswered dialogs and handler exceptions become test failures.
    static void InstallHandlers() {
        DialogScript::SetFailureHandler(
            [](const std::string &m) { ADD_FAILURE() << "dialog script: " << m; });
        SetEventExceptionHandler([](const std::string &m) {
            if (expectExceptions() == 0)
                ADD_FAILURE() << "event handler threw: " << m;
            else
                ++caughtExceptions();
        });
    }
    void TearDown() override {
        SetEventExceptionHandler({});
        DialogScript::SetFailureHandler({});
        // Before static destruction, while Qt's own globals still stand.
        app_.reset();
    }

    // While a test expects handler exceptions they are counted, not failures.
    static int &expectExceptions() {
        static int n = 0;
        return n;
    }
    static int &caughtExceptions() {
        static int n = 0;
        return n;
    }

private:
    std::unique_ptr<QApplication> app_;
};

// Counts the handler exceptions reported while it lives instead of failing.
class ExpectHandlerExceptions {
public:
    ExpectHandlerExceptions() {
        ++UiEnvironment::expectExceptions();
        start_ = UiEnvironment::caughtExceptions();
    }
    ~ExpectHandlerExceptions() { --UiEnvironment::expectExceptions(); }
    int Count() const { return UiEnvironment::caughtExceptions() - start_; }

private:
    int start_ = 0;
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogScript::Clear();
        ResetBeepCount();
    }
    void TearDown() override {
        EXPECT_EQ(DialogScript::Pending(), 0) << "scripted dialog answers were not used";
        DialogScript::Clear();
    }
};

} // namespace fw::testing

// Registers the environment from a static initialiser of the including file.
#define VM_UI_TEST_ENVIRONMENT()                                                                             \
    static ::testing::Environment *const vmUiTestEnvironment =                                               \
        ::testing::AddGlobalTestEnvironment(new ::fw::testing::UiEnvironment)
