// How jobs end: each failure ffmpeg, curl, the tools or the job itself can
// meet gives its own error number and log lines, the queue goes on after a
// failed job, and values from outside (file names, titles) never become
// commands.
#include "RunTestSupport.h"

namespace runtest {
namespace {

struct FailureCase {
    std::string name;
    std::vector<std::string> templates; // "URL" stands for a missing file on the loopback server
    std::string input;                  // the job's input: empty for the test movie, else a file of that name
    std::int32_t errNum;
    std::string errStr;  // empty: not checked
    std::string logText; // a line the job's log holds
};

const std::vector<FailureCase> kFailures = {
    {"unknown encoder",
     {ffmpegLine("-vcodec nosuchcodec \"<%OutputFile%>.mp4\"")},
     "",
     101,
     "Unsupported codec",
     "Unknown encoder"},
    {"bad encoder parameters",
     {ffmpegLine("-vcodec h263 -acodec aac -f 3gp \"<%OutputFile%>.3gp\"")},
     "",
     102,
     "Incorrect codec",
     "incorrect parameters"},
    // The current ffmpeg reports a codec its container cannot hold together with "incorrect codec
    // parameters", which comes first; a stand-in named like ffmpeg prints the phrase alone.
    {"not supported",
     {"\"\"FAKE_FFMPEG\" -i \"<%InputFile%>\" \"<%OutputFile%>.mp4\"\""},
     "",
     103,
     "Not Supported",
     "Codec Not Supported"},
    {"unknown option",
     {ffmpegLine("-nosuchoption 1 \"<%OutputFile%>.mp4\"")},
     "",
     104,
     "Unrecognized option",
     "Unrecognized option 'nosuchoption'"},
    {"no muxer for the name",
     {ffmpegLine("\"<%OutputFile%>.xyzq\"")},
     "",
     105,
     "Unable error",
     "Unable to find a suitable output format"},
    {"unknown format",
     {ffmpegLine("-f nosuchformat \"<%OutputFile%>.mp4\"")},
     "",
     106,
     "Unknown format",
     "is not a suitable output format"},
    {"ffmpeg exits without a known phrase",
     {ffmpegLine("-map 0:5 \"<%OutputFile%>.m4a\"")},
     "",
     107,
     "ffmpeg exit 1",
     "matches no streams"},
    {"ffmpeg asks whether to overwrite",
     {"\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" \"<%InputFile%>.m4a\"\""},
     "",
     107,
     "Output file exists",
     "Overwrite? [y/N]"},
    {"curl download refused",
     {"\"\"curl\" -o \"<%TemporaryFile%>.mov\" --url \"URL\"\"", ffmpegLine("\"<%OutputFile%>.m4a\"")},
     "",
     108,
     "curl exit 22",
     "404"},
    {"no output produced",
     {ffmpegLine("-f ipod \"<%TemporaryFile%>.m4a\""), "\"\"true\" \"<%OutputFile%>.m4a\"\""},
     "",
     109,
     "No output file",
     ""},
    {"missing input", {ffmpegLine("\"<%OutputFile%>.m4a\"")}, "gone.mov", 110, "Input file missing", ""},
    {"shell operator in a template",
     {"\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" \"<%OutputFile%>.m4a\" ; touch CANARY\""},
     "",
     111,
     "Command refused",
     "Command refused="},
    {"container tool on a file that is no movie",
     {"\"\"<%AppPath%>\\cores\\RADEVuzavur\" \"<%InputFile%>\" \"<%OutputFile%>.mp4\" "
      "\"RADEVuzavur_iPod.ini\"\""},
     "notes.txt",
     -1,
     "入力ファイルはMP4/3GPPのムービーではありません。", // the tool's own words
     "RADEVuzavur Error #=-1"},
};

class JobResultsTest : public RunTest {};

TEST_F(JobResultsTest, EachFailureEndsItsJobWithItsNumberAndTheQueueGoesOn) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    std::ofstream(media() / "clip.mov.m4a") << "an older file"; // in the way of the overwrite case
    fs::create_directories(root() / "served");
    LoopbackServer server(root() / "served");
    fs::create_directories(root() / "other");
    std::ofstream(root() / "other" / "notes.txt") << "not a movie";
    const fs::path fake = root() / "bin" / "fake-ffmpeg";
    fs::create_directories(fake.parent_path());
    std::ofstream(fake) << "#!/bin/sh\nprintf 'Codec Not Supported\\n'\nexit 1\n";
    fs::permissions(fake, fs::perms::owner_all);

