#include "app/App.h"

#include "app/AboutWindow.h"
#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/MenuBar1.h"
#include "app/OpenRecentMenuItem.h"
#include "app/cWin.h"
#include "engine/logic/DownProgData.h"
#include "engine/window/DownProgressWindow.h"
#include "media/ui/DataWin.h"
#include "media/ui/kisyuWindow.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "platform/framework/ui/Window.h"
#include "settings/Leftovers.h"
#include "settings/MClipmori.h"
#include "settings/PackageCheck.h"
#include "settings/PreferClass.h"
#include "settings/ResentFileClass.h"
#include "settingsui/PreferWindow.h"
#include "settingsui/TrnsSetWin.h"
#include "settingsui/ffmpegSetModWindow.h"
#include "tools/ui/QTTypeListWin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <cstdio>

#ifndef VIDMORI_VERSION
#define VIDMORI_VERSION "0"
#endif

App::App() {
    SetMenuBar(MenuBar1::Shared());
    AddMenuHandler("AppleApplicationAbout", [this] { return _AppleApplicationAbout_Action(); });
    AddMenuHandler("FileOpen", [this] { return _FileOpen_Action(); });
    AddMenuHandler("FilePreference", [this] { return _FilePreference_Action(); });
    AddMenuHandler("FileNew", [this] { return _FileNew_Action(); });
    AddMenuHandler("WindowMainWindow", [this] { return _WindowMainWindow_Action(); });
    AddMenuHandler("FileURL", [this] { return _FileURL_Action(); });
    AddMenuHandler("WindowProgress", [this] { return _WindowProgress_Action(); });
}

namespace {

// How long the end waits for windows retired by their close: each looks
// again every 50 ms whether a question's loop still runs.
constexpr std::chrono::seconds kTearDownLimit{10};
// How long the end waits for the work on Qt's global thread pool (a still
// frame being read).
constexpr std::chrono::milliseconds kPoolLimit{3000};

} // namespace

int App::TearDown() {
    const auto release = [this] {
        Globals::Reset();
        QTTypeListWin::ResetShared();
        MenuBar1::Release();
        SetMenuBar(nullptr);
    };
    release();
    const auto end = std::chrono::steady_clock::now() + kTearDownLimit;
    while (!QApplication::topLevelWidgets().isEmpty() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside any event handler a deletion runs only when asked for by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        release(); // what a posted call may have opened meanwhile
        QThread::msleep(5);
    }
    // The tag editor's still frames run on the pool.
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool->waitForDone(static_cast<int>(kPoolLimit.count())))
        std::fprintf(stderr, "vidmori: %d thread(s) of the thread pool still at work at the end\n",
                     pool->activeThreadCount());
    return static_cast<int>(QApplication::topLevelWidgets().size());
}

std::string App::ShortVersion() {
    return VIDMORI_VERSION;
}

bool App::CheckVidmoriFiles() {
    const PackageCheck::Missing missing = PackageCheck::Check(fw::SpecialFolder::ApplicationFolder());
    if (missing == PackageCheck::Missing::Nothing)
        return true;
    fw::Beep();
    fw::MsgBox(PackageCheck::Message(missing));
    return false;
}

bool App::Event_Open() {
    if (!CheckVidmoriFiles())
        return false;
    MClipmori::ReadDefaultSetting();
    Globals::gPref = std::make_shared<PreferClass>();
    Globals::gPref->ReadData();
    Globals::gRecent = std::make_shared<ResentFileClass>("Vidmori");
    Globals::gRecent->RecentCountSource = [] {
        return Globals::gPref ? Globals::gPref->mRecentCount : PreferClass::kDefaultRecentCount;
    };
    Globals::gRecent->ReadData();
    // What a run that was killed left behind goes now; the main window's log
    // says so when it opens, and why the work folder named is not used.
    Globals::StartupNotes = settings::leftovers::RemoveLeftovers(Globals::gPref->WorkFolderPath);
    if (!Globals::gPref->WorkFolderWhy.empty())
        Globals::StartupNotes.insert(Globals::StartupNotes.begin(), Globals::gPref->WorkFolderWhy);
    for (const std::string &note : Globals::StartupNotes)
        std::fprintf(stderr, "vidmori: %s\n", note.c_str());
    // A double click on a queued job opens the tag editor; the main window's
    // option editor and device-model page are reached the same way.
    DataWin::Install();
    kisyuWindow::Install();
    ffmpegSetModWindow::Install();
    return true;
}

void App::Event_NewDocument() {
    Globals::MainWinOpen();
}

void App::Event_OpenDocument(const OrlanLapper::Item &item) {
    Globals::DoFileOpen(item);
}

void App::Event_EnableMenuItems() {
    fw::MenuItem *bar = MenuBar();
    if (!bar)
        return;
    auto enable = [bar](const char *name, bool on) {
        if (fw::MenuItem *item = bar->FindItem(name))
            item->SetEnabled(on);
    };
    for (const char *name : {"AppleApplicationAbout", "FileNew", "FileOpen", "FileURL"})
        enable(name, true);
    enable("WindowMainWindow", Globals::MainWinHide);

    const std::int32_t recentCount = Globals::gRecent ? Globals::gRecent->Count() : 0;
    enable("FileUseResent", recentCount > 0);
    if (fw::MenuItem *recent = bar->FindItem("FileUseResent")) {
        for (int i = recent->Count() - 1; i >= 0; --i)
            recent->Remove(i);
        for (std::int32_t i = 1; i <= recentCount; ++i)
            recent->Append(
                std::make_shared<OpenRecentMenuItem>(Globals::gRecent->mResent[static_cast<std::size_t>(i)]));
    }
    enable("WindowProgress", DownProgModule::gDPD.size() > 1);
}

bool App::_AppleApplicationAbout_Action() {
    AboutWindow::Instance()->ShowModal();
    return true;
}

bool App::_FileOpen_Action() {
    if (auto file = fw::GetOpenFolderItem(FileTypes::pAny))
        Globals::DoFileOpen(file);
    return true;
}

bool App::_FilePreference_Action() {
    PreferWindow::Shared()->ShowModal();
    return true;
}

bool App::_FileNew_Action() {
    TrnsSetWin::NewFromSample();
    return true;
}

bool App::_WindowMainWindow_Action() {
    if (Globals::MainWin && Globals::MainWinHide) {
        Globals::MainWinHide = false;
        Globals::MainWin->SetLeft(Globals::MainWinLeft);
        Globals::MainWin->Show();
    }
    return true;
}

bool App::_FileURL_Action() {
    Globals::DoTextOpen("http://", Globals::MainWinOpend ? Globals::MainWin.get() : nullptr);
    return true;
}

bool App::_WindowProgress_Action() {
    DownProgressWindow::Shared()->Show();
    return true;
}
