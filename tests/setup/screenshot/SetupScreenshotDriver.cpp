// Shows the setup window in the middle of a download, for a screenshot:
//   setup-screenshot-driver SECONDS
// serves a package archive that trickles in and an ffmpeg archive that comes
// at once from a loopback server, presses Confirm and Start, and ends after
// SECONDS. Nothing is installed (the package never completes in time).
#include "platform/desktop/FakeOpenURL.h"
#include "platform/framework/ui/Dialogs.h"
#include "setup/Window1.h"
#include "tests/platform/archive/ZipBuilder.h"
#include "tests/setup/LoopbackHttp.h"

#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    fw::DialogScript::SetActive(true);
    desktop::setUrlOpener(std::make_shared<desktop::FakeUrlOpener>());

    const std::filesystem::path zip = std::filesystem::temp_directory_path() / "vm-setup-shot-ffmpeg.zip";
    ziptest::WriteZip(zip, {ziptest::ZipEntry::File("ffmpeg", "#!/bin/sh\n", 0755)});
    std::ifstream in(zip, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(zip);

    setuptest::LoopbackHttp server;
    setuptest::LoopbackHttp::Response slow;
    slow.Slow = true;
    slow.SlowLength = 512 * 1024;
    server.Route(setup::kPackagePath, slow);
    server.Route(setup::kMacFFmpegPath, {200, bytes});

    setup::SetupSettings settings;
    settings.BaseURL = server.Base();
    settings.FFmpegURL = setup::kMacFFmpegPath;
    settings.ApplicationsFolder = (std::filesystem::temp_directory_path() / "vm-setup-shot-apps").string();
    {
        auto window = fw::NewWindow<setup::Window1>(settings);
        window->Show();
        window->PushButton3_Action();
        window->PushButton1_Action();
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
        QApplication::exec();
        window->Shutdown();
    }
    return 0;
}
