#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/logic/FFmpegMonitor.h"
#include "engine/logic/JobErrors.h"
#include "settings/CConvSetting.h"

namespace {

using engine::FFmpegOutputMonitor;

// What a step ends with after reading a run poll by poll.
struct Outcome {
    std::int32_t bar = 0;
    std::int32_t maximum = 0;
    std::string status;
    int estimates = 0;
    std::vector<std::string> log;
    bool prompt = false;
};

Outcome run(const std::vector<std::string> &chunks, CConvSetting &job) {
    FFmpegOutputMonitor m;
    Outcome o;
    auto take = [&](const FFmpegOutputMonitor::Update &u) {
        if (u.barValue)
            o.bar = *u.barValue;
        if (u.barMaximum)
            o.maximum = *u.barMaximum;
        if (u.status)
            o.status = *u.status;
        o.estimates += u.estimate ? 1 : 0;
        o.log.insert(o.log.end(), u.logLines.begin(), u.logLines.end());
        o.prompt = o.prompt || u.overwritePrompt;
    };
    for (const auto &c : chunks)
        take(m.Read(c, o.bar, job));
    take(m.Finish(o.bar, job));
    return o;
}

// The same output cut into pieces of n bytes.
std::vector<std::string> pieces(const std::string &all, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < all.size(); i += n)
        out.push_back(all.substr(i, n));
    return out;
}

TEST(FFmpegMonitor, RecordedConversionMovesTheBarAndKeepsTheLogClean) {
    const auto rec = enginetest::loadRecording("ffmpeg-3gp");
    for (std::size_t piece : {std::size_t(0), std::size_t(7), std::size_t(1)}) {
        CConvSetting job;
        const Outcome o = run(piece ? pieces(rec.all(), piece) : rec.chunks, job);
        EXPECT_EQ(job.ErrNum, 0) << "piece " << piece << ": "
                                 << job.ErrStr; // the title "Unable to Stop" is echo
        EXPECT_EQ(job.myDurStr, "00:00:04.00");
        EXPECT_DOUBLE_EQ(job.myDuration, 4.0);
        EXPECT_EQ(o.maximum, 4);
        EXPECT_EQ(o.bar, 4); // time=00:00:04.03 in the last report
        EXPECT_GE(o.estimates, 4);
        EXPECT_EQ(o.status, "frame=60fps=13 q=2.0L size=99kB time=00:00:04.03 bitrate=200.6kbits/s");
        for (const auto &line : o.log)
            EXPECT_EQ(line.find("time="), std::string::npos) << line;
        EXPECT_NE(std::find(o.log.begin(), o.log.end(), "Stream mapping:"), o.log.end());
    }
}

TEST(FFmpegMonitor, RecordedFailures) {
    struct Case {
        std::string recording;
        std::int32_t errNum;
        std::string errStr;
        bool prompt;
    };
    const std::vector<Case> cases = {
        {"ffmpeg-author", 104, "Unrecognized option", false},
        {"ffmpeg-encoder", 101, "Unsupported codec", false},
        {"ffmpeg-missing", 0, "", false},                   // exit status 1 tells (see JobErrors)
        {"ffmpeg-truncated", 106, "Unknown format", false}, // error lines in the read with progress
        {"ffmpeg-overwrite", 107, "Output file exists", true},
    };
    for (const auto &c : cases) {
        CConvSetting job;
        const Outcome o = run(enginetest::loadRecording(c.recording).chunks, job);
        EXPECT_EQ(job.ErrNum, c.errNum) << c.recording;
        EXPECT_EQ(job.ErrStr, c.errStr) << c.recording;
        EXPECT_EQ(o.prompt, c.prompt) << c.recording;
    }
    // The truncated input's read holds progress too: the bar moved before the error.
    CConvSetting job;
    const Outcome o = run(enginetest::loadRecording("ffmpeg-truncated").chunks, job);
    EXPECT_EQ(o.bar, 11);
    EXPECT_EQ(o.maximum, 20);
}

