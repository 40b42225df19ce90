// The queue driver and the steps around it: the job list's edited cells go
// back into their jobs, a row whose job is gone starts nothing, the controls
// follow the run, and the container tools run on a worker thread while the
// event loop stays free.
#include "RunTestSupport.h"

#include <QTimer>
#include <atomic>
#include <stdexcept>

#include "app/ExtEditFieldClass.h"
#include "app/TransMenus.h"
#include "engine/logic/JobErrors.h"
#include "foundation/OrlanLapperLog.h"
#include "tests/support/WaitUntil.h"

namespace runtest {
namespace {

// A line that runs nothing (the iTunes line is passed over).
const std::string kNoop = "\"\"<%AppPath%>\\cores\\VeziZevov\"\"";

// Both inputs hold the same movie, so a job's outcome here depends on its cells, lines and tool,
// not on its media. Their stems, "a" and "b", are the titles queue() gives the jobs.
class QueueDriverTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        // Comes first because makeMovie also creates the media folder that the copy is written
        // into.
        makeMovie(media() / "a.mov");
        fs::copy_file(media() / "a.mov", media() / "b.mov");
    }
};

// The cells are changed after queueing, so the jobs still hold their old values until the driver
// reads the rows. Columns 1, 2, 3 and 6 are title, artist, album and video kind.
TEST_F(QueueDriverTest, TheRowsEditedCellsGoBackIntoTheirJobs) {
    cWin &w = newWindow();
    auto a = queue(w, media() / "a.mov", {"\"\"echo\" \"title=<%Title%>\"\""}, [](CConvSetting &j) {
        j.mTitle = "Old title";
        j.mArtist = "Artist A";
        j.mAlbum = "Album A";
        j.mVideoType = "kVdM";
    });
    auto b = queue(w, media() / "b.mov", {kNoop}, [](CConvSetting &j) { j.mArtist = "Artist B"; });
    fw::Listbox &list = *w.ConvFileList;
    list.SetCell(0, 1, "");
    list.SetCell(0, 2, "");
    list.SetCell(0, 3, "New album");
    list.SetCell(0, 6, "テレビ番組");
    list.SetCell(1, 1, "New title");
    // This text names no video kind, so b's code is still empty after the run, where row 0's text
    // turns "kVdM" into "kVdT".
    list.SetCell(1, 6, "something else");
    runQueue(w);

    // An emptied cell does not wipe a tag: mTitle and mArtist keep their old values, and only
    // InputTitle takes the empty text. A filled cell replaces the tag, as the album shows.
    EXPECT_EQ(a->InputTitle, "");
    EXPECT_EQ(a->mTitle, "Old title");
    EXPECT_EQ(a->mArtist, "Artist A");
    EXPECT_EQ(a->mAlbum, "New album");
    EXPECT_EQ(a->mVideoType, "kVdT");
    EXPECT_NE(finishedOf(a).log.find("title=a\n"), std::string::npos)
        << "an empty title gives the input's name";
    EXPECT_EQ(b->InputTitle, "New title");
    EXPECT_EQ(b->mTitle, "New title");
    EXPECT_EQ(b->mArtist, "Artist B");
    EXPECT_EQ(b->mVideoType, "");
    EXPECT_EQ(list.ListCount(), 0);
    EXPECT_TRUE(w.mFile.empty());
}

TEST_F(QueueDriverTest, ARowWhoseJobIsGoneStartsNoOtherJob) {
    cWin &w = newWindow();
    auto a = queue(w, media() / "a.mov", {kNoop});
    auto b = queue(w, media() / "b.mov", {kNoop});
    // Column 7 ties a row to its job by the job's myID. With 99999 the row matches neither job,
    // while a itself stays queued in the window.
    w.ConvFileList->SetCell(0, 7, "99999");
    w.ConvFileList->SetCell(1, 1, "b's title");
    runQueue(w);
    EXPECT_NE(w.LogEf->Text().find("ジョブのない行を削除しました: a.mov"), std::string::npos)
        << w.LogEf->Text();
    // Both jobs finish, a without a row of its own. Had the driver paired rows and jobs by
    // position, "b's title" or a's cells could have ended up in the wrong job.
    ASSERT_EQ(finishedCount(), 2u);
    EXPECT_EQ(b->InputTitle, "b's title");
    EXPECT_EQ(a->InputTitle, "a") << "the row-less job kept its own values";
}

