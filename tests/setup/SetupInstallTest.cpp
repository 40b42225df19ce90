// The installation: the package folder it leaves, the companions, ffmpeg,
// failed copies and closing the window while copying.
#include "tests/setup/SetupTestSupport.h"
#include "tests/support/WaitUntil.h"

#include "platform/desktop/Launcher.h"

#include <QProcess>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace setuptest;

namespace {

// True only when the path exists and its owner may execute it. stat follows a symbolic link, so a
// link is judged by its target.
bool executable(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0100);
}

// Keeps the set-id and sticky bits beside the nine permission bits: 04755 stays 04755 and does not
// pass for 0755. A path that cannot be read gives 0, which fails a comparison with 0755.
mode_t modeOf(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Returns standard output alone, after at most 10 seconds. A program that does not start gives an
// empty string, so comparing with the expected text also proves that the file can be run.
std::string run(const std::string &program, const QStringList &args = {}) {
    QProcess p;
    p.start(QString::fromStdString(program), args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput().toStdString();
}

// Walks the whole tree and lists each path whose own name contains ".partial", the mark of an item
// still being copied. Errors go to ec instead of being thrown: a missing folder gives an empty
// list, and an error on the way ends the walk with what was found so far.
std::vector<std::string> partialItems(const std::string &folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().find(".partial") != std::string::npos)
            out.push_back(it->path().string());
    return out;
}

} // namespace

// The whole road with the program's own timers: Confirm, Start, two downloads,
// the copy into an existing package folder, the done message, the idle window.
TEST_F(SetupTest, InstallsThePackageFolder) {
    // Three kinds of earlier content: Transcoding_Old.ini, which the package also has,
    // Transcoding_Mine.ini, which lies inside a folder the package replaces, and extra.txt, whose
    // name the package does not use. Each has its own expected fate below.
    fs::create_directories(installed("default_setting"));
    vmtest::writeFile(installed("extra.txt"), "mine");
    vmtest::writeFile(installed("default_setting/Transcoding_Old.ini"), "old content");
    vmtest::writeFile(installed("default_setting/Transcoding_Mine.ini"), "mine");
    // With false the timers keep their own periods, so this run takes longer than those that call
    // open().
    open(false);
    // The answer has to be in the script before the message is asked for. The single Ok here is
    // for the done message.
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage(kDone));

    for (const char *item :
         {"Vidmori.app/Contents/MacOS/vidmori", "default_setting/Transcoding_Test.ini", "cores/readme.txt",
          "cores/ffmpeg", "cores/tagwright", "readme.txt", "extra.txt"})
        EXPECT_TRUE(fs::exists(installed(item))) << item;
    EXPECT_FALSE(fs::exists(installed("__MACOSX")));
    EXPECT_EQ(vmtest::readFile(installed("default_setting/Transcoding_Old.ini")), "new content");
    EXPECT_FALSE(fs::exists(installed("default_setting/Transcoding_Mine.ini")))
        << "an item of the same name is replaced whole";
    EXPECT_EQ(vmtest::readFile(installed("extra.txt")), "mine") << "items of other names stay";
    EXPECT_TRUE(executable(installed("cores/ffmpeg")));
    EXPECT_TRUE(executable(installed("cores/tagwright")));
    // Running the installed file checks its content and its permission together: the text comes
    // from the fake ffmpeg of the test archive.
    EXPECT_EQ(run(installed("cores/ffmpeg")), "fake ffmpeg\n");
    // Set-id and sticky bits and write for the group and others asked for by the archive are dropped.
    EXPECT_EQ(modeOf(installed("cores/open")), 0755u);
    EXPECT_EQ(modeOf(installed("cores/shared")), 0755u);
    EXPECT_EQ(partialItems(installed()), std::vector<std::string>{});

    // Vidmori.app, cores and default_setting, readme.txt, then bundle, tool and ffmpeg.
    EXPECT_EQ(window->BarMaximumSeen(), 3 + 4);
    // From here on the window must be ready for another installation: list and status empty, the
    // bar hidden, the button and the folder field usable, and the download folder both forgotten
    // and deleted.
    EXPECT_EQ(list().ListCount(), 0);
    EXPECT_EQ(status(), "");
    EXPECT_FALSE(window->Get<fw::ProgressBar>("ProgressBar1").Visible());
    EXPECT_TRUE(window->Get<fw::PushButton>("PushButton1").Enabled());
    EXPECT_TRUE(field("EditField2").Enabled());
    EXPECT_FALSE(setup::Module1::gDLFolder);
    // Unlike the controls, this flag does not return to the false it has when the window opens.
    EXPECT_TRUE(window->mCopyStart);
    EXPECT_EQ(downloadFolders(), 0);
    EXPECT_EQ(strayItems(), std::vector<std::string>{});
}

