/*
 * Checks the line log twice over: writeLn to a sink passed by pointer, and writeLn and errorLn to
 * a current target that TargetCWinGuard sets for its own lifetime. StringLogSink collects the
 * output, so tests compare exact text. The target belongs to one thread and doesn't keep its sink
 * alive; with no live target, lines are dropped without an error.
 */
#include "foundation/OrlanLapperLog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace OrlanLapper;

TEST(OrlanLapperLog, LineForms) {
    struct Case {
        const char *text, *label, *line;
    };
    const std::vector<Case> cases = {
        {"Result", "", "Result\n"},
        {"", "Result", "Result=\n"},
        {"", "", "\n"},
        {"12", "size", "size=12\n"},
        {"A>入力ファイルを開けませんでした。", "", "A>入力ファイルを開けませんでした。\n"},
    };
    for (const auto &c : cases) {
        StringLogSink sink;
        // The text is the earlier argument but the later part of the line: "12" with label "size"
        // gives "size=12". An empty label drops the "=" too.
        writeLn(&sink, c.text, c.label);
        EXPECT_EQ(sink.Text(), c.line) << c.text << "|" << c.label;
    }
    writeLn(nullptr, "nothing", "x"); // a window of none: no line, no failure
}

TEST(OrlanLapperLog, TargetWindowIsSetOnlyAroundAToolCall) {
    auto sink = std::make_shared<StringLogSink>();
    writeLn("before", "");
    errorLn("before");
    EXPECT_FALSE(gTargetCWin());
    {
        TargetCWinGuard guard(sink);
        EXPECT_EQ(gTargetCWin(), sink);
        writeLn("banner", "");
        errorLn("A>Warning");
        writeLn("v", "k");
        {
            auto other = std::make_shared<StringLogSink>();
            // The inner guard replaces the target and puts the outer one back when this block
            // ends, so "back" lands in the first sink again.
            TargetCWinGuard inner(other);
            writeLn("to other", "");
            EXPECT_EQ(other->Text(), "to other\n");
        }
        writeLn("back", "");
    }
    writeLn("after", "");
    EXPECT_EQ(sink->Text(), "banner\nA>Warning\nk=v\nback\n");
    EXPECT_FALSE(gTargetCWin());
}

TEST(OrlanLapperLog, LinesToAClosedWindowAreDropped) {
    auto sink = std::make_shared<StringLogSink>();
    TargetCWinGuard guard(sink);
    sink.reset(); // the window closes while the tool runs
    writeLn("late", "");
    errorLn("late");
    EXPECT_FALSE(gTargetCWin());
}

TEST(OrlanLapperLog, EachThreadHasItsOwnTarget) {
    auto a = std::make_shared<StringLogSink>();
    auto b = std::make_shared<StringLogSink>();
    const auto tool = [](std::shared_ptr<StringLogSink> window, const char *name) {
        TargetCWinGuard guard(window);
        for (int i = 0; i < 100; ++i)
            writeLn(name, "");
    };
    std::thread t1(tool, a, "a");
    std::thread t2(tool, b, "b");
    t1.join();
    t2.join();
    EXPECT_EQ(a->Text().find('b'), std::string::npos);
    EXPECT_EQ(b->Text().find('a'), std::string::npos);
    // 100 lines of "a" plus a newline make 200 bytes, so no line was lost.
    EXPECT_EQ(a->Text().size(), 200u);
}