TEST_F(QueueDriverTest, TheControlsFollowTheRunAndStartWithdrawsAnAbort) {
    cWin &w = newWindow();
    auto a = queue(w, media() / "a.mov", {kLongLine});
    auto b = queue(w, media() / "b.mov", {kNoop});
    w.DoStartAction();
    EXPECT_FALSE(w.StartBB->Enabled());
    // The start only sets the queue going; the child process appears while the event loop turns.
    // The checks below need a's long step to be really running.
    ASSERT_TRUE(waitUntil([&] { return w.Converting() && w.fsh && w.fsh->IsRunning(); }));
    EXPECT_EQ(w.InputFileNameEF->Text(), "変換中：a");
    EXPECT_TRUE(w.InputFileNameEF->Enabled());
    const std::vector<fw::Control *> settings = {w.tclb,         w.SList,       w.FileSelBB, w.OutTypeRB[0],
                                                 w.OutTypeRB[4], w.OutFolderEF, w.iPodEF};
    for (fw::Control *c : settings)
        EXPECT_FALSE(c->Enabled()) << c->Name();
    EXPECT_TRUE(w.StopPB[0]->Enabled());
    EXPECT_TRUE(w.StopPB[1]->Enabled());
    // The command list shows the running job's template as written, with its placeholders not yet
    // expanded.
    EXPECT_EQ(w.clb->ListCount(), 1);
    EXPECT_EQ(w.clb->Cell(0, 0), kLongLine);

    w.StopPB[1]->Push();
    EXPECT_TRUE(w.userStop);
    w.DoStartAction(); // pressed again while the job still runs: the abort is withdrawn
    ASSERT_TRUE(waitUntil([&] { return idle(w) && w.mFile.empty(); })) << w.LogEf->Text();
    // The second start saves the rest of the queue, not the stopped job: a still ends with the
    // stop's -128, and b runs to 0 instead of being left in the list.
    EXPECT_EQ(a->ErrNum, -128);
    EXPECT_EQ(b->ErrNum, 0);

    EXPECT_EQ(w.InputFileNameEF->Text(), "変換中：");
    EXPECT_TRUE(w.tclb->Enabled());
    EXPECT_TRUE(w.OutTypeRB[0]->Enabled());
    EXPECT_FALSE(w.OutTypeRB[3]->Enabled()) << "no iPod to choose";
    EXPECT_FALSE(w.StopPB[0]->Enabled());
    EXPECT_FALSE(w.StopPB[1]->Enabled());
    EXPECT_EQ(w.ConvPBar->Maximum(), 100);
}

// A container tool that logs, waits until it may go on, then answers.
class FakeTool : public tools::ToolObject {
public:
    // A null gate means the tool does not wait. The gate is not owned and has to outlive the run.
    FakeTool(std::int32_t result, bool fail, std::atomic<bool> *gate)
        : result_(result), fail_(fail), gate_(gate) {}
    std::int32_t Run() override {
        // Written before the wait, so the test can see from the log that the tool has started and
        // is still held.
        OrlanLapper::writeLn("A>fake tool ran", "");
        if (gate_)
            vmtest::WaitUntil([this] { return gate_->load(); });
        if (fail_)
            throw std::runtime_error("tool broke");
        return result_;
    }

private:
    std::int32_t result_;
    bool fail_;
    std::atomic<bool> *gate_;
};

// errNum is what the job must end with, and log is the line that must directly follow the tool's
// own line.
struct ToolCase {
    std::string line;
    std::int32_t result;
    bool fail;
    std::int32_t errNum;
    std::string log;
};