    cWin &w = newWindow();
    std::vector<std::shared_ptr<CConvSetting>> jobs;
    for (const FailureCase &c : kFailures) {
        std::vector<std::string> templates;
        for (std::string t : c.templates) {
            if (const auto at = t.find("\"URL\""); at != std::string::npos)
                t.replace(at + 1, 3, server.Url("missing.mov"));
            if (const auto at = t.find("FAKE_FFMPEG"); at != std::string::npos)
                t.replace(at, 11, fake.string());
            templates.push_back(t);
        }
        jobs.push_back(queue(w, c.input.empty() ? input : root() / "other" / c.input, templates));
        jobs.back()->OutputRealFile =
            (root() / "an earlier run.m4a").string(); // read back from a result file
    }
    // After all of them, a job that succeeds (the iTunes line is passed over).
    auto last = queue(w, input,
                      {ffmpegLine("-vn -acodec aac \"<%OutputFile%>.m4a\""),
                       "\"\"<%AppPath%>\\cores\\VeziZevov\" \"<%OutputFile%>.m4a\"\""});
    runQueue(w);

    for (std::size_t n = 0; n < kFailures.size(); ++n) {
        const FailureCase &c = kFailures[n];
        SCOPED_TRACE(c.name);
        const Finished &f = finishedOf(jobs[n]);
        EXPECT_EQ(jobs[n]->ErrNum, c.errNum) << f.log;
        if (!c.errStr.empty()) {
            EXPECT_EQ(jobs[n]->ErrStr, c.errStr);
        }
        EXPECT_EQ(jobs[n]->mCVSucceed, 2);
        EXPECT_TRUE(jobs[n]->OutputRealFile.empty());
        EXPECT_NE(f.log.find("正しく出力できませんでした...\n" + jobs[n]->ErrStr +
                             " Error#=" + std::to_string(c.errNum) + "\n"),
                  std::string::npos)
            << f.log;
        if (!c.logText.empty()) {
            EXPECT_NE(f.log.find(c.logText), std::string::npos) << f.log;
        }
        // The finishing line names the input, also when it was never found.
        const std::string name = c.input.empty() ? "clip.mov" : c.input;
        EXPECT_NE(f.log.find("\"" + name + "\"の変換作業終了..."), std::string::npos) << f.log;
        EXPECT_EQ(f.log.find("に変換しました..."), std::string::npos);
    }
    EXPECT_EQ(last->ErrNum, 0) << finishedOf(last).log;
    EXPECT_TRUE(fs::exists(last->OutputRealFile));
    EXPECT_FALSE(fs::exists(root() / "CANARY"));
    // Failed outputs went to the Trash; the input, the older file and the good output stay.
    EXPECT_EQ(fileNames(media()).size(), 3u) << testing::PrintToString(fileNames(media()));
    EXPECT_EQ(readFile(media() / "clip.mov.m4a"), "an older file");
}

TEST_F(JobResultsTest, ffmpegWritesInAPrivateFolderAndALinkPlantedOnTheOutputNameIsNeverFollowed) {
    // Another user's link, or a file of the user, appears on the output's name after the
    // job chose it and before ffmpeg opens its output: the job's first line puts it there.
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    const fs::path victim = root() / "home" / ".ssh" / "authorized_keys";
    fs::create_directories(victim.parent_path());
    const fs::path good = root() / "good.m4a";
    std::ofstream(good) << "the user's own file";
    struct Case {
        std::string what;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {"link", "\"\"ln\" -s \"" + victim.string() + "\" \"" + (media() / "clip.m4a").string() + "\"\""},
        {"file", "\"\"cp\" \"" + good.string() + "\" \"" + (media() / "clip.m4a").string() + "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(media() / "clip.m4a");
        fs::remove(media() / "clip_00.m4a");
        cWin &w = newWindow();
        auto job =
            queue(w, input, {c.firstLine, ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")});
        runQueue(w);
        const Finished &f = finishedOf(job);
        ASSERT_EQ(job->ErrNum, 0) << f.log;
        EXPECT_FALSE(fs::exists(victim)) << "ffmpeg wrote through the link";
        if (c.what == "link")
            EXPECT_TRUE(fs::is_symlink(media() / "clip.m4a"));
        else
            EXPECT_EQ(readFile(media() / "clip.m4a"), "the user's own file");
        // The output took the next name of the rule, and the result names it.
        EXPECT_EQ(fs::path(job->OutputRealFile), media() / "clip_00.m4a");
        EXPECT_EQ(probe(job->OutputRealFile).audio, std::vector<std::string>{"aac"});
        EXPECT_NE(f.log.find("\"" + (media() / "clip_00.m4a").string() + "\"に変換しました..."),
                  std::string::npos)
            << f.log;
        // ffmpeg was given a path in a folder of the work folder that only the user may enter; it is gone.
        const std::string shown = w.clb->Cell(1, 1);
        const auto at = shown.find(f.cache.TempFolder->POSIXPath() + "/output-");
        ASSERT_NE(at, std::string::npos) << shown;
        const fs::path stage = fs::path(shown.substr(at, shown.find("/clip.m4a", at) - at));
        EXPECT_FALSE(fs::exists(stage)) << stage;
    }
}

TEST_F(JobResultsTest, FileNamesAndTitlesFromOutsideAreValuesNeverCommands) {
    const std::string name = "a \"q\" $HOME `touch CANARY1`; touch CANARY2 $(touch CANARY3)\n日本語 クリップ";
    const fs::path input = media() / (name + ".mov");
    makeMovie(input, 1.0);
    cWin &w = newWindow();
    auto job = queue(w, input,
                     {ffmpegLine("-vn -acodec aac -metadata title=\"<%Title%>\" -album \"<%Album%>\" "
                                 "-f ipod \"<%OutputFile%>.m4a\""),
                      "\"\"echo\" \"<%InputFile%>\" \"<%Title%>\"\""},
                     [&](CConvSetting &j) {
                         j.InputTitle = name + " | rm -rf ~";
                         j.mAlbum = "$(touch CANARY4)";
                     });
    runQueue(w);
    const Finished &f = finishedOf(job);
    ASSERT_EQ(job->ErrNum, 0) << f.log;
    EXPECT_EQ(fs::path(job->OutputRealFile), media() / (name + ".m4a"));
    Probe p = probe(job->OutputRealFile);
    EXPECT_EQ(p.tags["title"], name + " | rm -rf ~");
    EXPECT_EQ(p.tags["album"], "$(touch CANARY4)");
    // echo printed both values as they are.
    EXPECT_NE(f.log.find(input.string() + " " + name + " | rm -rf ~"), std::string::npos) << f.log;
    for (const char *canary : {"CANARY1", "CANARY2", "CANARY3", "CANARY4"}) {
        EXPECT_FALSE(fs::exists(root() / canary)) << canary;
        EXPECT_FALSE(fs::exists(media() / canary)) << canary;
    }
}

TEST_F(JobResultsTest, ALongNameIsShortenedToFitWithItsCollisionNumber) {
    std::string base;
    for (int i = 0; i < 83; ++i)
        base += "長"; // 3 bytes each
    base += "ab";     // 251 bytes: with ".mov" the longest name the file system takes
    const fs::path input = media() / (base + ".mov");
    makeMovie(input, 1.0);
    cWin &w = newWindow();
    const std::string line = ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"");
    auto first = queue(w, input, {line});
    auto second = queue(w, input, {line});
    runQueue(w);
    ASSERT_EQ(first->ErrNum, 0) << finishedOf(first).log;
    ASSERT_EQ(second->ErrNum, 0) << finishedOf(second).log;
    EXPECT_EQ(fs::path(first->OutputRealFile).filename().string(), base + ".m4a");
    const std::string name = fs::path(second->OutputRealFile).filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name, base.substr(0, 246) + "_00.m4a") << "cut before a whole character";
}

TEST_F(JobResultsTest, ADownloadRunsCurlAgainstTheServerAndConvertsWhatItGot) {
    fs::create_directories(root() / "served");
    makeMovie(root() / "served" / "movie.mov", 1.0);
    LoopbackServer server(root() / "served");
    // The download dialog leaves its line in a file where the download's
    // result goes: the placeholder that the download replaces.
    const std::string download =
        "\"\"curl\" -o \"<%InputFile%>\" --url \"" + server.Url("movie.mov") + "\"\"";
    fs::create_directories(media());
    std::ofstream(media() / "movie.mov") << download;
    cWin &w = newWindow();
    auto job =
        queue(w, media() / "movie.mov", {download, ffmpegLine("-vn -acodec aac \"<%OutputFile%>.m4a\"")});
    runQueue(w);
    const Finished &f = finishedOf(job);
    ASSERT_EQ(job->ErrNum, 0) << f.log;
    EXPECT_EQ(fs::path(job->OutputRealFile), media() / "movie.m4a");
    EXPECT_EQ(probe(job->OutputRealFile).audio, std::vector<std::string>{"aac"});
    EXPECT_EQ(readFile(media() / "movie.mov"), readFile(root() / "served" / "movie.mov"));
    // curl's meter was logged (its header line names the columns).
    EXPECT_NE(f.log.find("% Total"), std::string::npos) << f.log;
}

TEST_F(JobResultsTest, AJobFileOfAMissingInputGetsItsResultWritten) {
    const fs::path file = root() / "job.vjb";
    cWin &w = newWindow();
    auto job = queue(w, media() / "gone.mov", {ffmpegLine("\"<%OutputFile%>.m4a\"")}, [&](CConvSetting &j) {
        ASSERT_TRUE(j.WriteData(fw::FolderItem::FromPath(file.string()), false));
    });
    runQueue(w);
    CConvSetting back;
    ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(file.string()), true));
    EXPECT_EQ(back.ErrNum, 110);
    EXPECT_EQ(back.ErrStr, "Input file missing");
    EXPECT_EQ(back.mCVSucceed, 2);
    EXPECT_EQ(w.clb->ListCount(), 0) << "nothing of an earlier job is left to run";
}

