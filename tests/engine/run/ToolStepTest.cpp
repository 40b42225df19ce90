// The QuickTime tool's steps on the windows' workers: two windows export at
// once through the one plug-in, and 中止, the progress window's stop and Quit
// end an export of a five-minute movie where it stands, with no output left
// and the window ready for the next job.
#include "RunTestSupport.h"

#include "platform/framework/ui/Application.h"

namespace runtest {
namespace {

// An export with the 3GPP exporter's own settings (the INI holds none).
std::string exportLine(const fs::path &ini) {
    return "\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" -c \"" + ini.string() +
           "\" -t 3gpp \"<%InputFile%>\" \"<%OutputFile%>.3gp\"\"";
}

const std::string kExportBegins = "Convert movie to file....";

class ToolStepTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        ini_ = root() / "none.ini";
        std::ofstream(ini_, std::ios::binary) << "[0]\r\nchilds=0\r\n";
    }

    // A five-minute movie, made once for the test program (its export takes
    // many seconds, so a stop always comes in the middle of it).
    fs::path longMovie(const std::string &name) {
        static const fs::path made = [] {
            const fs::path folder = fs::path(VIDMORI_BINARY_DIR) / "test-media";
            const fs::path file = folder / "five-minutes.mov";
            if (!fs::exists(file)) {
                const fs::path part = folder / ("five-minutes-" + std::to_string(::getpid()) + ".mov");
                fs::create_directories(folder);
                run({"ffmpeg",    "-v",    "error", "-y",
                     "-f",        "lavfi", "-i",    "testsrc=d=300:s=160x120:r=10",
                     "-f",        "lavfi", "-i",    "sine=d=300",
                     "-c:v",      "mpeg4", "-c:a",  "aac",
                     "-shortest", "-f",    "mov",   part.string()});
                fs::rename(part, file);
            }
            return file;
        }();
        const fs::path input = media() / name;
        fs::create_directories(media());
        fs::copy_file(made, input, fs::copy_options::overwrite_existing);
        return input;
    }

    // The window's export has begun (its line reached the log).
    static bool exporting(cWin &w) {
        return w.RunState().toolRunning && w.LogEf->Text().find(kExportBegins) != std::string::npos;
    }

    // No movie output anywhere: beside the inputs, in the Trash, in the work folders.
    void expectNoOutput() {
        for (const fs::path &folder : {media(), trash()}) {
            std::error_code ec;
            for (const auto &e : fs::recursive_directory_iterator(folder, ec))
                EXPECT_NE(e.path().extension(), ".3gp") << e.path();
        }
    }

    fs::path ini_;
};

TEST_F(ToolStepTest, TwoWindowsExportAtOnceThroughTheOnePlugIn) {
    const fs::path a = longMovie("a.mov");
    const fs::path b = longMovie("b.mov");
    cWin &main = newWindow();
    auto jobA = queue(main, a, {exportLine(ini_)});
    main.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return exporting(main); })) << main.LogEf->Text();
    std::shared_ptr<CConvSetting> jobB;
    cWin &progress = progressOnlyWindow(b, {exportLine(ini_)}, &jobB);
    ASSERT_TRUE(waitUntil([&] { return exporting(progress); })) << progress.LogEf->Text();
    EXPECT_TRUE(main.RunState().toolRunning) << "both exports run at the same time";

    ASSERT_TRUE(waitUntil([&] { return idle(main) && progress.Closed(); }, 600000));
    for (const auto &job : {jobA, jobB}) {
        EXPECT_EQ(job->ErrNum, 0) << job->InputFile;
        const Probe p = probe(job->OutputRealFile);
        EXPECT_NE(p.format.find("3gp"), std::string::npos) << job->OutputRealFile;
        EXPECT_EQ(p.video.size(), 1u);
        EXPECT_EQ(p.audio.size(), 1u);
    }
}

TEST_F(ToolStepTest, AStopEndsTheExportWhereItStandsAndTheNextJobRuns) {
    struct Case {
        const char *what;
        bool progressOnly;
        std::int32_t errNum;
    };
    for (const Case &c : {Case{"中止", false, -128}, Case{"the progress window's stop", true, -60}}) {
        SCOPED_TRACE(c.what);
        const fs::path input = longMovie("long.mov");
        std::shared_ptr<CConvSetting> job;
        cWin *w = nullptr;
        if (c.progressOnly) {
            w = &progressOnlyWindow(input, {exportLine(ini_)}, &job);
        } else {
            w = &newWindow();
            job = queue(*w, input, {exportLine(ini_)});
            w->DoStartAction();
        }
        ASSERT_TRUE(waitUntil([&] { return exporting(*w); })) << w->LogEf->Text();
        if (c.progressOnly)
            DownProgressWindow::Existing()->dStp_MouseDown(0, 5, 5);
        else
            w->StopPB[1]->Push();
        ASSERT_TRUE(waitUntil([&] { return !w->tccs && !w->RunState().toolRunning; })) << w->LogEf->Text();
        const std::string log = w->LogEf->Text();
        EXPECT_EQ(job->ErrNum, c.errNum) << log;
        EXPECT_NE(log.find("A>Export: cancelled"), std::string::npos) << "the export ended early\n" << log;
        expectNoOutput();

        if (!c.progressOnly) {
            // The window takes the next job as ever: a file added with 自動
            // ticked starts by itself.
            const fs::path shortInput = media() / "short.mov";
            makeMovie(shortInput, 1.0);
            w->AutoCB->SetValue(true);
            auto next = add(*w, shortInput, {exportLine(ini_)});
            ASSERT_TRUE(next);
            ASSERT_TRUE(waitUntil([&] { return idle(*w); })) << w->LogEf->Text();
            EXPECT_TRUE(w->mFile.empty()) << "the added file waits for a start that never comes";
            EXPECT_EQ(next->ErrNum, 0) << finishedOf(next).log;
            EXPECT_TRUE(fs::exists(next->OutputRealFile));
            fs::remove(next->OutputRealFile);
        } else {
            ASSERT_TRUE(waitUntil([&] { return w->Closed(); }));
        }
    }
}

TEST_F(ToolStepTest, QuittingDuringAnExportEndsItAndWritesTheQuitResult) {
    int quits = 0;
    fw::SetQuitAction([&] { ++quits; });
    const fs::path input = longMovie("long.mov");
    cWin &w = newWindow();
    auto job = queue(w, input, {exportLine(ini_)});
    const fs::path jobFile = root() / "long.vjb";
    ASSERT_TRUE(job->WriteData(fw::FolderItem::FromPath(jobFile.string()), false));
    w.DoStartAction();
    ASSERT_TRUE(waitUntil([&] { return exporting(w); })) << w.LogEf->Text();

    fw::DialogScript::Push(fw::DialogAnswer::Press("終了"));
    EXPECT_TRUE(fw::Quit());
    fw::SetQuitAction({});
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(waitUntil([&] { return !w.RunState().toolRunning; })) << w.LogEf->Text();
    EXPECT_NE(w.LogEf->Text().find("A>Export: cancelled"), std::string::npos) << w.LogEf->Text();
    CConvSetting back;
    ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(jobFile.string()), true));
    EXPECT_EQ(back.ErrNum, -128);
    EXPECT_EQ(back.ErrStr, "アプリケーション終了による変換中止");
    expectNoOutput();
}

} // namespace
} // namespace runtest
