// Opening a document with an application: the argument vector for each kind of
// application, which of them may receive documents from outside, the real
// start without a shell,
// and the lookup of an application by name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/FakeLauncher.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/SystemLauncher.h"
#include "tests/support/RecordingProgram.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using Argv = std::optional<std::vector<std::string>>;

namespace {

// A fresh folder, as a path.
struct TempDir {
    // `folder` must stay declared before `path`: members are initialised in that order, and `path`
    // is taken from it.
    vmtest::TempFolder folder{"vm-desktop"};
    fs::path path = folder.path();
};

void writeFile(const fs::path &p, const std::string &text, bool executable = false) {
    vmtest::writeFile(p, text);
    if (executable)
        chmod(p.c_str(), 0755);
}

using vmtest::ScopedEnv;

} // namespace

TEST(DesktopLaunchCommand, EachKindOfApplication) {
    TempDir t;
    const fs::path &d = t.path;
    writeFile(d / "tool", "#!/bin/sh\n", true);
    writeFile(d / "plain.txt", "not a program\n");
    // The bundle's one executable differs from the bundle's name only in case, and the file beside
    // it is not executable, so the choice is clear.
    writeFile(d / "Vidmori.app/Contents/MacOS/vidmori", "#!/bin/sh\n", true);
    writeFile(d / "Vidmori.app/Contents/MacOS/notes.txt", "x");
    writeFile(d / "Other.app/Contents/MacOS/one", "#!/bin/sh\n", true);
    writeFile(d / "Other.app/Contents/MacOS/two", "#!/bin/sh\n", true);
    writeFile(d / "Empty.app/Contents/Info.plist", "x");
    // This has the inner layout of a bundle but neither the .app ending nor a program, so it is
    // refused.
    fs::create_directories(d / "folder/Contents/MacOS");
    writeFile(d / "good.desktop",
              "[Desktop Entry]\nType=Application\nName=Good\nExec=" + (d / "tool").string() + " %f\n");
    // A comment before the group and CRLF line ends must not hide the keys; a stray CR left on the
    // type would make it differ from "Application".
    writeFile(d / "path.desktop",
              "# comment\n[Desktop Entry]\r\nType=Application\r\nExec=sh -c true x %U\r\n");
    writeFile(d / "hidden.desktop", "[Desktop Entry]\nType=Application\nExec=sh %f\nHidden=true\n");
    writeFile(d / "link.desktop", "[Desktop Entry]\nType=Link\nURL=http://example.com/\n");
    // An Exec line with no place for a file, or with a program that does not exist, is still
    // accepted: the entry is passed to gio, and the Exec line is not turned into arguments here.
    writeFile(d / "nofile.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n");
    writeFile(d / "missing.desktop", "[Desktop Entry]\nType=Application\nExec=/no/such/program %f\n");
    // The keys are right but stand under another group, so they do not describe an application.
    writeFile(d / "other-group.desktop", "[Desktop Action x]\nType=Application\nExec=sh %f\n");

    const std::string doc = "/tmp/job.vjb";
    const std::string gio = "/usr/bin/gio";
    // The expected vectors name this exact path, so the test stops here on a machine without it.
    ASSERT_TRUE(fs::exists(gio));
    // Desktop entries go to the desktop's launcher with the document as the one argument.
    auto launched = [&](const char *entry) {
        return std::vector<std::string>{gio, "launch", (d / entry).string(), doc};
    };
    struct Case {
        std::string app;
        Argv expected;
    };
    // A program or bundle gives two arguments, its full path and the document. An empty optional
    // means that there is nothing to start, which also holds for a relative name, although a file
    // called `tool` exists in the test folder.
    const std::vector<Case> cases = {
        {(d / "tool").string(), std::vector<std::string>{(d / "tool").string(), doc}},
        {(d / "Vidmori.app").string(),
         std::vector<std::string>{(d / "Vidmori.app/Contents/MacOS/vidmori").string(), doc}},
        {(d / "good.desktop").string(), launched("good.desktop")},
        {(d / "path.desktop").string(), launched("path.desktop")},
        {(d / "nofile.desktop").string(), launched("nofile.desktop")},
        {(d / "missing.desktop").string(), launched("missing.desktop")},
        {(d / "plain.txt").string(), std::nullopt},
        {(d / "Other.app").string(), std::nullopt}, // two programs, neither named after the bundle
        {(d / "Empty.app").string(), std::nullopt},
        {(d / "folder").string(), std::nullopt},
        {(d / "hidden.desktop").string(), std::nullopt},
        {(d / "link.desktop").string(), std::nullopt},
        {(d / "other-group.desktop").string(), std::nullopt},
        {(d / "nothing-here").string(), std::nullopt},
        {"tool", std::nullopt}, // relative
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(desktop::LaunchCommand(c.app, doc), c.expected) << c.app;
}

TEST(DesktopLaunchCommand, OnlyCompiledProgramsAndDesktopEntriesReceiveOutsideDocuments) {
    TempDir t;
    const fs::path &d = t.path;
    // Copies a real binary under a new name, so that neither the name nor the place shows what the
    // program is.
    auto copyProgram = [](const fs::path &from, const fs::path &to) {
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to);
        chmod(to.c_str(), 0755);
    };
    copyProgram("/usr/bin/true", d / "Sender");
    copyProgram("/usr/bin/true", d / "Sender.app/Contents/MacOS/Sender");
    copyProgram(fs::canonical("/bin/sh"), d / "Renamed"); // a shell under a harmless name
    copyProgram(fs::canonical("/bin/bash"), d / "Viewer.app/Contents/MacOS/Viewer");
    writeFile(d / "script", "#!/bin/sh\ntouch marker\n", true);
    fs::create_symlink("/bin/sh", d / "linked");
    // A link is judged by where it leads: this one ends at a plain compiled program and is
    // accepted, while `linked` ends at a shell and is refused.
    fs::create_symlink(d / "Sender", d / "to-sender");
    writeFile(d / "entry.desktop", "[Desktop Entry]\nType=Application\nExec=find %f -exec /bin/sh -c x ;\n");

    struct Case {
        fs::path app;
        bool safe;
    };
    const std::vector<Case> cases = {
        {d / "Sender", true},        {d / "Sender.app", true}, {d / "to-sender", true},
        {d / "entry.desktop", true}, {d / "Renamed", false},   {d / "Viewer.app", false},
        {d / "script", false},       {d / "linked", false},
    };
    for (const Case &c : cases) {
        const auto argv = desktop::LaunchCommand(c.app.string(), "/tmp/job.vjb");
        // Each application must have a launch command first, so that a false below comes from the
        // receiver check and not from an application that could not be started.
        ASSERT_TRUE(argv) << c.app;
        EXPECT_EQ(desktop::IsSafeDocumentReceiver(*argv), c.safe) << c.app;
    }
    // An empty vector has no program to judge and must be refused before its first element is
    // read.
    EXPECT_FALSE(desktop::IsSafeDocumentReceiver({}));
}

