// The main program Vidmori.
//
//   vidmori [FILE...] [--trust FILE...]
//
// Job files named after --trust run without the question that job files from
// outside get (for scripts that write their own job files).
// A second start while Vidmori runs hands its files to the running instance
// and ends with status 0. A failed check of the converter package ends with
// status 1. With VIDMORI_STARTUP_PROBE set, the program prints the time (seconds
// since the epoch) once the main window is shown and ends: the start-up
// benchmark measures that moment. With VIDMORI_OPEN_WINDOW set, one more
// window opens once the program runs (for the tests that end the program
// while it is open): "preferences" (its ffmpeg search starts with it) or
// "tageditor" (the main window's first queued job); once it is up,
// "vidmori: <name> open" goes to the standard error.
#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/Globals.h"
#include "app/JobTrust.h"
#include "app/SingleInstance.h"
#include "app/cWin.h"
#include "download/DLURLWindow.h"
#include "platform/framework/ChildProcesses.h"
#include "platform/framework/FolderItem.h"
#include "platform/framework/Timer.h"
#include "platform/framework/ui/Application.h"
#include "platform/framework/ui/Translations.h"
#include "settingsui/SettingsWindows.h"
#include "tools/ui/ToolWindows.h"

#include <QApplication>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The documents named on the command line, as absolute paths, with the word
// "--trust" kept in its place (JobTrust::TakeDocuments reads both, here and
// in the instance the documents are handed to).
std::vector<std::string> documentPaths(const QStringList &args) {
    std::vector<std::string> paths;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String(JobTrust::kTrustOption))
            paths.push_back(JobTrust::kTrustOption);
        if (arg.startsWith('-'))
            continue;
        std::string path =
            arg.startsWith("file:") ? QUrl(arg).toLocalFile().toStdString() : arg.toStdString();
        if (path.empty())
            continue;
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(path, ec);
        paths.push_back(ec ? path : abs.lexically_normal().string());
    }
    return paths;
}

void openDocuments(App &app, const std::vector<std::string> &words) {
    const std::vector<std::string> paths = JobTrust::TakeDocuments(words);
    if (paths.empty()) {
        Globals::DoFileOpen(std::nullopt);
        return;
    }
    for (const std::string &p : paths)
        app.Event_OpenDocument(fw::FolderItem::FromPath(p));
}

// No window of the program is open: no main window on screen and no
// progress-only window (those run unseen).
bool nothingOpen() {
    if (Globals::MainWin && Globals::MainWin->Visible())
        return false;
    for (const auto &window : Globals::ProgW)
        if (window)
            return false;
    return true;
}

void printTimeAndQuit() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    std::printf("%.6f\n", seconds);
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

void openWindowOnRequest() {
    const char *requested = std::getenv("VIDMORI_OPEN_WINDOW");
    if (!requested)
        return;
    fw::PostToEventLoop([name = std::string(requested)] {
        // Posted before the window's modal loop starts, so it runs inside it.
        const auto sayOpen = [name] {
            fw::PostToEventLoop([name] {
                std::fprintf(stderr, "vidmori: %s open\n", name.c_str());
                std::fflush(stderr);
            });
        };
        if (name == "preferences" && fw::Application::Current()) {
            sayOpen();
            fw::Application::Current()->HandleMenu("FilePreference");
        } else if (name == "tageditor" && Globals::MainWin &&
                   Globals::MainWin->ConvFileList->ListCount() > 0) {
            sayOpen();
            Globals::MainWin->ConvFileList->SetListIndex(0);
            Globals::MainWin->FileListDoubleClick();
        }
    });
}

} // namespace

int main(int argc, char **argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Vidmori");
    QApplication::setApplicationVersion(QString::fromStdString(App::ShortVersion()));
    // SIGTERM or SIGHUP: the children's process groups get SIGTERM at once,
    // then the program ends as a quit that asks nothing.
    fw::HandleTerminationSignals([] { fw::QuitUnattended(); });
    fw::InstallJapaneseTranslations();
    tools::ui::InstallToolWindows([] { return static_cast<const fw::Window *>(Globals::MainWin.get()); });
    const std::vector<std::string> paths = documentPaths(QApplication::arguments());

    App *running = nullptr;
    SingleInstance instance;
    bool listening = false;
    // Either another instance takes the documents, or this one becomes the
    // listening instance; an instance that is just starting holds the lock
    // before it listens, so wait for it a little.
    // Without a private folder for the socket this start runs on its own.
    const bool handOver = !instance.SocketPath().empty();
    if (!handOver)
        std::fprintf(stderr, "vidmori: no private folder for the hand-over socket; running on its own\n");
    for (int attempt = 0; handOver && attempt < 50 && !listening; ++attempt) {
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
        SettingsWindows::Install();
        DLURLWindow::Install();
        if (app.Event_Open()) {
            running = &app;
            if (JobTrust::TakeDocuments(paths).empty())
                app.Event_NewDocument();
            else
                openDocuments(app, paths);
            if (std::getenv("VIDMORI_STARTUP_PROBE"))
                fw::PostToEventLoop(printTimeAndQuit);
            openWindowOnRequest();
            // Documents that opened nothing (a folder with nothing in it to open,
            // a job file the user declined) leave no window to quit from.
            status = !paths.empty() && nothingOpen() ? 0 : QApplication::exec();
            running = nullptr;
        }
        // Every window and Qt object of the program's goes here, then the
        // application object; the QApplication goes last.
        if (const int left = app.TearDown())
            std::fprintf(stderr, "vidmori: %d window(s) left at the end\n", left);
    }
    // No child outlives the program, also one whose window was never torn down.
    fw::EndChildProcesses();
    if (const int signal = fw::TerminationSignal())
        fw::RaiseTerminationSignal(signal);
    return status;
}
