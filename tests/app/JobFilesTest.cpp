// Job files: read into the main window's queue or its controls, or run by a
// progress-only window of their own; and the program started with one.
#include "BuiltProgram.h"
#include "QueueTestSupport.h"

#include "app/ExtEditFieldClass.h"
#include "app/SingleInstance.h"
#include "app/TransMenus.h"
#include "settings/PreferClass.h"
#include "settings/ResentFileClass.h"

#include <QProcess>

#include <QTest>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace apptest {
namespace {

using KeyList = std::vector<std::pair<std::string, std::string>>;

// Opens no window beforehand, so each test decides whether a main window exists when its job file
// arrives. That choice matters: an ordinary job needs the main window, while a progress-only job
// gets a window of its own either way.
class JobFilesTest : public AppDocumentTest {};

TEST_F(JobFilesTest, AJobFileWithItsInputJoinsTheMainWindowsQueue) {
    const std::string input = file("in.mov").POSIXPath();
    struct Case {
        std::string autoStart;
        KeyList commands;
        int timerMode;
    };
    // The second case has no Command lines at all, which shows that the commands of the window's
    // chosen item do not slip into a job that names none. AutoStart decides whether the queue's
    // timer runs.
    const std::vector<Case> cases = {
        {"True", {{"Command", "c1"}, {"Command", "c2"}}, fw::Timer::ModeMultiple},
        {"False", {}, fw::Timer::ModeOff},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.autoStart);
        // Without a window, DoFileOpen has to open a new one, whose queue is empty; the count of
        // one below depends on that.
        Globals::MainWin.reset();
        KeyList keys = {
            {"InputFile", input}, {"InputTitle", "From file"}, {"AutoStart", c.autoStart}, {"Artist", "A"}};
        // Command is a repeated key, so the pairs are kept in a list and their order is the order
        // of the job's commands.
        keys.insert(keys.end(), c.commands.begin(), c.commands.end());
        const fw::FolderItem job = jobFile("job.vjb", keys);
        Globals::DoFileOpen(job);
        ASSERT_TRUE(Globals::MainWin);
        cWin &w = *Globals::MainWin;
        ASSERT_EQ(w.mFile.size(), 1u);
        const CConvSetting &queued = *w.mFile[0];
        Strings commands;
        for (const auto &[k, v] : c.commands)
            commands.push_back(v);
        EXPECT_EQ(queued.Command, commands) << "the file's lines only, even none";
        EXPECT_EQ(queued.InfoTitle, "Type A") << "keys the file lacks keep the window's choices";
        EXPECT_EQ(queued.mSettingFile, job);
        EXPECT_EQ(column(w, 1), (Strings{"From file"}));
        EXPECT_EQ(column(w, 2), (Strings{"A"}));
        // Column 7 holds the job's id, which ties a row of the list to its entry in mFile.
        EXPECT_EQ(column(w, 7), (Strings{std::to_string(queued.myID)}));
        EXPECT_EQ(w.ConvFileTimer->Mode(), c.timerMode);
        EXPECT_FALSE(w.StartBB->Enabled()) << "the Start button is left as it was";
        EXPECT_TRUE(progressWindows().empty());
    }
}

