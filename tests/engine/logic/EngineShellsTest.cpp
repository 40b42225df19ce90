// The shells with the system's ffmpeg and curl as real child processes, fed
// with lines the expander made.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/logic/CommandExpander.h"
#include "engine/logic/EngineShells.h"
#include "engine/logic/FFmpegMonitor.h"
#include "engine/logic/OutputStage.h"
#include "engine/logic/ShellMonitor.h"
#include "settings/CConvSetting.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

class Shells : public enginetest::TempHome {
protected:
    // A short movie made by ffmpeg's test sources.
    void makeMovie(const fs::path &p) {
        // ffmpeg does not create missing folders for its output.
        fs::create_directories(p.parent_path());
        // One second at rate 5 makes five frames; that length is where the bar maximum of 1 in a
        // later test comes from.
        const auto r = fw::Shell::Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                       "testsrc=duration=1:size=64x48:rate=5", "-y", p.string()},
                                      60000);
        ASSERT_TRUE(r.status.Ok()) << r.output;
    }
    struct Outcome {
        bool completed = false;
        std::int32_t bar = 0, maximum = 0;
        fw::ShellStatus status;
        bool refused = false;
    };
    // Runs argv in the ffmpeg shell, reading its output the way the step does.
    Outcome ffmpeg(const std::vector<std::string> &argv, CConvSetting &job) {
        ffmpegShell sh;
        engine::FFmpegOutputMonitor m;
        Outcome o;
        EXPECT_TRUE(sh.Execute(argv));
        // Each round polls, then reads, then looks at IsCmp, so the round that ends the wait has
        // already read the output. If the wait gives up first, completed stays false.
        o.completed = vmtest::WaitUntil([&] {
            sh.Poll();
            // The current bar value goes back into Read on each round, and job is where Read
            // leaves an error. A result without a value leaves the old one in place.
            const auto u = m.Read(sh.ReadAll(), o.bar, job);
            if (u.barValue)
                o.bar = *u.barValue;
            if (u.barMaximum)
                o.maximum = *u.barMaximum;
            return sh.IsCmp;
        });
        o.status = sh.Status();
        o.refused = sh.OverwriteRefused;
        return o;
    }
};

TEST_F(Shells, OverwritePromptIsAnsweredNo) {
    const fs::path in = root / "in.mp4", out = root / "out.mp4";
    makeMovie(in);
    enginetest::writeFile(out, "keep me");
    CConvSetting job;
    // Without -y ffmpeg asks before replacing an existing file; the answer no makes it exit with
    // code 1 and leaves "keep me" untouched.
    const auto o = ffmpeg({"ffmpeg", "-i", in.string(), out.string()}, job);
    ASSERT_TRUE(o.completed);
    EXPECT_TRUE(o.refused);
    EXPECT_EQ(job.ErrNum, engine::ErrFFmpegExit);
    EXPECT_EQ(job.ErrStr, engine::kErrStrOutputExists);
    const auto exit = engine::FFmpegExitError(o.status);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->text, "ffmpeg exit 1");
    EXPECT_EQ(enginetest::readFile(out), "keep me");
}

// The question may be taken by a ReadAll before any Poll has looked at the
// output (ReadAll reads on from the pipe): it is answered all the same.
TEST_F(Shells, AQuestionTakenBeforeAPollSawItIsAnsweredNo) {
    const fs::path in = root / "in.mp4", out = root / "out.mp4";
    makeMovie(in);
    enginetest::writeFile(out, "keep me");
    ffmpegShell sh;
    ASSERT_TRUE(sh.Execute({"ffmpeg", "-i", in.string(), out.string()}));
    std::string taken;
    // This loop does not call Poll, so ReadAll alone takes the question. The pieces are joined
    // because the prompt may arrive split over several reads.
    ASSERT_TRUE(vmtest::WaitUntil([&] {
        taken += sh.ReadAll();
        return taken.find("Overwrite? [y/N]") != std::string::npos;
    })) << taken;
    // ffmpeg waits for an answer to its question, so it can end here only once one has been
    // written to it.
    ASSERT_TRUE(vmtest::WaitUntil([&] {
        sh.Poll();
        return sh.IsCmp;
    }));
    EXPECT_TRUE(sh.OverwriteRefused);
    EXPECT_EQ(sh.Status().code, 1);
    EXPECT_EQ(enginetest::readFile(out), "keep me");
}