TEST_F(QueueDriverTest, ContainerToolsRunOnAWorkerAndTheirResultEndsTheStep) {
    const std::string atom =
        "\"\"<%AppPath%>\\cores\\RADEVuzavur\" \"<%InputFile%>\" \"<%OutputFile%>.mp4\"\"";
    const std::string esds = "\"\"<%AppPath%>\\cores\\ZADADevedez\" \"<%InputFile%>\" -amb 32\"";
    // A tool's result becomes the job's number unchanged, be it -2 or 1. An exception gives 111
    // whatever the result field says, which is why that case carries a 0.
    const std::vector<ToolCase> cases = {
        {esds, 0, false, 0, "Esdsアトム書き換え、完了...\n"},
        {atom, -2, false, -2, "RADEVuzavur Error #=-2\n"},
        {esds, 1, false, 1, "ZadaDevedez Error #=1\n"},
        {atom, 0, true, 111, "Internal error=tool broke\n"},
    };
    cWin &w = newWindow();
    std::atomic<bool> gate{false};
    std::size_t made = 0;
    w.RunState().toolFactory = [&](engine::CommandRunner, const std::vector<std::string> &) {
        // Tools are made in queue order, one for each job, so the counter picks the case. It is 1
        // after the first call, so only the first tool gets the gate; a fifth tool would make at()
        // throw.
        const ToolCase &c = cases.at(made++);
        return std::make_unique<FakeTool>(c.result, c.fail, made == 1 ? &gate : nullptr);
    };
    std::vector<std::shared_ptr<CConvSetting>> jobs;
    for (const ToolCase &c : cases)
        jobs.push_back(queue(w, media() / "a.mov", {c.line, "\"\"echo\" \"after the tool\"\""}));
    w.DoStartAction();

    // The first tool waits: its log line has arrived and the event loop still turns.
    ASSERT_TRUE(waitUntil([&] { return w.LogEf->Text().find("A>fake tool ran") != std::string::npos; }));
    EXPECT_TRUE(w.RunState().toolRunning);
    bool fired = false;
    // The timer can fire only if the main thread's event loop turns while the tool is held, which
    // a tool run on that thread would prevent.
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(waitUntil([&] { return fired; }, 5000));
    gate = true;
    ASSERT_TRUE(waitUntil([&] { return idle(w) && w.mFile.empty(); })) << w.LogEf->Text();

    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const Finished &f = finishedOf(jobs[n]);
        EXPECT_EQ(jobs[n]->ErrNum, cases[n].errNum) << f.log;
        // The tool's line and the result line must be adjacent, so what the worker logged has to
        // reach the log before the step's end is reported.
        EXPECT_NE(f.log.find("A>fake tool ran\n" + cases[n].log), std::string::npos) << f.log;
        // The line after the tool runs only when the tool did its work.
        EXPECT_EQ(f.log.find("after the tool") != std::string::npos, cases[n].errNum == 0) << f.log;
    }
}

TEST_F(QueueDriverTest, JobsOfManyLinesThatEachEndAtOnceRunWithoutNesting) {
    // Lines passed over, and lines skipped after an error, end at once; tens of
    // thousands of them in one job neither nest nor change the outcome.
    constexpr std::size_t kLines = 60000;
    // The line must be refused as a whole. If a shell got to see the semicolon, the touch would
    // leave CANARY in root(), where child processes run.
    const std::string refused = "\"\"<%AppPath%>\\cores\\ffmpeg\" -i x ; touch CANARY\"";
    struct Case {
        std::vector<std::string> templates;
        std::int32_t errNum;
    };
    std::vector<Case> cases(2);
    cases[0].templates.assign(kLines, kNoop);
    cases[0].templates.push_back("\"\"echo\" \"after the passed lines\"\"");
    cases[0].errNum = 0;
    cases[1].templates.assign(kLines, kNoop);
    // Replaces the first passed-over line, so this job also has 60001 lines: the refused one,
    // 59999 that do nothing, and the echo, which must be skipped after the error.
    cases[1].templates.front() = refused;
    cases[1].templates.push_back("\"\"echo\" \"after the passed lines\"\"");
    cases[1].errNum = engine::ErrStepFailed;
    cWin &w = newWindow();
    std::vector<std::shared_ptr<CConvSetting>> jobs;
    for (const Case &c : cases)
        jobs.push_back(queue(w, media() / "a.mov", c.templates));
    runQueue(w);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const Finished &f = finishedOf(jobs[n]);
        EXPECT_EQ(jobs[n]->ErrNum, cases[n].errNum) << f.log.substr(0, 2000);
        EXPECT_EQ(f.log.find("after the passed lines") != std::string::npos, cases[n].errNum == 0);
        // The value is 2 after the failed job as well, so it does not tell success from failure;
        // ErrNum does.
        EXPECT_EQ(jobs[n]->mCVSucceed, 2);
    }
    EXPECT_FALSE(fs::exists(root() / "CANARY"));
}

// The template names no output file, so the tool ends with -2, and that number reaches both the
// job and the log.
TEST_F(QueueDriverTest, TheQuickTimeToolWithoutAnOutputAndWithoutADialogEndsAsCancelled) {
    cWin &w = newWindow();
    auto job =
        queue(w, media() / "a.mov", {"\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" \"<%InputFile%>\" -f\""});
    runQueue(w);
    EXPECT_EQ(job->ErrNum, -2);
    EXPECT_NE(finishedOf(job).log.find("A>ConvertMovieToFile:User cancelled"), std::string::npos)
        << finishedOf(job).log;
    EXPECT_NE(finishedOf(job).log.find("VI3ZARUzirezu Error #=-2"), std::string::npos) << finishedOf(job).log;
}

} // namespace
} // namespace runtest