TEST_F(JobFilesTest, AJobFileWhoseInputIsGoneShowsItsSettingsAndQueuesNothing) {
    Globals::MainWinOpen();
    cWin &w = *Globals::MainWin;
    // These values differ from what the job file brings or leaves out, so a kept field and an
    // overwritten one can be told apart. The file has neither OutputFile nor iPodName, and both
    // text fields must survive.
    w.OutFolderEF->SetText("/kept");
    w.iPodEF->SetText("Kept pod");
    w.AutoCB->SetValue(false);
    w.FileOpen(jobFile("gone.vjb", {{"InputFile", (media() / "gone.mov").string()},
                                    {"AutoStart", "True"},
                                    {"ShowOutFile", "False"},
                                    {"OutputType", "1"},
                                    {"InfoTitle", "Type B"},
                                    {"ItemTitle", "項目B1"}}));
    // The missing input stops only the queueing; the remaining keys are still applied to the
    // controls.
    EXPECT_EQ(w.ConvFileList->ListCount(), 0);
    EXPECT_TRUE(w.mFile.empty());
    EXPECT_TRUE(w.AutoCB->Value());
    EXPECT_FALSE(w.ShowOutFileCB->Value());
    EXPECT_TRUE(w.OutTypeRB[1]->Value());
    EXPECT_EQ(w.OutFolderEF->Text(), "/kept") << "an empty output folder leaves the field";
    EXPECT_EQ(w.iPodEF->Text(), "Kept pod");
    EXPECT_EQ(w.tclb->Text(), "Type B");
    EXPECT_EQ(w.ConvFileTimer->Mode(), fw::Timer::ModeMultiple) << "AutoStart arms the queue all the same";

    // The counterpart of the first file: here both keys are present, so the two kept values are
    // replaced.
    w.FileOpen(
        jobFile("gone2.vjb", {{"InputFile", "/nowhere/x.mov"}, {"OutputFile", "/new"}, {"iPodName", "P"}}));
    EXPECT_EQ(w.OutFolderEF->Text(), "/new");
    EXPECT_EQ(w.iPodEF->Text(), "P");
}

TEST_F(JobFilesTest, AProgressOnlyWindowIsLaidOutOffScreenAndStartsItsJob) {
    // The movie carries its own title and artist, so a window that read the tags would show them
    // in place of the job's values.
    const fw::FolderItem input = movie("tagged.mp4", {"title=Movie title", "artist=Movie artist"});
    for (const bool autoInPreferences : {false, true}) {
        SCOPED_TRACE(autoInPreferences);
        // Drops the window of the round before and leaves one empty slot, so that each round finds
        // exactly one progress window.
        Globals::ProgW.assign(1, nullptr);
        Globals::gPref->AutoStart = autoInPreferences;
        // A remembered position is set to show that the window does not appear there: it is laid
        // out at -10000, -10000 all the same.
        Globals::gPref->mProgWinLeft = 40;
        Globals::gPref->mProgWinTop = 50;
        // The file says AutoStart False and the preference takes both values, yet the box is
        // checked and the timer runs in both rounds. Being progress-only overrides the two
        // settings.
        const fw::FolderItem job = jobFile("run.vjb", {{"InputFile", input.POSIXPath()},
                                                       {"InputTitle", "From file"},
                                                       {"AutoStart", "False"},
                                                       {"OnlyProgress", "True"}});
        Globals::DoFileOpen(job);
        EXPECT_FALSE(Globals::MainWin) << "the main window is not opened for it";
        ASSERT_EQ(progressWindows().size(), 1u);
        cWin &w = *progressWindows()[0];
        EXPECT_TRUE(w.IsProgWin);
        EXPECT_FALSE(w.Visible());
        EXPECT_EQ(std::vector<int>({w.Left(), w.Top(), w.Width(), w.Height()}),
                  std::vector<int>({-10000, -10000, 360, 110}));
        EXPECT_EQ(std::vector<int>({w.ConvPBar->Left(), w.ConvPBar->Top()}), std::vector<int>({15, 25}));
        EXPECT_EQ(std::vector<int>({w.StopPB[1]->Left(), w.StopPB[1]->Top()}), std::vector<int>({285, 83}));
        EXPECT_EQ(w.RemeinEF->Width(), 180);
        // The settings group is pushed far to the left, out of the small window's 360 by 110 area.
        EXPECT_LT(w.SetGB->Left(), -900);
        EXPECT_EQ(column(w, 1), (Strings{"From file"})) << "no movie tags in a progress-only window";
        EXPECT_EQ(w.mFile[0]->mArtist, "");
        EXPECT_TRUE(w.AutoCB->Value());
        EXPECT_EQ(w.ConvFileTimer->Mode(), fw::Timer::ModeMultiple)
            << "the job starts whatever the box showed";
        EXPECT_TRUE(w.mDPD) << "its progress record is registered";
        // Both rounds open the same path, and the count is still one after the second: a document
        // opened again is not listed twice.
        EXPECT_EQ(Globals::gRecent->Count(), 1);
    }
}

