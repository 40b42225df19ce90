// A real installation: the package archive the build makes and the programs
// the build put beside the setup program, served from the loopback server and
// installed into a temporary Applications folder. The installed main program
// passes its package check and converts a file with the installed ffmpeg.
#include "tests/setup/SetupTestSupport.h"

#include <QProcess>

#include <chrono>
#include <thread>

using namespace setuptest;

namespace {
const std::string kBuiltSetup = VIDMORI_BINARY_DIR "/setup";
} // namespace

TEST_F(SetupTest, RealPackageInstallsAndTheInstalledProgramConverts) {
    const std::string zip = kBuiltSetup + "/Clipmori034.zip";
    ASSERT_TRUE(fs::exists(zip)) << zip;
    ASSERT_TRUE(fs::exists(kBuiltSetup + "/Vidmori.app/Contents/MacOS/vidmori"));
    fw::SpecialFolder::SetExecutableFile(
        fw::FolderItem::FromPath(kBuiltSetup + "/Vidmori Setup.app/Contents/MacOS/vidmori-setup"));
    server.Route(setup::kPackagePath, {200, vmtest::readFile(zip)});
    settings.FFmpegURL.clear(); // the system's ffmpeg
    open();
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage(kDone, 60000));
    const std::string vidmori = installed("Vidmori.app/Contents/MacOS/vidmori");
    ASSERT_TRUE(fs::exists(vidmori));
    EXPECT_FALSE(fs::is_symlink(installed("Vidmori.app"))) << "the bundle is copied, not linked";
    EXPECT_TRUE(fs::exists(installed("cores/tagwright")));
    EXPECT_FALSE(fs::is_empty(installed("default_setting")));

    // A movie and a job file that converts it with the installed ffmpeg.
    const std::string work = tmp / "work";
    fs::create_directories(work + "/runtime");
    fs::permissions(work + "/runtime", fs::perms::owner_all);
    QProcess make;
    make.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=d=1:s=160x120:r=10",
                          "-c:v", "mpeg4", QString::fromStdString(work + "/in.mov")});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_TRUE(fs::exists(work + "/in.mov"));
    const std::string job = work + "/convert.vjb";
    vmtest::writeFile(
        job, "Command=\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -vcodec mpeg4 -an -f mp4 "
             "\"<%OutputFile%>.mp4\"\"\n"
             "InputFile=" +
                 work + "/in.mov\nOutputType=0\nAutoStart=True\nOnlyProgress=True\n");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(work + "/config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(work + "/runtime"));
    env.insert("HOME", QString::fromStdString(work));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QString::fromStdString(vidmori), {"--trust", QString::fromStdString(job)});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool answered = QTest::qWaitFor(
        [&] {
            return vmtest::readFile(job).find("ErrNum=") != std::string::npos ||
                   program.state() == QProcess::NotRunning;
        },
        60000);
    // A progress-only job ends the program once its result is written.
    const bool ended = program.waitForFinished(30000);
    const std::string log = program.readAll().toStdString();
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(answered) << log;
    EXPECT_TRUE(ended) << log;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log;
    EXPECT_EQ(program.exitCode(), 0) << log;
    const std::string result = vmtest::readFile(job);
    EXPECT_NE(result.find("ErrNum=0"), std::string::npos) << result << log;
    bool converted = false;
    for (const auto &e : fs::directory_iterator(work))
        converted = converted || (e.path().extension() == ".mp4" && fs::file_size(e.path()) > 0);
    EXPECT_TRUE(converted) << result << log;
}