// A package the main program would refuse at its start, or one the title tool
// cannot complete, is refused whole: an error row and a message, nothing
// installed, the package folder as it was.
TEST_F(SetupTest, AnIncompletePackageIsRefusedAndNothingIsInstalled) {
    // One refused package. The text in missing must appear both on a line of its own in the
    // message and at the end of the error row.
    struct Case {
        const char *name;
        std::vector<ZipEntry> package; // empty: the test package
        bool titleTool;
        std::string missing;
    };
    // A preset counts only as a file directly in default_setting with a matching name: in the
    // second case readme.txt has the wrong name and Transcoding_Folder is a folder, so the pattern
    // is still reported as missing. In the same way a file named cores does not stand in for the
    // folder.
    const std::vector<Case> cases = {
        {"cores only",
         {ZipEntry::File("Clipmori034/cores/readme.txt", "cores")},
         true,
         "Clipmori034/default_setting/Transcoding_*"},
        {"no preset file",
         {ZipEntry::File("Clipmori034/cores/readme.txt", "cores"),
          ZipEntry::File("Clipmori034/default_setting/readme.txt", "not a preset"),
          ZipEntry::Folder("Clipmori034/default_setting/Transcoding_Folder/")},
         true,
         "Clipmori034/default_setting/Transcoding_*"},
        // Checked as soon as the package is unpacked: nothing more will come.
        {"no cores",
         {ZipEntry::File("Clipmori034/default_setting/Transcoding_Test.ini", "[Header]\r\n")},
         true,
         "Clipmori034/cores"},
        {"cores a file",
         {ZipEntry::File("Clipmori034/cores", "a file"),
          ZipEntry::File("Clipmori034/default_setting/Transcoding_Test.ini", "[Header]\r\n")},
         true,
         "Clipmori034/cores"},
        {"no title tool", {}, false, "tagwright"},
    };
    // Made once, before the loop. Each case therefore also relies on the case before it having
    // left the folder alone.
    fs::create_directories(installed("default_setting"));
    vmtest::writeFile(installed("default_setting/Transcoding_Old.ini"), "old content");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Messages and rows of the previous case must go, because the checks below count the
        // messages asked and look at the last row.
        fw::DialogScript::Clear();
        rows.clear();
        ziptest::WriteZip(tmp / "bad.zip", c.package.empty() ? packageEntries() : c.package);
        // The address stays the same and only the archive behind it changes, so each case
        // downloads its own package.
        server.Route(setup::kPackagePath, {200, vmtest::readFile(tmp / "bad.zip")});
        // Nothing in this loop puts the tool back, so a case that needs it cannot come after one
        // that removes it.
        if (!c.titleTool)
            fs::remove(setupFolder + "/tagwright");
        open();
        window->UnpackTimeLimitMs = 600000; // the refusal does not come from the time limit
        fw::DialogScript::Push(fw::DialogAnswer::Ok());
        start();
        ASSERT_TRUE(waitForMessage("インストールに必要な項目がありません"));
        // The leading line break ties the missing item to the start of a line in the message.
        EXPECT_NE(message("インストールに必要な項目がありません").find("\n" + c.missing), std::string::npos);
        EXPECT_EQ(rows.back(), std::make_pair(0, "Error: incomplete package, no " + c.missing));
        EXPECT_TRUE(message(kDone).empty());
        EXPECT_EQ(fw::DialogScript::Asked().size(), 1u) << "no chooser, no other message";
        // Comparing the complete tree finds additions as well as losses. The paths are sorted
        // because a directory walk has no fixed order.
        std::vector<std::string> left;
        for (const auto &e : fs::recursive_directory_iterator(tmp / "Applications"))
            left.push_back(e.path().lexically_relative(tmp / "Applications").string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"Clipmori", "Clipmori/default_setting",
                                                  "Clipmori/default_setting/Transcoding_Old.ini"}));
        EXPECT_EQ(vmtest::readFile(installed("default_setting/Transcoding_Old.ini")), "old content");
        EXPECT_EQ(downloadFolders(), 0);
        EXPECT_TRUE(window->Get<fw::PushButton>("PushButton1").Enabled());
        // The window is destroyed here so that the next case opens a new one with nothing left
        // over.
        window.reset();
    }
}

