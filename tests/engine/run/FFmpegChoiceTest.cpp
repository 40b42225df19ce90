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

class FFmpegChoiceTest : public RunTest {};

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

} // namespace
} // namespace runtest
