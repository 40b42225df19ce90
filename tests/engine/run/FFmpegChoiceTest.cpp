// The ffmpeg a job runs (the one the preferences chose, or the package's own)
// is judged where the job is about to run it: one reached through another
// user's program, link or folder never runs, and the job ends with 111 and
// the reason in its log.
#include "RunTestSupport.h"

#include "settings/PreferClass.h"
#include "tests/support/FfmpegRun.h"
#include "tests/support/OtherUser.h"

namespace runtest {
namespace {

class FFmpegChoiceTest : public RunTest {
protected:
    // A stand-in for ffmpeg at path: it notes the path it was started by, then
    // hands its arguments to the system's ffmpeg, so the job converts as usual.
    static fs::path recordingFFmpeg(const fs::path &path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" >> '" << path.string() << ".ran'\nexec '"
                            << vmtest::systemFFmpeg().string() << "' \"$@\"\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // The paths the stand-in at path was started by, one a line; empty when it never ran.
    static std::string startedAs(const fs::path &path) {
        return fs::exists(path.string() + ".ran") ? readFile(path.string() + ".ran") : std::string();
    }
    // A package folder of the user's own whose cores/ffmpeg is a link to
    // target; the running program is said to be in it.
    fs::path ownPackage(const fs::path &target) {
        const fs::path package = root() / "package";
        fs::create_directories(package / "cores");
        fs::remove(package / "cores" / "ffmpeg");
        fs::create_symlink(target, package / "cores" / "ffmpeg");
        fw::SpecialFolder::SetExecutableFile(
            fw::FolderItem::FromPath((package / "Vidmori.app/Contents/MacOS/vidmori").string()));
        return package / "cores" / "ffmpeg";
    }
    // Points the link at path to target.
    static void repoint(const fs::path &link, const fs::path &target) {
        fs::remove(link);
        fs::create_symlink(target, link);
    }
};

TEST_F(FFmpegChoiceTest, AJobRunsOnlyAnFFmpegNoOtherUserCanChange) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    // What another user would have run: it leaves a mark and fails.
    const fs::path mark = root() / "ran";
    const fs::path planted = root() / "planted" / "ffmpeg";
    fs::create_directories(planted.parent_path());
    std::ofstream(planted) << "#!/bin/sh\ntouch '" << mark.string() << "'\nexit 1\n";
    fs::permissions(planted, fs::perms::owner_all);
    // A shared folder, like the system's temporary folder.
    const fs::path shared = root() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    // The build's application folder, and one the other user has a hand in.
    const std::string builtProgram = std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori";
    const fs::path theirPackage = root() / "package";
    fs::create_directories(theirPackage / "cores");
    fs::create_symlink(vmtest::systemFFmpeg(), theirPackage / "cores" / "ffmpeg");
    vmtest::GiveToOtherUser(theirPackage / "cores" / "ffmpeg");

