// A second start of the program while a job runs, with no hand-over to be had
// (no runtime folder, and the folder for the socket in the temporary folder is
// another user's): the second start runs on its own and cleans up after runs
// that were killed, but the running job's private folder is not one of them.
#include "RunTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework/FileDescriptor.h"
#include "settings/PreferClass.h"
#include "tests/support/OtherUser.h"

namespace runtest {
namespace {

using vmtest::kOtherUser;

class SecondStartTest : public RunTest {};

TEST_F(SecondStartTest, ASecondStartLeavesTheRunningJobsFilesAlone) {
    const std::string program = std::string(VIDMORI_APP_DIR) + "/Vidmori.app/Contents/MacOS/vidmori";
    // The socket's folder is taken by another user first: every start runs on its own.
    const fs::path tmp = root() / "tmp";
    const fs::path taken = tmp / ("vidmori-" + std::to_string(::getuid()));
    fs::create_directories(taken);
    ASSERT_EQ(::chmod(taken.c_str(), 0700), 0);
    ASSERT_EQ(::chown(taken.c_str(), kOtherUser, kOtherUser), 0);
    vmtest::ScopedEnv tmpEnv("TMPDIR", tmp.string());
    vmtest::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", std::nullopt);

    // The job's sound comes through a FIFO: its ffmpeg runs until the test feeds it.
    const fs::path input = media() / "clip.mov";
    makeMovie(input, 1.0, "64x48");
    const fs::path feed = root() / "feed";
    ASSERT_EQ(::mkfifo(feed.c_str(), 0600), 0);
    CConvSetting job(input.string(), "");
    job.Command = {"\"\"<%AppPath%>\\cores\\ffmpeg\" -y -f s16le -ar 8000 -ac 1 -i \"" + feed.string() +
                   "\" -i \"<%InputFile%>\" -map 0:a -acodec aac -f ipod \"<%OutputFile%>.m4a\"\""};
    job.OnlyProgress = true;
    job.AutoStart = "True";
    job.ShowOutFile = "False";
    const fs::path jobFile = root() / "job.vjb";
    ASSERT_TRUE(job.WriteData(fw::FolderItem::FromPath(jobFile.string()), false));

    fw::Shell first;
    std::string output;
    const auto firstEnded = [&] {
        first.Poll();
        output += first.ReadAll();
        return !first.IsRunning();
    };
    ASSERT_TRUE(first.Execute({program, jobFile.string()}));
    // ffmpeg has the FIFO open for reading once a writer may open it without waiting.
    fw::FileDescriptor writer;
    ASSERT_TRUE(waitUntil([&] {
        writer.reset(::open(feed.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        return writer.IsOpen() || firstEnded();
    })) << output;
    ASSERT_TRUE(writer.IsOpen()) << "the job ended before its ffmpeg ran\n" << output;
    PreferClass prefs;
    prefs.ReadData();
    const auto stagingFolders = [&] {
        std::vector<std::string> found;
        for (const std::string &name : fileNames(prefs.TempFolderPath))
            if (name.rfind("output-", 0) == 0)
                found.push_back(name);
        return found;
    };
    ASSERT_EQ(stagingFolders().size(), 1u) << "the running job stages its output in the work folder";

    // A start with nothing to open runs start-up and ends.
    const fs::path empty = root() / "empty folder";
    fs::create_directories(empty);
    const fw::ShellRunResult second = fw::Shell::Run({program, empty.string()}, 120000);
    EXPECT_TRUE(second.status.Ok()) << second.output;
    EXPECT_NE(second.output.find("no private folder for the hand-over socket"), std::string::npos)
        << second.output;
    EXPECT_EQ(stagingFolders().size(), 1u) << second.output;

    // A second of silence, and the job finishes.
    const std::string silence(16000, '\0');
    ASSERT_EQ(fw::WriteAll(writer.get(), silence), 0);
    writer.reset();
    ASSERT_TRUE(waitUntil(firstEnded)) << output;
    EXPECT_TRUE(first.Status().Ok()) << output;
    CConvSetting back;
    ASSERT_TRUE(back.ReadData(*fw::FolderItem::FromPath(jobFile.string()), true));
    EXPECT_EQ(back.ErrNum, 0) << back.ErrStr << "\n" << output;
    EXPECT_TRUE(fs::exists(back.OutputRealFile)) << output;
    EXPECT_EQ(stagingFolders(), std::vector<std::string>{});
}

} // namespace
} // namespace runtest
