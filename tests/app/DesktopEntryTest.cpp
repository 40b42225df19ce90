// The desktop entry of the application folder: its registration script writes
// the entry for the folder where the script lies when it runs, so a copied
// folder's launcher starts the copy's program, whatever its path holds.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

using vmtest::readFile;

// The value of a key in the entry's main group; empty when missing.
std::string entryValue(const std::string &entry, const std::string &key) {
    // The first line starting with the key and "=" wins. Matching from the line's start keeps
    // "Exec" from finding "TryExec=", and the "=" keeps "Name" from finding "Name[ja]=".
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// A status of -1 means that the process did not start, ran out of time or crashed, so it cannot be
// mistaken for an exit code the tests expect.
struct ProcessRun {
    int status = -1;
    std::string output;
};

// Both output channels are merged, so the script's error messages are in `output`, where the
// refusal test looks for them and failed checks print them.
ProcessRun run(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ProcessRun r;
    // Covers a program that cannot be started as well as one still running after 60 seconds; the
    // latter is killed when `p` is destroyed.
    if (!p.waitForFinished(60000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll().toStdString();
    return r;
}

// Gives each test an empty folder tree and an environment whose home, data and config folders lie
// inside it, so registering an entry leaves the desktop of the user running the tests alone.
class DesktopEntry : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; the removal clears
        // what an earlier process with the same id left.
        root = fs::temp_directory_path() / ("vidmori-desktop-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "home");
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString((root / "home").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root / "config").string()));
        // Child processes do not inherit the address of the user's session bus.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        launched = root / "launched.txt";
    }
    void TearDown() override {
        // The error_code form does not throw, so a failed removal cannot fail a test that passed.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A copy of the application folder's registration kit at folder, with a
    // program that writes how it was started into launched; its path.
    fs::path copiedFolder(const fs::path &folder) {
        const fs::path program = folder / "Vidmori.app" / "Contents" / "MacOS" / "vidmori";
        fs::create_directories(program.parent_path());
        fs::create_directories(folder / "share");
        fs::copy(kit, folder / "share" / "vidmori", fs::copy_options::recursive);
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << launched.string() << "'\n";
        fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
        return program;
    }
    // Runs the copy of the script inside `folder`, not the one in the kit, because the entry
    // depends on where the script lies.
    ProcessRun install(const fs::path &folder) {
        return run("bash",
                   {QString::fromStdString((folder / "share/vidmori/install-desktop-entry.sh").string())},
                   env);
    }

    // The source of the copies; the tests only read from it.
    const fs::path kit = fs::path(VIDMORI_APP_DIR) / "share" / "vidmori";
    fs::path root;
    fs::path launched;
    QProcessEnvironment env;
};

TEST_F(DesktopEntry, ACopiedFolderRegistersALauncherForItsOwnProgram) {
    ASSERT_TRUE(fs::exists(kit / "install-desktop-entry.sh")) << kit;

    // The application folder copied to a path with every character the entry must escape.
    const fs::path copy = root / "Apps" / "Clip mori \"copy\" $HOME `x` \\ 日本";
    const fs::path program = copiedFolder(copy);

    // Fatal on failure, since everything below reads the entry this run writes.
    const ProcessRun registered = install(copy);
    ASSERT_EQ(registered.status, 0) << registered.output;
    const fs::path entryFile = root / "data" / "applications" / "vidmori.desktop";
    const std::string entry = readFile(entryFile);
    EXPECT_EQ(entry.find(VIDMORI_APP_DIR), std::string::npos) << "names the folder it was built in:\n"
                                                              << entry;
    EXPECT_NE(entry.find("Name=Vidmori"), std::string::npos);
    EXPECT_TRUE(fs::exists(root / "data" / "mime" / "packages" / "vidmori-job.xml"));
    std::string asString; // a string value writes a backslash twice
    for (const char c : program.string())
        asString += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // Only the backslash differs from the real path: the one in the folder's name appears twice in
    // the entry, while quotes, dollar sign and backquotes stand as they are.
    EXPECT_EQ(entryValue(entry, "TryExec"), asString);

    // The validator is optional; where it is not installed, the test goes on without this check.
    if (const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
        !validate.isEmpty()) {
        const ProcessRun check = run(validate, {QString::fromStdString(entryFile.string())}, env);
        EXPECT_EQ(check.status, 0) << check.output;
    }
    // Started the way a desktop starts it, the launcher runs the copy's program with the file.
    const QString gio = QStandardPaths::findExecutable("gio");
    // The checks above have already run by now; only the launch itself is skipped.
    if (gio.isEmpty())
        GTEST_SKIP() << "no gio to start the entry with";
    const ProcessRun start =
        run(gio, {"launch", QString::fromStdString(entryFile.string()), "/tmp/a job.vjb"}, env);
    ASSERT_EQ(start.status, 0) << start.output;
    // The launch command may return before the program has written its file. Waiting for the end
    // of the last line keeps the comparison below from reading a half-written file.
    EXPECT_TRUE(vmtest::WaitUntil([&] { return readFile(launched).find(".vjb\n") != std::string::npos; }));
    EXPECT_EQ(readFile(launched), program.string() + "\n/tmp/a job.vjb\n");
}

TEST_F(DesktopEntry, AFolderItCannotNameIsRefusedWithNoEntryWritten) {
    struct Case {
        const char *what;
        std::string folder;
        bool program;
        const char *says;
    };
    // Both cases share one data folder. Neither may leave an entry there, so the first does not
    // disturb the check of the second.
    for (const Case &c : std::vector<Case>{{"no program", "Empty", false, "missing"},
                                           {"\"%\" in the path", "100% copy", true, "cannot name"}}) {
        const fs::path folder = root / c.folder;
        if (c.program) {
            copiedFolder(folder);
        } else {
            // The bundle folder exists but is empty, so it is the program inside that is missing.
            fs::create_directories(folder / "Vidmori.app");
            fs::create_directories(folder / "share");
            fs::copy(kit, folder / "share" / "vidmori", fs::copy_options::recursive);
        }
        const ProcessRun registered = install(folder);
        // Non-fatal, so the second case runs even when the first fails. Both refusals share status
        // 2, and the message text is what tells them apart.
        EXPECT_EQ(registered.status, 2) << c.what << ": " << registered.output;
        EXPECT_NE(registered.output.find(c.says), std::string::npos) << c.what << ": " << registered.output;
        EXPECT_FALSE(fs::exists(root / "data" / "applications" / "vidmori.desktop")) << c.what;
    }
}

} // namespace