TEST_F(JobFilesTest, AProgressOnlyJobWithoutItsInputAnswersWithAnError) {
    const fs::path path = media() / "lost.vjb";
    Globals::DoFileOpen(
        jobFile("lost.vjb", {{"InputFile", (media() / "lost.mov").string()}, {"OnlyProgress", "True"}}));
    ASSERT_EQ(progressWindows().size(), 1u);
    EXPECT_TRUE(progressWindows()[0]->mFile.empty());
    // The answer is written back into the job file itself, where whoever started the job can read
    // it.
    const CConvSetting result = readJob(path, true);
    EXPECT_EQ(result.ErrNum, 110);
    EXPECT_FALSE(result.ErrStr.empty());
    // The value is 2 after this failure and also after the successful runs further down. It marks
    // the job as finished; ErrNum tells whether it worked.
    EXPECT_EQ(result.mCVSucceed, 2);
    EXPECT_TRUE(result.OnlyProgress);
}

TEST_F(JobFilesTest, AProgressOnlyJobFileOpenedInTheMainWindowGetsItsOwnWindow) {
    Globals::MainWinOpen();
    cWin &w = *Globals::MainWin;
    // The file goes to the window directly and not through Globals::DoFileOpen, so the window
    // itself has to pass a progress-only job on.
    w.FileOpen(jobFile("p.vjb", {{"InputFile", file("in.mov").POSIXPath()}, {"OnlyProgress", "True"}}));
    EXPECT_EQ(w.ConvFileList->ListCount(), 0);
    ASSERT_EQ(progressWindows().size(), 1u);
    EXPECT_EQ(progressWindows()[0]->ConvFileList->ListCount(), 1);
}