TEST(SystemLauncher, StartsTheProgramWithTheDocumentAndNoShell) {
    TempDir t;
    const fs::path marker = t.path / "injected";
    const vmtest::RecordingProgram recorder(t.path, "recorder");
    // A shell would split this name at the spaces, end the command at the semicolon and run the
    // parts in $( ) and backticks.
    const std::string doc = (t.path / "a b $(touch injected); `x`.vjb").string();
    writeFile(doc, "OutputType=0\n");

    desktop::SystemLauncher launcher;
    ASSERT_TRUE(launcher.OpenWith(recorder.path().string(), doc, true));
    // One argument, equal to the whole path, shows that the name reached the program unsplit and
    // unexpanded.
    EXPECT_EQ(recorder.arguments(), std::vector<std::string>{doc});
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(t.path / "injected"));

    // A path with no application behind it makes OpenWith return false instead of throwing.
    EXPECT_FALSE(launcher.OpenWith((t.path / "no-such-app").string(), doc, false));
}

TEST(SystemLauncher, FindsApplicationsOnThePathAndInTheApplicationFolders) {
    TempDir t;
    writeFile(t.path / "bin/Vidmori", "#!/bin/sh\n", true);
    writeFile(t.path / "bin/notexec", "x");
    writeFile(t.path / "data/applications/Player.desktop", "[Desktop Entry]\nType=Application\nExec=sh %f\n");
    // The search places are replaced so that programs installed on the machine cannot match.
    // Entries are looked for in `applications` below the data home, and XDG_DATA_DIRS points to a
    // folder that this test does not create.
    ScopedEnv path("PATH", (t.path / "bin").string());
    ScopedEnv dataHome("XDG_DATA_HOME", (t.path / "data").string());
    ScopedEnv dataDirs("XDG_DATA_DIRS", (t.path / "none").string());

    desktop::SystemLauncher launcher;
    struct Case {
        std::string name;
        std::optional<std::string> expected;
    };
    // Case is ignored, but the result keeps the file's own spelling, so "vidmori" gives
    // `bin/Vidmori`. An entry is found without its .desktop ending. "../bin/Vidmori" would reach a
    // real file when joined to the PATH folder, so a name with a path in it has to be turned down
    // by itself.
    const std::vector<Case> cases = {
        {"Vidmori", (t.path / "bin/Vidmori").string()},
        {"vidmori", (t.path / "bin/Vidmori").string()},
        {"player", (t.path / "data/applications/Player.desktop").string()},
        {"notexec", std::nullopt},
        {"Vidmori.app", std::nullopt},
        {"../bin/Vidmori", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(launcher.FindApplication(c.name), c.expected) << c.name;
}

TEST(LauncherChoice, TestsInstallAFakeAndGoBack) {
    auto fake = std::make_shared<desktop::FakeLauncher>();
    desktop::setLauncher(fake);
    EXPECT_TRUE(desktop::launcher().OpenWith("/a", "/d", true));
    // Stops the test if nothing was recorded, since the next lines read the first request.
    ASSERT_EQ(fake->requests.size(), 1u);
    EXPECT_EQ(fake->requests[0].application, "/a");
    EXPECT_TRUE(fake->requests[0].inBackground);
    // Null brings the system launcher back. The choice is shared by the whole process, so leaving
    // the fake in place would carry it into later tests.
    desktop::setLauncher(nullptr);
    // The pointer form of the cast gives null for another type, so a wrong launcher fails the
    // check instead of throwing.
    EXPECT_NE(dynamic_cast<desktop::SystemLauncher *>(&desktop::launcher()), nullptr);
}

TEST(DesktopInterpreters, ProgramsThatWouldRunADocumentAreKnown) {
    TempDir t;
    // This is a shell script itself, yet it is expected to be no interpreter: the question is
    // whether a program would run the document it is given, not how the program is written.
    writeFile(t.path / "Sender", "#!/bin/sh\n", true);
    fs::create_symlink("/bin/sh", t.path / "harmless-name");
    struct Case {
        std::string program;
        bool interpreter;
    };
    // The name counts without regard to case or a version at its end, so "Perl5.36" is known as
    // well as "python3.11". `env` and `xdg-open` are listed because they pass what they get on to
    // another program. The link with a harmless name is followed to the shell behind it.
    const std::vector<Case> cases = {
        {"/bin/sh", true},
        {"/usr/bin/python3.11", true},
        {"/usr/bin/Perl5.36", true},
        {"/usr/bin/xdg-open", true},
        {"/usr/bin/env", true},
        {(t.path / "harmless-name").string(), true},
        {(t.path / "Sender").string(), false},
        {"/usr/bin/ffmpeg", false},
        {"/opt/Sender.app/Contents/MacOS/Sender", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(desktop::IsCommandInterpreter(c.program), c.interpreter) << c.program;
}