    struct Case {
        const char *name;
        std::function<fs::path()> make; // the stored choice (none: the package's own is used)
        std::string package;            // the running program's path
        std::string why;                // the end of the log line that refuses; empty: the job runs
    };
    const Case cases[] = {
        {"another user's program",
         [&] {
             const fs::path p = root() / "theirs" / "ffmpeg";
             fs::create_directories(p.parent_path());
             fs::copy_file(planted, p);
             vmtest::GiveToOtherUser(p);
             return p;
         },
         builtProgram, "/theirs/ffmpeg」は他のユーザーのものです"},
        {"another user's link in a shared folder",
         [&] {
             fs::create_symlink(planted, shared / "ffmpeg");
             vmtest::GiveToOtherUser(shared / "ffmpeg");
             return shared / "ffmpeg";
         },
         builtProgram, "/shared/ffmpeg」は他のユーザーのものです"},
        {"a folder others can write to on the way",
         [&] {
             const fs::path p = root() / "open" / "ffmpeg";
             fs::create_directories(p.parent_path());
             fs::copy_file(planted, p);
             fs::permissions(p.parent_path(), fs::perms::all);
             return p;
         },
         builtProgram, "/open」は他のユーザーも書き込めるフォルダです"},
        {"the package's own through another user's link",
         {},
         (theirPackage / "Vidmori.app/Contents/MacOS/vidmori").string(),
         "/package/cores/ffmpeg」は他のユーザーのものです"},
        {"the user's own link to the system's ffmpeg",
         [&] {
             fs::create_directories(root() / "links");
             fs::create_symlink(vmtest::systemFFmpeg(), root() / "links" / "ffmpeg");
             return root() / "links" / "ffmpeg";
         },
         builtProgram, ""},
        {"the package's own", {}, builtProgram, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(mark);
        Globals::gPref = std::make_shared<PreferClass>();
        if (c.make) {
            Globals::gPref->ffmpegUseOther = true;
            Globals::gPref->ffmpegPath = c.make().string();
        }
        fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(c.package));
        cWin &w = newWindow();
        auto job = queue(w, input, {ffmpegLine("-vn -acodec aac \"<%OutputFile%>.m4a\"")});
        runQueue(w);
        const Finished &f = finishedOf(job);
        EXPECT_FALSE(fs::exists(mark)) << "another user's program ran";
        if (c.why.empty()) {
            EXPECT_EQ(job->ErrNum, 0) << f.log;
            continue;
        }
        EXPECT_EQ(job->ErrNum, 111) << f.log;
        EXPECT_EQ(job->ErrStr, "Command refused");
        EXPECT_NE(f.log.find("」は実行しません：「" + root().string() + c.why + "\n"), std::string::npos)
            << f.log;
        EXPECT_TRUE(job->OutputRealFile.empty());
    }
}

// What runs is the program the judgement resolved, and the command list
// shows it: the chosen ffmpeg, or the package's own, reached through a link
// of the user's runs by the path the link leads to, never by the link.
TEST_F(FFmpegChoiceTest, TheResolvedProgramRunsAndIsShown) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    const fs::path program = recordingFFmpeg(root() / "bin" / "ffmpeg-real");
    const fs::path link = root() / "links" / "ffmpeg";
    fs::create_directories(link.parent_path());
    fs::create_symlink(program, link);
    struct Case {
        const char *name;
        bool chosen; // the preferences choose the link; otherwise the package's own is a link
    };
    for (const Case &c :
         {Case{"the chosen ffmpeg, a link", true}, Case{"the package's own, a link", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove(program.string() + ".ran");
        Globals::gPref = std::make_shared<PreferClass>();
        std::string named = link.string();
        if (c.chosen) {
            Globals::gPref->ffmpegUseOther = true;
            Globals::gPref->ffmpegPath = link.string();
        } else {
            named = ownPackage(program).string();
        }
        cWin &w = newWindow();
        auto job = queue(w, input, {ffmpegLine("-vn -acodec aac \"<%OutputFile%>.m4a\"")});
        runQueue(w);
        ASSERT_EQ(job->ErrNum, 0) << finishedOf(job).log;
        EXPECT_EQ(startedAs(program), program.string() + "\n") << "started by another name";
        ASSERT_EQ(w.clb->ListCount(), 1);
        EXPECT_EQ(w.clb->Cell(0, 1).rfind("\"" + program.string() + "\" -y -i ", 0), 0u) << w.clb->Cell(0, 1);
        EXPECT_EQ(w.clb->Cell(0, 1).find(named), std::string::npos) << w.clb->Cell(0, 1);
        EXPECT_EQ(Globals::gPref->UseFFmpegPath, program.string());
    }
}

// A download that lands at another name than its placeholder has the job's
// remaining lines expanded again; their ffmpeg is judged again then. A link
// of the user's re-pointed while curl ran decides what runs only when its new
// program passes: one that others may write ends the job with 111 before it
// runs.
TEST_F(FFmpegChoiceTest, AfterADownloadTheFFmpegIsJudgedAgain) {
    fs::create_directories(root() / "served");
    makeMovie(root() / "served" / "movie.mov", 1.0);
    LoopbackServer server(root() / "served");
    const fs::path first = recordingFFmpeg(root() / "bin" / "ffmpeg-first");
    const fs::path second = recordingFFmpeg(root() / "bin" / "ffmpeg-second");
    const fs::path open = recordingFFmpeg(root() / "bin" / "ffmpeg-open");
    fs::permissions(open, fs::perms::all);
    const fs::path link = root() / "links" / "ffmpeg";
    fs::create_directories(link.parent_path());

    struct Case {
        const char *name;
        bool chosen;   // the preferences choose the link; otherwise the package's own is the link
        fs::path then; // what the link leads to once the download has begun
        bool refused;
    };
    const Case cases[] = {
        {"the chosen ffmpeg, another program of the user's", true, second, false},
        {"the chosen ffmpeg, a program others may write", true, open, true},
        {"the package's own, another program of the user's", false, second, false},
        {"the package's own, a program others may write", false, open, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path &p : {first, second, open})
            fs::remove(p.string() + ".ran");
        fs::remove_all(media());
        fs::create_directories(media());
        // The download dialog's placeholder.
        const fs::path placeholder = media() / "movie.mov";
        std::ofstream(placeholder).close();
        Globals::gPref = std::make_shared<PreferClass>();
        fs::path named = link;
        if (c.chosen) {
            repoint(link, first);
            Globals::gPref->ffmpegUseOther = true;
            Globals::gPref->ffmpegPath = link.string();
            fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(
                std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori"));
        } else {
            named = ownPackage(first);
        }
        // While curl waits for its answer, a file of the user's takes the
        // placeholder's name (the download goes to the next free name) and
        // the link is re-pointed.
        server.onRequest = [&](const std::string &) {
            std::ofstream(media() / "mine.tmp") << "the user's own";
            fs::rename(media() / "mine.tmp", placeholder);
            repoint(named, c.then);
        };
        cWin &w = newWindow();
        auto job = queue(w, placeholder,
                         {"\"\"curl\" -o \"<%InputFile%>\" --url \"" + server.Url("movie.mov") + "\"\"",
                          ffmpegLine("-vn -acodec aac \"<%OutputFile%>.m4a\"")});
        runQueue(w);
        server.onRequest = {};
        const Finished &f = finishedOf(job);
        EXPECT_EQ(readFile(placeholder), "the user's own");
        EXPECT_EQ(fs::path(job->InputFile), media() / "movie_00.mov") << f.log;
        EXPECT_EQ(startedAs(first), "") << "the program the link led to at first";
        if (c.refused) {
            EXPECT_EQ(job->ErrNum, 111) << f.log;
            EXPECT_EQ(job->ErrStr, "Command refused");
            EXPECT_EQ(startedAs(open), "") << "a program others may write ran";
            EXPECT_NE(f.log.find("Command refused=ffmpeg「" + named.string() + "」は実行しません：「" +
                                 open.string() + "」は他のユーザーも書き込めます\n"),
                      std::string::npos)
                << f.log;
            EXPECT_TRUE(job->OutputRealFile.empty());
            EXPECT_EQ(w.clb->Cell(1, 1), "");
            continue;
        }
        ASSERT_EQ(job->ErrNum, 0) << f.log;
        EXPECT_EQ(startedAs(second), second.string() + "\n");
        EXPECT_EQ(w.clb->Cell(1, 1).rfind("\"" + second.string() + "\" -y -i \"" + job->InputFile, 0), 0u)
            << w.clb->Cell(1, 1);
        EXPECT_EQ(probe(job->OutputRealFile).audio, std::vector<std::string>{"aac"});
    }
}

// A job that ends before anything of it runs (its ffmpeg refused, its input
// gone) leaves nothing of the job before it shown: neither that job's line in
// the field of the line being run nor its rows in the command list.
TEST_F(FFmpegChoiceTest, AJobEndedBeforeItRunsShowsNothingOfTheJobBefore) {
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0);
    // Another user's link to a program of the user's (one to the system's
    // ffmpeg would be taken for the package's own).
    const fs::path theirs = root() / "theirs";
    vmtest::MakeLinkOf(recordingFFmpeg(root() / "bin" / "ffmpeg-mine"), theirs, vmtest::kOtherUser);
    const std::string line = ffmpegLine("-vn -acodec aac \"<%OutputFile%>.m4a\"");
    const std::string toNull = "\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -f null -\"";
    struct Case {
        const char *name;
        std::string chosen; // the ffmpeg chosen for the second job; empty: the package's own
        fs::path input;     // the second job's input
        std::int32_t errNum;
        int rows; // the second job's rows in the command list
    };
    const Case cases[] = {
        {"its ffmpeg refused", theirs.string(), input, 111, 1},
        {"its input gone", "", media() / "gone.mov", 110, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Globals::gPref = std::make_shared<PreferClass>();
        cWin &w = newWindow();
        auto good = queue(w, input, {line});
        runQueue(w);
        ASSERT_EQ(good->ErrNum, 0) << finishedOf(good).log;
        ASSERT_NE(w.cmdEf->Text().find(" -y -i "), std::string::npos) << w.cmdEf->Text();

        if (!c.chosen.empty()) {
            Globals::gPref->ffmpegUseOther = true;
            Globals::gPref->ffmpegPath = c.chosen;
        }
        auto ended = queue(w, c.input, {toNull});
        runQueue(w);
        EXPECT_EQ(ended->ErrNum, c.errNum) << finishedOf(ended).log;
        EXPECT_EQ(startedAs(root() / "bin" / "ffmpeg-mine"), "");
        EXPECT_EQ(w.cmdEf->Text(), "");
        EXPECT_EQ(w.clb->ListCount(), c.rows);
        if (c.rows > 0 && w.clb->ListCount() > 0) {
            EXPECT_EQ(w.clb->Cell(0, 0), toNull);
            EXPECT_EQ(w.clb->Cell(0, 1), "");
        }
    }
}

} // namespace
} // namespace runtest
