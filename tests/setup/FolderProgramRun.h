#pragma once
// Runs the main program of an application folder on a job that converts a
// short movie with the folder's ffmpeg and exports it through the QuickTime
// tool (which loads ReelKit.so and the FFmpeg module), with the dynamic loader
// reporting every library it loads, and tells which of the project's own
// libraries it took from where. Optionally the build tree is hidden from the
// program: an empty folder is mounted over it in a mount namespace of its own.
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace setuptest {

struct FolderProgramRun {
    bool ended = false;
    int exitCode = -1;
    std::string result; // the job file after the run
    std::string log;    // what the program wrote (without the loader's report)
    std::vector<std::string> outputs;
    // Every libvm_* and ReelKit.so the loader started in any process of the run, by path.
    std::set<std::string> projectLibraries;
};

// Whether this machine lets a test mount over folder in a namespace of its own.
inline bool CanHideFolder(const std::string &folder) {
    QProcess probe;
    probe.start("unshare",
                {"-rm", "sh", "-c", "mount --bind \"$1\" \"$1\"", "sh", QString::fromStdString(folder)});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

// The files of the project that the loader lines of folder's reports name.
inline std::set<std::string> loadedProjectLibraries(const std::string &folder, const std::string &prefix) {
    std::set<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(folder)) {
        if (e.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        std::istringstream lines(vmtest::readFile(e.path()));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("calling init: ");
            if (at == std::string::npos)
                continue;
            const std::string path = line.substr(at + 14);
            const std::string name = std::filesystem::path(path).filename().string();
            if (name.rfind("libvm_", 0) == 0 || name == "ReelKit.so")
                out.insert(path);
        }
    }
    return out;
}

// hideTree: a folder the program must not see (empty: hide nothing).
inline FolderProgramRun RunFolderProgram(const std::string &appFolder, const std::string &work,
                                         const std::string &hideTree = {}) {
    namespace fs = std::filesystem;
    FolderProgramRun run;
    fs::create_directories(work + "/runtime");
    fs::create_directories(work + "/ld");
    fs::permissions(work + "/runtime", fs::perms::owner_all);
    QProcess make;
    make.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=d=1:s=160x120:r=10",
                          "-f", "lavfi", "-i", "sine=d=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
                          QString::fromStdString(work + "/in.mov")});
    EXPECT_TRUE(make.waitForFinished(30000));
    EXPECT_TRUE(fs::exists(work + "/in.mov"));
    const std::string job = work + "/convert.vjb";
    vmtest::writeFile(
        job, "Command=\"\"<%AppPath%>\\cores\\ffmpeg\" -i \"<%InputFile%>\" -vcodec mpeg4 -an -f mp4 "
             "\"<%OutputFile%>.mp4\"\"\n"
             "Command=\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" \"<%InputFile%>\" \"<%OutputFile%>.3gp\" "
             "-c \"VI3ZARUzirezu_3GPP.ini\" -t 3gpp\"\n"
             "InputFile=" +
                 work + "/in.mov\nOutputType=0\nAutoStart=True\nShowOutFile=False\nOnlyProgress=True\n");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VIDMORI_APP_DIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(work + "/config"));
    env.insert("XDG_DATA_HOME", QString::fromStdString(work + "/data"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(work + "/runtime"));
    env.insert("HOME", QString::fromStdString(work));
    env.insert("LD_DEBUG", "libs");
    env.insert("LD_DEBUG_OUTPUT", QString::fromStdString(work + "/ld/loader"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    const QString vidmori = QString::fromStdString(appFolder + "/Vidmori.app/Contents/MacOS/vidmori");
    if (hideTree.empty()) {
        program.start(vidmori, {"--trust", QString::fromStdString(job)});
    } else {
        // An empty folder over the tree, then the program in its place.
        fs::create_directories(work + "/empty");
        program.start("unshare",
                      {"-rm", "sh", "-c", "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh",
                       QString::fromStdString(work + "/empty"), QString::fromStdString(hideTree), vidmori,
                       "--trust", QString::fromStdString(job)});
    }
    EXPECT_TRUE(program.waitForStarted(10000));
    // A progress-only job ends the program once its result is written.
    run.ended = program.waitForFinished(120000);
    run.log = program.readAll().toStdString();
    if (!run.ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.result = vmtest::readFile(job);
    for (const auto &e : fs::directory_iterator(work))
        if ((e.path().extension() == ".mp4" || e.path().extension() == ".3gp") && fs::file_size(e.path()) > 0)
            run.outputs.push_back(e.path().extension().string());
    std::sort(run.outputs.begin(), run.outputs.end());
    run.projectLibraries = loadedProjectLibraries(work + "/ld", "loader");
    return run;
}

// Expects run to have converted with both commands and to have loaded the
// program's movie toolbox, its FFmpeg module and ReelKit, all from inside folder.
inline void ExpectConvertedWithItsOwnLibraries(const FolderProgramRun &run, const std::string &folder) {
    EXPECT_TRUE(run.ended) << run.log;
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.result.find("ErrNum=0"), std::string::npos) << run.result << run.log;
    EXPECT_EQ(run.outputs, (std::vector<std::string>{".3gp", ".mp4"})) << run.result << run.log;
    std::set<std::string> names;
    const std::string inside = std::filesystem::canonical(folder).string() + "/";
    for (const std::string &path : run.projectLibraries) {
        names.insert(std::filesystem::path(path).filename().string());
        EXPECT_EQ(path.rfind(inside, 0), 0u) << path << " lies outside " << inside;
    }
    EXPECT_EQ(names, (std::set<std::string>{"ReelKit.so", "libvm_quicktime.so", "libvm_quicktime_av.so"}));
}

} // namespace setuptest
