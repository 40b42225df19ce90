// Benchmark driver: exports one movie with the QuickTime tool through the
// queue of a main window that is never shown, and measures what a stop costs.
//
//   vm-stop-driver APP_FOLDER INPUT INI MODE
//
// APP_FOLDER is the application folder (<%AppPath%>), INI the export settings
// file. The export starts; a second after its first line reached the log:
//   stop   中止 is pressed; prints the seconds from the press to the end of the
//          step (the tool's result back on the event loop) and to the end of
//          the job;
//   close  the window goes, as on quitting (it stops and waits for its
//          worker); prints the seconds the window's end took;
//   full   nothing: prints the seconds of the whole export, from its first line.
// Exit status 0 when the run ended as the mode expects.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/cWin.h"
#include "engine/run/cWinRunState.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/CConvSetting.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Turns the event loop until done() holds.
void turnUntil(const std::function<bool()> &done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    loop.exec();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s APP_FOLDER INPUT INI stop|close|full\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[4];
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string appFolder = std::filesystem::absolute(argv[1]).string();
    fw::SpecialFolder::SetExecutableFile(
        fw::FolderItem::FromPath(appFolder + "/Vidmori.app/Contents/MacOS/vidmori"));

    auto w = fw::NewWindow<cWin>();
    auto job = std::make_shared<CConvSetting>(argv[2], "");
    job->Command = {"\"\"<%AppPath%>\\cores\\VI3ZARUzirezu\" -c \"" + std::string(argv[3]) +
                    "\" -t 3gpp \"<%InputFile%>\" \"<%OutputFile%>.3gp\"\""};
    job->AutoStart = "False";
    job->ShowOutFile = "False";
    w->AddConvFileList(job);
    w->DoStartAction();

    turnUntil([&] {
        return w->LogEf->Text().find("Convert movie to file....") != std::string::npos ||
               (!w->tccs && w->ConvFileTimer->Mode() == 0);
    });
    if (!w->tccs) {
        std::fprintf(stderr, "the job ended before its export began:\n%s\n", w->LogEf->Text().c_str());
        return 1;
    }
    const auto exportStart = Clock::now();
    if (mode == "full") {
        turnUntil([&] { return !w->tccs; });
        std::printf("full %.3f s\n", since(exportStart));
        return job->ErrNum == 0 ? 0 : 1;
    }
    turnUntil([&] { return since(exportStart) >= 1.0; });
    if (!w->RunState().toolRunning) {
        std::fprintf(stderr, "the export ended within a second: use a longer movie\n");
        return 1;
    }
    const auto stop = Clock::now();
    if (mode == "close") {
        w.reset();
        std::printf("close %.3f s\n", since(stop));
        return 0;
    }
    w->StopPB_Action(1);
    turnUntil([&] { return !w->RunState().toolRunning; });
    const double stepEnd = since(stop);
    turnUntil([&] { return !w->tccs; });
    std::printf("stop %.3f s, job end %.3f s\n", stepEnd, since(stop));
    const bool cancelled =
        job->ErrNum == -128 && w->LogEf->Text().find("A>Export: cancelled") != std::string::npos;
    if (!cancelled)
        std::fprintf(stderr, "the export was not stopped (ErrNum %d)\n", job->ErrNum);
    return cancelled ? 0 : 1;
}