// A chosen output folder that is not there: the main window's job waits at
// the head of the queue until it is, a progress-only window's job fails with
// 113; no file is written either way.
TEST_F(JobResultsTest, AMissingOutputFolderHoldsTheJobOrFailsItAndWritesNothing) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    const fs::path missing = root() / "NoSuchDir";
    const std::string line = ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"");
    const std::string refusal = "出力先フォルダ\"" + missing.string() + "\"がありません...";
    const auto written = [&] {
        std::vector<std::string> names;
        for (const std::string &n : fileNames(root()))
            if (n.rfind("NoSuchDir", 0) == 0)
                names.push_back(n);
        return names;
    };

    cWin &w = newWindow();
    const auto held = queue(w, input, {line}, [&](CConvSetting &j) {
        j.OutputType = 1;
        j.OutputFile = missing.string();
    });
    runQueue(w);
    EXPECT_EQ(finishedCount(), 0u) << w.LogEf->Text();
    EXPECT_EQ(w.mFile.size(), 1u) << "the job waits";
    EXPECT_EQ(w.ConvFileList->ListCount(), 1);
    EXPECT_NE(w.LogEf->Text().find(refusal), std::string::npos) << w.LogEf->Text();
    EXPECT_TRUE(w.StartBB->Enabled());
    EXPECT_TRUE(written().empty());
    // Once the folder is there, Start runs the job into it.
    fs::create_directories(missing);
    runQueue(w);
    ASSERT_EQ(held->ErrNum, 0) << finishedOf(held).log;
    EXPECT_EQ(fs::path(held->OutputRealFile).parent_path(), missing);
    fs::remove_all(missing);

    std::shared_ptr<CConvSetting> failed;
    progressOnlyWindow(input, {line}, &failed);
    failed->OutputType = 1;
    failed->OutputFile = missing.string();
    ASSERT_TRUE(waitUntil([&] { return finishedCount() == 2; }));
    const Finished &f = finishedOf(failed);
    EXPECT_EQ(failed->ErrNum, 113) << f.log;
    EXPECT_EQ(failed->ErrStr, "Output folder missing");
    EXPECT_NE(f.log.find(refusal), std::string::npos) << f.log;
    EXPECT_TRUE(written().empty());
}