TEST_F(SetupTest, AMissingBundleIsChosenOrTheInstallationStops) {
    // The bundle is removed only after the window is open, so it is the search during the
    // installation that finds it missing.
    open();
    fs::remove_all(setupFolder + "/Vidmori.app");
    fs::create_directories(tmp / "elsewhere/Other.app/Contents/MacOS");
    // The script is used up in order: Ok for the message that the bundle is missing, then the
    // choice in the file dialog, then Ok for the done message.
    fw::DialogScript::Push(fw::DialogAnswer::Ok().Expect([](const fw::DialogRequest &r) {
        EXPECT_EQ(r.Text, "Vidmoriアプリケーションが見つかりません。Vidmoriを選択して下さい...");
    }));
    fw::DialogScript::Push(fw::DialogAnswer::Choose(tmp / "elsewhere/Other.app"));
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage(kDone));
    // The chosen bundle is installed under its own name, not renamed to Vidmori.app.
    EXPECT_TRUE(fs::is_directory(installed("Other.app/Contents/MacOS")));
    EXPECT_FALSE(fs::exists(installed("Vidmori.app")));

    // Cancelled: a message, and nothing copied.
    fs::remove_all(tmp / "Applications");
    fw::DialogScript::Clear();
    // This time the dialog is cancelled, so the last Ok answers the message that the installation
    // was stopped.
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    fw::DialogScript::Push(fw::DialogAnswer::Cancel());
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    // The same window is used again, with its button already enabled, so the action is called
    // directly instead of through start().
    window->PushButton1_Action();
    ASSERT_TRUE(waitForMessage("インストールを中止しました"));
    // Even the parent folder must not have been made: the choice comes before anything is written
    // to the destination.
    EXPECT_FALSE(fs::exists(tmp / "Applications"));
    EXPECT_TRUE(window->Get<fw::PushButton>("PushButton1").Enabled());
    EXPECT_EQ(downloadFolders(), 0);
}

TEST_F(SetupTest, WithoutAnFFmpegArchiveCoresFFmpegLinksToTheSystems) {
    // The expected link target depends on the machine, so it is looked up here. Without an ffmpeg
    // there is nothing to link to, and the test is skipped.
    const std::optional<std::string> system = desktop::launcher().FindApplication("ffmpeg");
    if (!system)
        GTEST_SKIP() << "no ffmpeg on PATH";
    settings.FFmpegURL.clear();
    open();
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage(kDone));
    // One request means that only the package was fetched.
    EXPECT_EQ(server.Requests().size(), 1u);
    // Must be an ASSERT: read_symlink throws when the path is not a link.
    ASSERT_TRUE(fs::is_symlink(installed("cores/ffmpeg")));
    EXPECT_EQ(fs::read_symlink(installed("cores/ffmpeg")), *system);
}

TEST_F(SetupTest, AFailedCopyEndsWithAMessageNotTheDoneMessage) {
    // A plain file at the path of the package folder makes the copy fail for every user. Taking
    // away write permission would not stop root.
    fs::create_directories(tmp / "Applications");
    vmtest::writeFile(installed(), "a file where the folder should be");
    open();
    fw::DialogScript::Push(fw::DialogAnswer::Ok());
    start();
    ASSERT_TRUE(waitForMessage("インストールできませんでした"));
    EXPECT_TRUE(message(kDone).empty());
    EXPECT_EQ(vmtest::readFile(installed()), "a file where the folder should be");
    EXPECT_TRUE(window->Get<fw::PushButton>("PushButton1").Enabled());
    EXPECT_EQ(downloadFolders(), 0);
}

TEST_F(SetupTest, ClosingTheWindowWhileCopyingLeavesNoHalfCopiedItem) {
    // default_setting is the item the copy must not have reached when it stops, so its old content
    // shows whether the stop came in time.
    fs::create_directories(installed("default_setting"));
    vmtest::writeFile(installed("default_setting/Transcoding_Old.ini"), "old content");
    open();
    // Set on the copy thread and read by the test's thread, hence atomic.
    std::atomic<bool> held{false};
    // Hold the copy at the second item of the package until the window stops it.
    window->CopyThread().BeforeStep = [&](int step, const std::atomic<bool> &stop) {
        if (step != 5)
            return;
        // Tells the test that the copy has begun and is waiting. The window must not be closed
        // earlier, or the test would not catch a copy under way.
        held = true;
        // The time limit lets the copy thread go on after 10 seconds if no stop arrives, so a
        // failure shows up in the checks instead of hanging the test.
        vmtest::WaitUntil([&] { return stop.load(); }, std::chrono::seconds(10));
    };
    start();
    // qWaitFor keeps handling events. A plain blocking wait would hold up the window's timers, and
    // the copy would not be reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 20000));
    window->Close();
    // The quit arrives through the event loop after Close returns. The wait ends at the first one,
    // and the next line rejects a second.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits > 0; }));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(message(kDone).empty());
    EXPECT_EQ(vmtest::readFile(installed("default_setting/Transcoding_Old.ini")), "old content")
        << "the item the copy had not reached stays as it was";
    EXPECT_EQ(partialItems(tmp / "Applications"), std::vector<std::string>{});
    EXPECT_EQ(downloadFolders(), 0);
}