TEST(FFmpegMonitor, OldAndEdgeMessages) {
    struct Case {
        std::string name;
        std::vector<std::string> chunks;
        std::int32_t mDuration;
        std::int32_t bar, maximum;
        std::string durStr, status;
        std::int32_t errNum;
    };
    const std::string oldReport = "frame=  120 q=3.0 size=   256kB time=83.45 bitrate= 200.0kbits/s\r";
    const std::vector<Case> cases = {
        {"duration once",
         {"  Duration: 00:01:30.50, start: 0.0, bitrate: 1 kb/s\n", "  Duration: 00:09:00.00, s\n"},
         0,
         0,
         90,
         "00:01:30.50",
         "",
         0},
        {"a later input's duration in a later poll",
         {"Input #0, lavfi, from 'sine':\n  Duration: N/A, start: 0.000000, bitrate: N/A\n",
          "Input #1, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mov':\n  Duration: 00:00:01.00, start: 0.0, bitrate: 5 "
          "kb/s\n"},
         0,
         0,
         0,
         "N/A",
         "",
         0},
        {"old time form",
         {oldReport},
         0,
         83,
         0,
         "",
         "frame=120 q=3.0 size=256kB time=83.45 bitrate=200.0kbits/s",
         0},
        {"no bits/s", {"frame=1 size=0kB time=00:00:09.00 bitrate=N/A speed=1x\r"}, 0, 0, 0, "", "", 0},
        {"job duration", {"Press [q] to stop\n"}, 125, 0, 125, "2分05秒", "", 0},
        {"first phrase wins", {"Unknown format\nUnsupported codec x\n"}, 0, 0, 0, "", "", 101},
        {"lower case", {"unable to open x\n"}, 0, 0, 0, "", "", 105},
        {"bar never moves back",
         {oldReport, "frame=1 q=1 size=1kB time=00:00:10.00 bitrate=1kbits/s\r"},
         0,
         83,
         0,
         "",
         "frame=1 q=1 size=1kB time=00:00:10.00 bitrate=1kbits/s",
         0},
        {"echoed name",
         {"Input #0, mov, from 'Unable.mov':\n    title : Not Supported\n"},
         0,
         0,
         0,
         "",
         "",
         0},
    };
    for (const auto &c : cases) {
        CConvSetting job;
        job.mDuration = c.mDuration;
        const Outcome o = run(c.chunks, job);
        EXPECT_EQ(o.bar, c.bar) << c.name;
        EXPECT_EQ(o.maximum, c.maximum) << c.name;
        EXPECT_EQ(job.myDurStr, c.durStr) << c.name;
        EXPECT_EQ(o.status, c.status) << c.name;
        EXPECT_EQ(job.ErrNum, c.errNum) << c.name;
    }
}

TEST(FFmpegMonitor, ErrorPhraseReplacesAStop) {
    CConvSetting job;
    job.ErrNum = -128;
    FFmpegOutputMonitor m;
    const auto u = m.Read("Unknown encoder 'x'\n", 0, job);
    ASSERT_TRUE(u.error);
    EXPECT_EQ(job.ErrNum, 101);
}

// The question may arrive unfinished (ffmpeg waits) or, when the answer came
// before the read, completed by ffmpeg in the same chunk, or only at the end.
TEST(FFmpegMonitor, OverwriteQuestionInAnyPartOfTheOutput) {
    const std::string question = "File 'out.m4a' already exists. Overwrite? [y/N] ";
    const std::vector<std::vector<std::string>> cases = {
        {question},
        {question + "Not overwriting - exiting\n"},
        {"Input #0, lavfi\n", question + "Not overwriting - exiting\n"},
        {"Input #0, lavfi\n" + question.substr(0, 20), question.substr(20) + "Not overwriting - exiting\n"},
    };
    for (const auto &chunks : cases) {
        SCOPED_TRACE(chunks.back());
        CConvSetting job;
        FFmpegOutputMonitor m;
        bool prompt = false;
        for (const std::string &chunk : chunks)
            prompt = m.Read(chunk, 0, job).overwritePrompt || prompt;
        prompt = m.Finish(0, job).overwritePrompt || prompt;
        EXPECT_TRUE(prompt);
        EXPECT_EQ(job.ErrNum, engine::ErrFFmpegExit);
        EXPECT_EQ(job.ErrStr, engine::kErrStrOutputExists);
    }
    // A question seen only when the step ends counts too.
    CConvSetting job;
    FFmpegOutputMonitor m;
    m.Read("x", 0, job);
    const auto end = m.Finish(0, job);
    EXPECT_FALSE(end.overwritePrompt);
    EXPECT_EQ(job.ErrNum, 0);
}

} // namespace
