// The work folder with real conversions: a folder another user made, or one
// others can write to, receives nothing (the default folder is used and the
// log says why); in a shared sticky folder every file of a job lies inside a
// 0700 folder of the user's own; and the temporary movie of a conversion
// killed with SIGKILL is removed at the next start.
#include "RunTestSupport.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

#include "settings/PreferClass.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Processes.h"

namespace runtest {
namespace {

using vmtest::kOtherUser;

const std::string kOwnFolder = "vidmori-" + std::to_string(::geteuid());

// ffmpeg writes the job's temporary file, then copies it to the output (as
// the iPod and PSP presets do); with slow set, the first line takes a minute
// of tone in real time.
std::vector<std::string> temporaryFileLines(bool slow) {
    const std::string source =
        slow ? "-re -f lavfi -i \"sine=d=60\" -i \"<%InputFile%>\" -map 0:a" : "-i \"<%InputFile%>\" -vn";
    return {"\"\"<%AppPath%>\\cores\\ffmpeg\" -y " + source +
                " -acodec aac -f ipod \"<%TemporaryFile%>.m4a\"\"",
            "\"\"<%AppPath%>\\cores\\ffmpeg\" -y -i \"<%TemporaryFile%>.m4a\" -c copy -f ipod "
            "\"<%OutputFile%>.m4a\"\""};
}

// The regular files below folder (its subfolders' too).
std::vector<fs::path> filesBelow(const fs::path &folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    return files;
}

bool holdsMovie(const fs::path &folder) {
    std::error_code ec;
    for (const fs::path &file : filesBelow(folder))
        if (file.extension() == ".m4a" && fs::file_size(file, ec) > 0)
            return true;
    return false;
}

mode_t modeOf(const fs::path &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class WorkFolderTest : public RunTest {
protected:
    fs::path defaultWork() const { return fs::canonical(root()) / "home/Documents/Clipmori/Temporary"; }
};

} // namespace

TEST_F(WorkFolderTest, AJobWorksOnlyInAWorkFolderNoOtherUserCanChange) {
    struct Case {
        const char *what;
        mode_t mode;
        uid_t owner;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"another user made it first, open to all", 0777, kOtherUser, true},
        {"own folder others may write", 0777, ::geteuid(), true},
        {"shared sticky folder", 01777, ::geteuid(), false},
    };
    makeMovie(media() / "clip.mov");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path chosen = root() / c.what;
        vmtest::MakeFolderOf(chosen, c.mode, c.owner);
        Globals::gPref = std::make_shared<PreferClass>();
        Globals::gPref->TempFolderPath = chosen.string();
        cWin &w = newWindow();
        const auto job = queue(w, media() / "clip.mov", temporaryFileLines(false));
        runQueue(w);
        ASSERT_EQ(job->ErrNum, 0) << job->ErrStr << "\n" << w.LogEf->Text();
        EXPECT_TRUE(fs::exists(job->OutputRealFile));
        EXPECT_EQ(fs::path(job->OutputRealFile).parent_path(), media());
        EXPECT_EQ(Globals::gPref->TempFolderPath, chosen.string()) << "the user's choice stays";

        // The job's files lay in its private folder in the work folder used.
        const fs::path temporary = finishedOf(job).cache.TemporaryFile;
        const fs::path jobFolder = temporary.parent_path();
        const fs::path work = c.refused ? defaultWork() : fs::canonical(chosen) / kOwnFolder;
        EXPECT_EQ(jobFolder.parent_path(), work);
        EXPECT_EQ(jobFolder.filename().string().rfind("output-", 0), 0u) << jobFolder;
        EXPECT_FALSE(fs::exists(jobFolder)) << "it went when the job ended";
        const std::string log = w.LogEf->Text();
        if (c.refused) {
            EXPECT_TRUE(fs::is_empty(chosen)) << "the folder refused received nothing";
            EXPECT_NE(log.find("作業フォルダを使えません：「" + chosen.string() + "」"), std::string::npos)
                << log;
        } else {
            EXPECT_EQ(fileNames(chosen), std::vector<std::string>{kOwnFolder});
            EXPECT_EQ(modeOf(work), 0700u);
            EXPECT_TRUE(fs::is_empty(work));
            EXPECT_EQ(log.find("作業フォルダを使えません"), std::string::npos) << log;
        }
    }
}

// The program killed (SIGKILL) while ffmpeg writes the job's temporary movie:
// the movie stays, inside the job's private folder; the next start removes
// it. In a shared sticky work folder nothing of the job lies beside the
// user's own folder.
TEST_F(WorkFolderTest, TheTemporaryMovieOfAKilledConversionGoesAtTheNextStart) {
    const std::string program = std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori";
    makeMovie(media() / "clip.mov", 1.0, "64x48");
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared sticky work folder" : "default work folder");
        PreferClass pref;
        pref.ReadData();
        fs::path named = pref.TempFolderPath;
        if (shared) {
            named = root() / "shared";
            vmtest::MakeFolderOf(named, 01777);
            pref.TempFolderPath = named.string();
        }
        ASSERT_TRUE(pref.WriteData());
        const fs::path file = root() / "job.vjb";
        CConvSetting job((media() / "clip.mov").string(), "");
        job.Command = temporaryFileLines(true);
        job.OnlyProgress = true;
        job.AutoStart = "True";
        job.ShowOutFile = "False";
        ASSERT_TRUE(job.WriteData(fw::FolderItem::FromPath(file.string()), false));

        fw::Shell killed;
        ASSERT_TRUE(killed.Execute({program, file.string()}));
        ASSERT_TRUE(waitUntil([&] { return holdsMovie(named); })) << killed.ReadAll();
        ASSERT_EQ(::kill(killed.Pid(), SIGKILL), 0);
        ASSERT_TRUE(waitUntil([&] {
            killed.Poll();
            return !killed.IsRunning();
        }));
        // ffmpeg ends with it (the kernel's parent-death signal).
        ASSERT_TRUE(waitUntil([&] {
            for (const auto &[pid, cmdline] : vmtest::ProcessFiles("cmdline"))
                if (cmdline.find(root().string()) != std::string::npos)
                    return false;
            return true;
        }));
        const std::vector<fs::path> left = filesBelow(named);
        ASSERT_EQ(left.size(), 1u) << "the kill left the temporary movie";
        if (shared) {
            EXPECT_EQ(fileNames(named), std::vector<std::string>{kOwnFolder});
            EXPECT_EQ(modeOf(named / kOwnFolder), 0700u);
            EXPECT_EQ(left.front().parent_path().parent_path(), fs::canonical(named) / kOwnFolder);
        }

        fw::Shell next;
        std::string said;
        ASSERT_TRUE(next.Execute({program}));
        ASSERT_TRUE(waitUntil([&] {
            next.Poll();
            said += next.ReadAll();
            return said.find("前回の終了時に残った作業用のフォルダを削除しました") != std::string::npos ||
                   !next.IsRunning();
        })) << said;
        EXPECT_EQ(filesBelow(named), std::vector<fs::path>{}) << said;
        ASSERT_EQ(::kill(next.Pid(), SIGTERM), 0);
        ASSERT_TRUE(waitUntil([&] {
            next.Poll();
            return !next.IsRunning();
        }));
        fs::remove_all(named);
    }
}

} // namespace runtest
