// The main program Vidmori.
//
//   vidmori [FILE...]
//
// A second start while Vidmori runs hands its files to the running instance
// and ends with status 0. A failed check of the converter package ends with
// status 1. With VIDMORI_STARTUP_PROBE set, the program prints the time (seconds
// since the epoch) once the main window is shown and ends: the start-up
// benchmark measures that moment.
#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/SingleInstance.h"
#include "download/DLURLWindow.h"
#include "platform/framework/FolderItem.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The documents named on the command line, as absolute paths.
std::vector<std::string> documentPaths(const QStringList &args) {
    std::vector<std::string> paths;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg.startsWith('-'))
            continue;
        std::string path = arg.startsWith("file:") ? QUrl(arg).toLocalFile().toStdString() : arg.toStdString();
        if (path.empty())
            continue;
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(path, ec);
        paths.push_back(ec ? path : abs.lexically_normal().string());
    }
    return paths;
}

void openDocuments(App &app, const std::vector<std::string> &paths) {
    if (paths.empty()) {
        Globals::DoFileOpen(std::nullopt);
        return;
    }
    for (const std::string &p : paths)
        app.Event_OpenDocument(fw::FolderItem::FromPath(p));
}

void printTimeAndQuit() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    std::printf("%.6f\n", seconds);
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Vidmori");
    QApplication::setApplicationVersion(QString::fromStdString(App::ShortVersion()));
    const std::vector<std::string> paths = documentPaths(QApplication::arguments());

    App *running = nullptr;
    SingleInstance instance;
    bool listening = false;
    // Either another instance takes the documents, or this one becomes the
    // listening instance; an instance that is just starting holds the lock
    // before it listens, so wait for it a little.
    for (int attempt = 0; attempt < 50 && !listening; ++attempt) {
        if (SingleInstance::HandOver(instance.SocketPath(), paths))
            return 0;
        listening = instance.Listen([&running](const std::vector<std::string> &handed) {
            if (running)
                openDocuments(*running, handed);
        });
        if (!listening)
            QThread::msleep(100);
    }

    int status = 1;
    {
        App app;
        DLURLWindow::Install();
        if (app.Event_Open()) {
            running = &app;
            if (paths.empty())
                app.Event_NewDocument();
            else
                openDocuments(app, paths);
            if (std::getenv("VIDMORI_STARTUP_PROBE"))
                QTimer::singleShot(0, &qapp, printTimeAndQuit);
            status = QApplication::exec();
            running = nullptr;
        }
        Globals::Reset();
        MenuBar1::Release();
    }
    return status;
}
