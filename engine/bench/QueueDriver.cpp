// Benchmark driver: runs one command template on each input file through the
// queue of a main window that is never shown, and prints how long the queue
// took from Start to its end.
//
//   vm-queue-driver APP_FOLDER TEMPLATE INPUT...
//
// APP_FOLDER is the application folder (<%AppPath%>); the program's own file
// is taken to lie in its Vidmori.app. Exit status 0 when every job ended
// without an error.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/cWin.h"
#include "engine/logic/EngineShells.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/CConvSetting.h"

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s APP_FOLDER TEMPLATE INPUT...\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fw::SpecialFolder::SetExecutableFile(
        fw::FolderItem::FromPath(std::string(argv[1]) + "/Vidmori.app/Contents/MacOS/vidmori"));

    auto w = fw::NewWindow<cWin>();
    std::vector<std::shared_ptr<CConvSetting>> jobs;
    for (int i = 3; i < argc; ++i) {
        auto job = std::make_shared<CConvSetting>(argv[i], "");
        job->Command = {argv[2]};
        job->AutoStart = "False";
        job->ShowOutFile = "False";
        jobs.push_back(job);
        w->AddConvFileList(job);
    }

    const auto start = std::chrono::steady_clock::now();
    w->DoStartAction();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        const bool running = w->Converting() || w->ConvFileTimer->Mode() != 0 || !w->mFile.empty() ||
                             (w->fsh && w->fsh->IsRunning());
        if (!running)
            loop.quit();
    });
    check.start(5);
    loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int failed = 0;
    double running = 0;
    for (const auto &job : jobs) {
        running += job->myCnvFinishTime - job->myCnvStartTime;
        if (job->ErrNum != 0) {
            ++failed;
            std::fprintf(stderr, "%s: error %d %s\n", job->InputFile.c_str(), job->ErrNum,
                         job->ErrStr.c_str());
        }
    }
    std::printf("jobs running (start to finish, summed): %.3f s\n", running);
    std::printf("%zu jobs through the queue in %.3f s\n", jobs.size(), seconds);
    w.reset();
    return failed == 0 ? 0 : 1;
}
