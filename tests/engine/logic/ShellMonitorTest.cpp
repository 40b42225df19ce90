#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/logic/JobErrors.h"
#include "engine/logic/ShellMonitor.h"

namespace {

using engine::ReadShellOutput;

TEST(ShellMonitor, RecordedCurlMeter) {
    const auto rec = enginetest::loadRecording("curl-download");
    ASSERT_EQ(rec.chunks.size(), 5u);
    struct Case {
        std::string name;
        std::string chunk;
        std::int32_t percent;
        std::string caption;
    };
    const std::vector<Case> cases = {
        // The two header lines and the first updates in one read: the header's columns are read.
        {"header", rec.chunks[0], 0, "Time Left: 0:00:02 / Received: ReceiB"},
        {"one update", rec.chunks[1], 40, "Time Left: 0:00:02 / Received: 781kB"},
        // Two updates in one read: percent and amount from the first, time left from the last.
        {"two updates", rec.chunks[1] + rec.chunks[2], 40, "Time Left: 0:00:01 / Received: 781kB"},
        {"done", rec.chunks[4], 100, "Time Left: :--:-- / Received: 1953kB"},
    };
    for (const auto &c : cases) {
        const auto p = ReadShellOutput(c.chunk, true);
        ASSERT_TRUE(p.any) << c.name;
        EXPECT_EQ(p.barValue, c.percent) << c.name;
        EXPECT_EQ(p.leftTime, c.caption) << c.name;
        // The first carriage return goes; the rest is logged and shown as it came.
        std::string expected = c.chunk;
        expected.erase(expected.find('\r'), 1);
        EXPECT_EQ(p.message, expected) << c.name;
    }
}

TEST(ShellMonitor, OtherProgramsAndEmptyPolls) {
    const auto p = ReadShellOutput("fix title\n", false);
    EXPECT_TRUE(p.any);
    EXPECT_EQ(p.message, "fix title\n");
    EXPECT_FALSE(p.barValue);
    EXPECT_FALSE(p.leftTime);
    EXPECT_FALSE(ReadShellOutput("", true).any);
    EXPECT_FALSE(ReadShellOutput("\r", true).any);
    const auto short1 = engine::ReadCurlMeter("7");
    EXPECT_EQ(short1.percent, 7);
    EXPECT_EQ(short1.timeLeft, "7");
    EXPECT_EQ(short1.received, "7");
}

TEST(JobErrorsTest, ExitStatusesOfChildren) {
    using K = fw::ShellStatus::Kind;
    auto status = [](K kind, int code) {
        fw::ShellStatus s;
        s.kind = kind;
        s.code = code;
        return s;
    };
    struct Case {
        std::string program; // empty: the ffmpeg rule
        fw::ShellStatus status;
        std::optional<std::string> text;
        std::int32_t number;
    };
    const auto curl404 = enginetest::loadRecording("curl-404");
    const std::vector<Case> cases = {
        {"", status(K::Exited, 0), std::nullopt, 0},
        {"", status(K::Exited, 1), "ffmpeg exit 1", 107},
        {"", status(K::Signaled, 11), "ffmpeg signal 11", 107},
        {"", status(K::CouldNotStart, 2), "ffmpeg did not start", 107},
        {"", status(K::StoppedByUs, 15), std::nullopt, 0},
        {"curl", status(K::Exited, curl404.exit), "curl exit 22", 108},
        {"/usr/bin/curl", status(K::Exited, 0), std::nullopt, 0},
        {"/app/cores/tagwright", status(K::Exited, 1), std::nullopt, 0},
        {"/bin/false", status(K::Exited, 1), "false exit 1", 108},
    };
    for (const auto &c : cases) {
        const auto e = c.program.empty() ? engine::FFmpegExitError(c.status)
                                         : engine::CommandExitError(c.program, c.status);
        ASSERT_EQ(e.has_value(), c.text.has_value()) << c.program << " " << c.status.code;
        if (e) {
            EXPECT_EQ(e->text, *c.text);
            EXPECT_EQ(e->number, c.number);
        }
    }
}

TEST(JobErrorsTest, TableHoldsEveryNumberTheEngineSets) {
    const std::vector<std::pair<std::int32_t, std::string>> expected = {
        {0, ""},
        {-128, ""},
        {-60, ""},
        {-40, "User canceled..."},
        {101, "Unsupported codec"},
        {102, "Incorrect codec"},
        {103, "Not Supported"},
        {104, "Unrecognized option"},
        {105, "Unable error"},
        {106, "Unknown format"},
        {107, "ffmpeg exit"},
        {108, "command exit"},
        {109, "No output file"},
        {110, "Input file missing"},
        {111, "Internal error"},
        {112, "Delivery failed"},
        {113, "Output folder missing"},
    };
    ASSERT_EQ(engine::JobErrorTable().size(), expected.size());
    for (const auto &[number, text] : expected) {
        const auto row = engine::FindJobError(number);
        ASSERT_TRUE(row) << number;
        EXPECT_EQ(row->text, text);
    }
    EXPECT_FALSE(engine::FindJobError(-2)); // a tool's own result
}

} // namespace
