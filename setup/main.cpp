// The setup program Vidmori Setup.
//
//   "Vidmori Setup.app/Contents/MacOS/vidmori-setup"
//
// It expects "Vidmori.app" and "tagwright" beside its bundle, downloads the
// converter package (and an ffmpeg archive when the settings name one),
// unpacks them in a private folder and installs everything into
// ~/Applications/<name> (see SetupSettings.h for the settings).
#include "platform/curl/CurlEasy.h"
#include "platform/framework/Timer.h"
#include "platform/framework/ui/Application.h"
#include "setup/App.h"
#include "setup/MenuBar1.h"
#include "setup/Window1.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Vidmori Setup");
    curl::GlobalInit(); // before any download thread starts

    int status = 0;
    {
        setup::App app;
        std::shared_ptr<setup::Window1> window = fw::NewWindow<setup::Window1>();
        window->Show();
        fw::PostToEventLoop([&app] { app.Event_Open(); });
        status = QApplication::exec();
        window->Shutdown();
    }
    setup::MenuBar1::Release();
    return status;
}