struct ResultDeliveryCase {
    std::int32_t outputType;
    bool showOutFile;
    bool revealed;
    std::string logText; // besides the finish lines
};

TEST_F(JobResultsTest, AGoodOutputIsShownOrLeftBesideTheInputByItsOutputType) {
    const std::vector<ResultDeliveryCase> cases = {
        {0, true, true, ""},
        {0, false, false, ""},
        {1, true, true, ""},
    };
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    const fs::path chosen = root() / "out" / "sub";
    fs::create_directories(chosen);
    cWin &w = newWindow();
    std::vector<std::shared_ptr<CConvSetting>> jobs;
    for (const ResultDeliveryCase &c : cases)
        jobs.push_back(queue(w, input, {ffmpegLine("-vn -acodec aac -f ipod \"<%OutputFile%>.m4a\"")},
                             [&](CConvSetting &j) {
                                 j.OutputType = c.outputType;
                                 j.ShowOutFile = c.showOutFile ? "True" : "False";
                                 j.OutputFile = chosen.string(); // used by type 1 only
                             }));
    runQueue(w);
    std::vector<std::string> expectRevealed;
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const Finished &f = finishedOf(jobs[n]);
        ASSERT_EQ(jobs[n]->ErrNum, 0) << f.log;
        const fs::path out = jobs[n]->OutputRealFile;
        EXPECT_EQ(out.parent_path(), cases[n].outputType == 1 ? chosen : media());
        if (cases[n].revealed)
            expectRevealed.push_back(out.string());
        // The finish lines, in order.
        const std::string finish = "\"clip.mov\"の変換作業終了...\n\"" + out.string() +
                                   "\"に変換しました...\n" +
                                   (cases[n].logText.empty() ? "" : cases[n].logText);
        EXPECT_NE(f.log.find(finish), std::string::npos) << f.log;
        EXPECT_NE(f.log.find("\n\n--------------------------------------\n\n"), std::string::npos) << f.log;
    }
    EXPECT_EQ(revealer_->revealed, expectRevealed);
    EXPECT_EQ(fs::path(jobs[1]->OutputRealFile).filename(), "clip_00.m4a") << "the collision rule";
}

} // namespace
} // namespace runtest