// The program itself, started with job files.
class JobFileProgramTest : public AppDocumentTest {
protected:
    void SetUp() override {
        AppDocumentTest::SetUp();
        // With the movie plug-in the QuickTime tool loads from the program's folder.
        CopyBuiltProgram(program());
        // Creating a symbolic link fails when the name is taken, so the entry made by the base
        // fixture's package, if there is one, has to go first. The link then lets the jobs run the
        // system's ffmpeg from the package's cores folder.
        fs::remove(package() / "cores" / "ffmpeg");
        const fs::path ffmpeg = fs::exists("/usr/bin/ffmpeg") ? "/usr/bin/ffmpeg" : "/usr/local/bin/ffmpeg";
        fs::create_symlink(ffmpeg, package() / "cores" / "ffmpeg");
    }
    // Programs still running, such as one kept alive by its main window or left by a failed
    // assertion, are killed and waited for before the base fixture tears down. The wait ends after
    // ten seconds.
    void TearDown() override {
        for (auto &p : running_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
        AppDocumentTest::TearDown();
    }
    // Returns without waiting for the program to start or end. The reference stays valid when more
    // programs are started, because the vector moves only the owning pointers and not the
    // processes.
    QProcess &start(const QStringList &args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(programEnvironment());
        p->start(QString::fromStdString(program().string()), args);
        running_.push_back(std::move(p));
        return *running_.back();
    }
    // A job file that converts a short movie to AAC audio beside it.
    fs::path audioJob(const std::string &name, bool onlyProgress, bool sign = true) {
        const fs::path input = media() / (name + ".mov");
        fs::create_directories(media());
        // Makes a one-second movie from generated sources, a sine tone and a 64x48 test picture at
        // 5 frames per second, so no sample file is needed. The path stands in single quotes, so
        // it must not contain one.
        const std::string cmd =
            "ffmpeg -v error -y -f lavfi -i sine=duration=1 -f lavfi -i testsrc=size=64x48:rate=5:"
            "duration=1 -c:v mpeg4 -c:a aac '" +
            input.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        // The command has an outer pair of quotes around the whole line and inner pairs around
        // each path. The placeholders are filled in by the program, and the output name gets
        // ".m4a" appended.
        KeyList keys = {{"InfoTitle", "Test"},
                        {"ItemTitle", "AAC"},
                        {"Command",
                         "\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -vn -acodec aac -b:a 64k "
                         "-f ipod \"<%OutputFile%>.m4a\"\""},
                        {"InputFile", input.string()},
                        {"OutputType", "0"},
                        {"AutoStart", "True"},
                        {"ShowOutFile", "False"}};
        if (onlyProgress)
            keys.push_back({"OnlyProgress", "True"});
        // The two helpers write the same keys; they differ in whether the program will take the
        // file as signed.
        if (sign)
            jobFile(name + ".vjb", keys);
        else
            outsideJobFile(name + ".vjb", keys);
        return media() / (name + ".vjb");
    }
    // The standard output of a shell command line made by the test.
    static std::string capture(const std::string &command) {
        // Reads in blocks until nothing more comes, so output longer than the buffer is kept
        // whole. The command's exit status is dropped: a command that fails, or cannot be started,
        // shows up as short or empty output.
        std::string out;
        if (FILE *p = ::popen(command.c_str(), "r")) {
            char buf[4096];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }
    // Errors of ffprobe are discarded and leave an empty answer, which then fails the caller's
    // comparison. The arguments go through the shell, so callers quote their paths.
    static std::string probe(const std::string &args) {
        return capture("ffprobe -v error " + args + " 2>/dev/null");
    }
    // Owns each started program until the fixture goes, and gives TearDown the list to stop.
    std::vector<std::unique_ptr<QProcess>> running_;
};

TEST_F(JobFileProgramTest, AProgressOnlyJobFileRunsWritesItsResultAndEndsTheProgram) {
    const fs::path job = audioJob("solo", true);
    QProcess &p = start({QString::fromStdString(job.string())});
    // Ending by itself is part of the test: with no main window open, nothing is left to keep the
    // program running once the job is done.
    ASSERT_TRUE(p.waitForFinished(120000)) << "the program did not end after its job";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The job file now holds the result, including the real path of the output, which is how the
    // test finds the converted file.
    const CConvSetting result = readJob(job, true);
    EXPECT_EQ(result.ErrNum, 0) << result.ErrStr;
    EXPECT_EQ(result.mCVSucceed, 2);
    EXPECT_FALSE(result.OutputRealFile.empty());
    EXPECT_TRUE(fs::exists(result.OutputRealFile)) << result.OutputRealFile;
}

// A script's own job file (not signed) runs headless when the command line
// vouches for it; without --trust nobody can answer the question on the
// offscreen platform, so nothing runs and the file is left as it was.
TEST_F(JobFileProgramTest, AnUnsignedJobFileRunsHeadlessOnlyWhenNamedAfterTrust) {
    const fs::path job = audioJob("script", true, false);
    // Taken before any run, because a job that does run writes its result into this file. The
    // refused start has to come first for the same reason.
    const std::string written = readFile(job);
    QProcess &refused = start({QString::fromStdString(job.string())});
    ASSERT_TRUE(refused.waitForFinished(60000));
    // A refusal is an orderly end, so the exit code cannot tell it from a finished job. The
    // unchanged file and the missing output do.
    EXPECT_EQ(refused.exitCode(), 0);
    EXPECT_EQ(readFile(job), written);
    EXPECT_FALSE(fs::exists(media() / "script.m4a"));

    // The option stands before the file it vouches for. The same unsigned file, refused a moment
    // ago, now runs to its result.
    QProcess &trusted = start({"--trust", QString::fromStdString(job.string())});
    ASSERT_TRUE(trusted.waitForFinished(120000)) << "the program did not end after its job";
    EXPECT_EQ(trusted.exitCode(), 0) << trusted.readAllStandardError().toStdString();
    const CConvSetting result = readJob(job, true);
    EXPECT_EQ(result.ErrNum, 0) << result.ErrStr;
    EXPECT_EQ(result.mCVSucceed, 2);
    EXPECT_TRUE(fs::exists(result.OutputRealFile)) << result.OutputRealFile;
}

TEST_F(JobFileProgramTest, ASecondStartHandsItsJobFileToTheRunningProgram) {
    QProcess &first = start({});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The path is worked out in the test's own process and must agree with that of the started
    // program, so both need the same settings for it.
    const std::string socket = SingleInstance::DefaultSocketPath();
    // Being started is not enough: until the socket exists, a second program would find nobody to
    // hand its file to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(socket); }, 20000)) << socket;

    const fs::path job = audioJob("handed", true);
    QProcess &second = start({QString::fromStdString(job.string())});
    // The second program ends as soon as it has handed the file over, so its exit says nothing
    // about the job. The result is awaited separately in the job file.
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    // Polls the job file, since the test has no other sign from the running program. The wait also
    // keeps the test's event loop going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readJob(job, true).mCVSucceed == 2; }, 120000))
        << "the running program ran the handed job";
    EXPECT_EQ(readJob(job, true).ErrNum, 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "its main window keeps the program running";
}

// A sound given at the program's first start converts with the type and
// item the preferences remember, not with the type's first item: the window
// chooses the item a moment after the type, and the file is queued at once.
TEST_F(JobFileProgramTest, AFirstStartWithAFileConvertsWithTheRememberedItem) {
    // Makes a preset's command line that differs only in the bit rate, which makes the chosen item
    // measurable in the output.
    const auto line = [](const std::string &rate) {
        return "Command0=\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -vn -acodec libmp3lame -b:a " +
               rate + " -f mp3 \"<%OutputFile%>.mp3\"\"";
    };
    writePreset(package() / "default_setting" / "Transcoding_Sound.ini", "Sound", "MP3",
                {{"MP3 64kbps", {line("64k")}}, {"MP3 192kbps", {line("192k")}}});
    struct Case {
        std::string item;
        std::string bitRate; // as ffprobe gives it
    };
    // The second item comes first: falling back to the type's first item would give 64000 where
    // 192000 is expected. The other case shows that the first item is still chosen when it is the
    // remembered one.
    for (const Case &c : std::vector<Case>{{"MP3 192kbps", "192000"}, {"MP3 64kbps", "64000"}}) {
        SCOPED_TRACE(c.item);
        Globals::gPref->InfoTitle = "Sound";
        Globals::gPref->ItemTitle = c.item;
        Globals::gPref->AutoStart = true;
        Globals::gPref->ShowOutFile = false;
        Globals::gPref->OutType = 0;
        // The program is a separate process and sees only what is stored, so changing the
        // preferences in memory would not reach it.
        Globals::gPref->WriteData();
        // Removes the output of the round before, which has the same name and would end the wait
        // below at once.
        fs::remove_all(media());
        fs::create_directories(media());
        const fs::path input = media() / "in.wav";
        ASSERT_EQ(
            std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=1 '" + input.string() + "'").c_str()),
            0);
        const fs::path output = media() / "in.mp3";

        QProcess &p = start({QString::fromStdString(input.string())});
        // Also stops waiting when the program has ended, so a crash is reported at once and not
        // after two minutes.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return fs::exists(output) || p.state() == QProcess::NotRunning; }, 120000));
        ASSERT_TRUE(fs::exists(output)) << p.readAllStandardError().toStdString();
        const std::string probed = probe("-select_streams a:0 -show_entries stream=bit_rate "
                                         "-of csv=p=0 '" +
                                         output.string() + "'");
        // Cuts the line end: for "192000" and a newline the last other character is at index 5, so
        // six characters are kept. For empty output the search gives npos, and npos + 1 wraps to
        // 0, which yields an empty string and a plain mismatch.
        EXPECT_EQ(probed.substr(0, probed.find_last_not_of("\n") + 1), c.bitRate);
        p.terminate(); // the main window keeps the program running
        ASSERT_TRUE(p.waitForFinished(30000));
    }
}

// The QuickTime tool's lines through the program, headless: a flattening and
// an export with settings from an INI.
class QuickTimeJobTest : public JobFileProgramTest {
protected:
    // Without the faststart flag ffmpeg writes the movie record (moov) after the media data
    // (mdat), which gives the flattening something to move. The fixed creation time is there to be
    // found again in the output.
    fs::path movieWithRecordAtTheEnd() {
        const fs::path input = media() / "late.mov";
        fs::create_directories(media());
        const std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=duration=1 -f lavfi -i "
                                "testsrc=size=96x64:rate=10:duration=1 -c:v mpeg4 -c:a aac -metadata "
                                "creation_time=2021-03-04T05:06:07Z -f mp4 '" +
                                input.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return input;
    }
    // Runs one tool line as a signed progress-only job, so that the program ends by itself, and
    // returns the result read back from the job file. A nonzero ErrNum is left to the caller, as
    // some tests expect the job to fail while the program still exits with 0.
    CConvSetting run(const std::string &name, const std::string &command, const fs::path &input) {
        jobFile(name + ".vjb", {{"InfoTitle", "Test"},
                                {"ItemTitle", "QuickTime"},
                                {"Command", command},
                                {"InputFile", input.string()},
                                {"OutputType", "0"},
                                {"AutoStart", "True"},
                                {"ShowOutFile", "False"},
                                {"OnlyProgress", "True"}});
        const fs::path job = media() / (name + ".vjb");
        QProcess &p = start({QString::fromStdString(job.string())});
        EXPECT_TRUE(p.waitForFinished(120000)) << "the program did not end after its job";
        // Reading empties the process's buffer, so the text is kept for the messages here and for
        // tests that search it afterwards.
        lastErrors_ = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << lastErrors_;
        EXPECT_EQ(p.exitCode(), 0) << lastErrors_;
        return readJob(job, true);
    }
    // What the program of the last run wrote to its standard error.
    std::string lastErrors_;
    // Copies the streams without decoding them, so equal hashes mean that the encoded audio and
    // video came through unchanged, wherever they lie in the file.
    static std::string streamHash(const fs::path &path) {
        return capture("ffmpeg -v error -i '" + path.string() + "' -map 0 -c copy -f streamhash -");
    }
};

TEST_F(QuickTimeJobTest, AFlatteningPutsTheMovieRecordFirstAndKeepsStreamsAndCreationTime) {
    const fs::path input = movieWithRecordAtTheEnd();
    const std::string before = readFile(input);
    // A precondition: if the record were already in front, the check after the run would pass
    // without any work by the tool.
    ASSERT_GT(before.find("moov"), before.find("mdat")) << "ffmpeg wrote the record at the end";
    const CConvSetting result =
        run("flat", "\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" -f \"<%InputFile%>\" \"<%OutputFile%>.mp4\"\"",
            input);
    ASSERT_EQ(result.ErrNum, 0) << result.ErrStr;
    ASSERT_TRUE(fs::exists(result.OutputRealFile)) << result.OutputRealFile;
    const std::string after = readFile(result.OutputRealFile);
    // The record's name is now found at a smaller offset than that of the media data, the reverse
    // of the input.
    EXPECT_LT(after.find("moov"), after.find("mdat"));
    EXPECT_EQ(streamHash(result.OutputRealFile), streamHash(input));
    EXPECT_NE(probe("-show_entries format_tags=creation_time '" + result.OutputRealFile + "'")
                  .find("2021-03-04T05:06:07"),
              std::string::npos);
    EXPECT_EQ(readFile(input), before) << "the input is unchanged";
}

TEST_F(QuickTimeJobTest, AnExportWithAnIniOfNoSettingsWritesA3gppMovieWithVideoAndAudio) {
    const fs::path input = movieWithRecordAtTheEnd();
    const fs::path ini = media() / "export.ini";
    {
        // The block closes the stream, so the text is on disk before the program reads the file.
        std::ofstream out(ini, std::ios::binary);
        out << "[0]\r\nchilds=0\r\n";
    }
    const CConvSetting result = run("export",
                                    "\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" -c \"" + ini.string() +
                                        "\" -t 3gpp \"<%InputFile%>\" \"<%OutputFile%>.3gp\"\"",
                                    input);
    ASSERT_EQ(result.ErrNum, 0) << result.ErrStr;
    // ffprobe prints one codec type per line, so the search works whatever the order of the
    // streams.
    const std::string streams =
        probe("-show_entries stream=codec_type -of csv=p=0 '" + result.OutputRealFile + "'");
    EXPECT_NE(streams.find("video"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
    EXPECT_NE(probe("-show_entries format=format_name '" + result.OutputRealFile + "'").find("3gp"),
              std::string::npos);
    EXPECT_NE(probe("-show_entries format_tags=creation_time '" + result.OutputRealFile + "'")
                  .find("2021-03-04T05:06:07"),
              std::string::npos);
}

// A movie cut short (its record first, so it still opens) fails the job; it
// is never exported up to the cut as if that were its end.
// A tool line can leave a window of its own: the QuickTime tool without an
// input lists its export types in the component list. The program that ends
// after the job takes that window down before its QApplication, as every
// other: torn down after it, the window touched what Qt and the framework had
// already destroyed (a use after free; Qt timers started with no application).
TEST_F(QuickTimeJobTest, AWindowAToolLineOpenedGoesBeforeTheProgramEnds) {
    const fs::path input = movieWithRecordAtTheEnd();
    // The line consists of the tool's path alone. The input is still given to the job, because
    // without one it would not be queued and the line would never run.
    const CConvSetting result = run("list", "\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\"\"", input);
    EXPECT_NE(result.ErrNum, 0) << "a line without an input fails its job";
    // The program runs in its own process, so trouble during its shutdown can be seen here only
    // through the exit checks in run and the text on its standard error.
    const std::string errors = lastErrors_;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("threads started with QThread"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("left at the end"), std::string::npos) << errors;
}

TEST_F(QuickTimeJobTest, AnExportOfAMovieCutShortFailsTheJob) {
    const fs::path whole = media() / "whole.mp4";
    fs::create_directories(media());
    // The faststart flag moves the record to the front, so it survives the cut below and the file
    // can still be opened; three seconds leave enough media data to lose.
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i sine=duration=3 -f lavfi -i "
        "testsrc=size=96x64:rate=10:duration=3 -c:v mpeg4 -c:a aac -movflags +faststart '" +
        whole.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = readFile(whole);
    const fs::path input = media() / "cut.mp4";
    {
        // Keeps the first 45 percent, rounded down: of 100000 bytes, 45000 remain. Multiplying
        // before dividing avoids losing the fraction early. The stream is closed at the end of the
        // block, before the job reads the file.
        std::ofstream out(input, std::ios::binary);
        out << bytes.substr(0, bytes.size() * 45 / 100);
    }
    const fs::path ini = media() / "export.ini";
    {
        std::ofstream out(ini, std::ios::binary);
        out << "[0]\r\nchilds=0\r\n";
    }
    const CConvSetting result = run("cut",
                                    "\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" -c \"" + ini.string() +
                                        "\" -t 3gpp \"<%InputFile%>\" \"<%OutputFile%>.3gp\"\"",
                                    input);
    // Checks the exact error number, so that a failure for another reason, such as a missing
    // input, does not pass for this one.
    EXPECT_EQ(result.ErrNum, -2010) << result.ErrStr;
    // The failed export must leave no partial movie under the output's name.
    EXPECT_FALSE(fs::exists(result.OutputRealFile)) << result.OutputRealFile;
}

} // namespace
} // namespace apptest
