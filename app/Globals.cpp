#include "app/Globals.h"

#include "app/AboutWindow.h"
#include "app/MenuBar1.h"
#include "app/cWin.h"
#include "engine/window/DownProgressWindow.h"
#include "platform/framework/Text.h"
#include "platform/framework/ui/System.h"
#include "settings/PreferClass.h"
#include "settings/ResentFileClass.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace Globals {

namespace {

// Folders nested deeper than this are not walked (a guard against runaway trees).
constexpr int kMaxFolderDepth = 64;

void openItem(const OrlanLapper::Item &item, std::set<std::string> &walked, int depth) {
    if (!item) {
        MainWinOpen();
        return;
    }
    if (!item->Exists()) {
        MainWinOpen();
        MainWin->FileOpen(item);
        return;
    }
    if (item->Directory()) {
        // A link inside the folder may lead back to one of its ancestors: a
        // folder already walked in this call is not walked again.
        std::error_code ec;
        const std::string key = std::filesystem::canonical(item->POSIXPath(), ec).string();
        if (ec || !walked.insert(key).second || depth >= kMaxFolderDepth)
            return;
        for (const fw::FolderItem &child : item->Items())
            openItem(child, walked, depth + 1);
        return;
    }
    MainWinOpen();
    MainWin->FileOpen(item);
}

} // namespace

void DoFileOpen(const OrlanLapper::Item &item) {
    std::set<std::string> walked;
    openItem(item, walked, 0);
}

void DoTextOpen(const std::string &text, cWin *) {
    if (fw::InStr(text, "http://") > 0 || fw::InStr(text, "https://") > 0)
        fw::Beep();
}

void MainWinOpen() {
    if (!MainWin)
        MainWin = fw::NewWindow<cWin>();
    MainWinOpend = true;
    MainWin->Show();
}

std::int32_t FindIndexProgW(std::int32_t id) {
    for (std::size_t i = 1; i < ProgW.size(); ++i)
        if (ProgW[i] && ProgW[i]->mWinID == id)
            return static_cast<std::int32_t>(i);
    return 0;
}

void Reset() {
    MainWin.reset();
    ProgW.assign(1, nullptr);
    gPref.reset();
    gRecent.reset();
    MainWinOpend = false;
    MainWinHide = false;
    MainWinLeft = 0;
    gCounter = 0;
    AboutWindow::Release();
    DownProgressWindow::ResetShared();
}

} // namespace Globals