TEST_F(Shells, ExpandedLineWithAnOddInputNameRuns) {
    const fs::path app = root / "Clipmori";
    fs::create_directories(app / "cores");
    // command -v is built into the shell, hence sh -c. Its output ends in a newline, which is cut
    // off before the path becomes the link's target.
    const auto which = fw::Shell::Run({"sh", "-c", "command -v ffmpeg"});
    fs::create_symlink(which.output.substr(0, which.output.find('\n')), app / "cores/ffmpeg");
    // The quotes, dollar sign, back quote, semicolon, spaces and Japanese letters in this name
    // must all reach ffmpeg as part of one argument.
    const fs::path in = root / "m" / "a\"b$c`d;e f'g 日本.mp4";
    makeMovie(in);

    engine::CommandExpander ex;
    ex.env.appPath = app.string();
    ex.env.tempFolderPath = (root / "work").string();
    CConvSetting job;
    job.Command = {
        R"(""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -title "<%Title%>" -vcodec mpeg4 -f 3gp "<%OutputFile%>.3gp"")"};
    // If a shell ever read this title, it would create a file named pwned; the two checks at the
    // end look for it in root and in the current folder.
    job.InputTitle = "$(touch pwned) `id`";
    const auto r = ex.SetCmdArg(job, fw::FolderItem::FromPath(in.string()));
    ASSERT_EQ(r.commands.size(), 1u);
    ASSERT_TRUE(r.commands[0].Runnable()) << r.commands[0].refusal;

    const auto o = ffmpeg(r.commands[0].argv, job);
    ASSERT_TRUE(o.completed);
    EXPECT_TRUE(o.status.Ok()) << o.status.code;
    EXPECT_EQ(job.ErrNum, 0) << job.ErrStr;
    EXPECT_EQ(o.maximum, 1);
    ASSERT_TRUE(ex.cache.OutputRealFi);
    EXPECT_EQ(ex.cache.OutputRealFi->POSIXPath(), (root / "m" / "a\"b$c`d;e f'g 日本.3gp").string());
    // ffmpeg made the output in the job's private folder; the finish moves it into place.
    ASSERT_TRUE(ex.OutputStageOfJob());
    // This has to follow the end of ffmpeg, since it moves the finished output. The result holds
    // the final file, or an error text to show when there is none.
    const auto placed = ex.OutputStageOfJob()->Place();
    ASSERT_TRUE(placed.file) << placed.error;
    EXPECT_EQ(*placed.file, *ex.cache.OutputRealFi);
    EXPECT_TRUE(ex.cache.OutputRealFi->Exists());
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(Shells, CurlReadsItsCredentialsOnItsInputAndFails) {
    engine::CommandExpander ex;
    ex.env.tempFolderPath = (root / "work").string();
    CConvSetting job;
    // The file URL names a path that does not exist, so curl fails without using a network, with
    // exit code 37, its code for a file it could not read.
    job.Command = {R"("curl -U me:secret -o "<%InputFile%>" 'file:///nonexistent/vidmori'")"};
    enginetest::writeFile(root / "dl" / "target.bin", "");
    const auto r = ex.SetCmdArg(job, fw::FolderItem::FromPath((root / "dl/target.bin").string()));
    ASSERT_EQ(r.commands.size(), 1u);
    const auto &cmd = r.commands[0];
    ASSERT_TRUE(cmd.Runnable()) << cmd.refusal;

    ASSERT_FALSE(cmd.standardInput.empty());
    MyShell sh;
    ASSERT_TRUE(sh.Execute(cmd.argv));
    ASSERT_TRUE(sh.Write(cmd.standardInput)); // as the download step hands it over
    // Closing the input marks the end of the config; curl reads that to the end before it starts
    // the transfer, so without this call it would keep waiting.
    sh.CloseInput();
    EXPECT_EQ(sh.mCmd, "curl");
    std::string output;
    ASSERT_TRUE(vmtest::WaitUntil([&] {
        sh.Poll();
        output += sh.ReadAll();
        return sh.IsCmp;
    }));
    EXPECT_EQ(output.find("warning"), std::string::npos) << output; // curl read its config
    const auto e = engine::CommandExitError(sh.mCmd, sh.Status());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number, engine::ErrCommandExit);
    EXPECT_EQ(e->text, "curl exit 37");
    const auto poll = engine::ReadShellOutput(output, true);
    EXPECT_TRUE(poll.any);
}

} // namespace
