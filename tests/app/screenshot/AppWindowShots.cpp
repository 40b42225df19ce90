// Draws the main window (wide with a queue and a log, narrow), the About
// window and the job progress window of two progress-only jobs on the screen
// and saves a picture of each, for the documentation (see shoot.sh):
//
//   app-window-shots PROGRAM OUT_DIR [MEDIA...]
//
// PROGRAM is the main program inside a built application folder, whose
// package and presets the windows show; HOME and the XDG folders should point
// at a scratch folder.
#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/AboutWindow.h"
#include "app/App.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/TransMenus.h"
#include "app/cWin.h"
#include "engine/logic/DownProgData.h"
#include "engine/window/DownProgressWindow.h"
#include "foundation/OrlanLapperLog.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Translations.h"

namespace {

void save(fw::Window &w, const std::string &file) {
    if (!w.Widget()->grab().save(QString::fromStdString(file)))
        std::fprintf(stderr, "could not write %s\n", file.c_str());
}

void settle(int ms) {
    QTimer wait;
    wait.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&wait, &QTimer::timeout, &loop, &QEventLoop::quit);
    wait.start(ms);
    loop.exec();
}

} // namespace

int main(int argc, char **argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Vidmori");
    if (argc < 3) {
        std::fprintf(stderr, "usage: app-window-shots PROGRAM OUT_DIR [MEDIA...]\n");
        return 2;
    }
    const std::string out = argv[2];
    fw::InstallJapaneseTranslations();
    fw::SpecialFolder::SetExecutableFile(fw::FolderItem::FromPath(argv[1]));

    {
        App app;
        if (!app.Event_Open()) {
            std::fprintf(stderr, "the package beside %s did not load\n", argv[1]);
            return 1;
        }
        app.Event_NewDocument();
        cWin &w = *Globals::MainWin;
        w.AutoCB->SetValue(false);
        for (int i = 3; i < argc; ++i)
            if (auto item = fw::FolderItem::FromPath(argv[i]))
                w.AddConvFile(*item, "");
        if (w.ConvFileList->ListCount() > 1)
            w.ConvFileList->SetListIndex(1);
        for (const char *line :
             {"\"運動会.mov\"の変換作業終了...", "\"/home/user/Desktop/運動会.m4a\"に変換しました...",
              "変換所要時間：12秒", "", "--------------------------------------"})
            OrlanLapper::writeLn(w.LogSink().get(), line, "");
        w.Widget()->move(20, 20);

        w.DisclosureTriangle1->SetValue(false);
        w.DisclosureTriangle1_Action();
        settle(800);
        save(w, out + "/main-window-wide.png");
        // The narrow window with the longest item title of the package's presets.
        for (int i = 0; i < w.tclb->ListCount(); ++i)
            if (w.tclb->List(i).rfind("iPod", 0) == 0)
                w.tclb->SetListIndex(i);
        w.DisclosureTriangle1->SetValue(true);
        w.DisclosureTriangle1_Action();
        settle(800);
        save(w, out + "/main-window-narrow.png");

        auto about = AboutWindow::Instance();
        about->Show();
        settle(800);
        save(*about, out + "/about-window.png");
        about->Close();

        auto progress = DownProgressWindow::Shared();
        const std::vector<std::pair<std::string, double>> jobs = {{"変換中：夏休みの記録.mov", 42},
                                                                  {"変換中：concert-2006.avi", 0}};
        for (const auto &[name, percent] : jobs) {
            auto record = std::make_shared<DownProgData>();
            record->mName = name;
            record->mVal = percent;
            record->mMsg =
                percent > 0 ? "00:00:12経過 (42%済み)、15:04:31 終了予定 (あと00:00:17)" : "Start...";
            progress->AddDownData(record);
        }
        progress->SetTitle("変換中...");
        progress->InfoTimer_Action();
        settle(800);
        save(*progress, out + "/progress-window.png");
        DownProgressWindow::ResetShared();
        Globals::Reset();
        MenuBar1::Release();
    }
    return 0;
}
