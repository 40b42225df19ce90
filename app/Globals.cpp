#include "app/Globals.h"

#include "app/AboutWindow.h"
#include "app/DocumentLinks.h"
#include "app/JobTrust.h"
#include "app/MenuBar1.h"
#include "app/cWin.h"
#include "engine/logic/DownProgData.h"
#include "engine/logic/OutputNaming.h"
#include "engine/window/DownProgressWindow.h"
#include "foundation/LinkFiles.h"
#include "foundation/OrlanLapperLog.h"
#include "media/ui/DataWin.h"
#include "media/ui/kisyuWindow.h"
#include "platform/framework/BinaryStream.h"
#include "platform/framework/Date.h"
#include "platform/framework/Text.h"
#include "platform/framework/TextEncoding.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/PreferClass.h"
#include "settings/ResentFileClass.h"
#include "settings/WorkFolder.h"
#include "settingsui/SettingsWindows.h"

#include <cerrno>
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
    if (depth > 0 && !item->Directory() && fw::EndsWithText(item->Name(), ".vjb") &&
        !item->Name().starts_with(".")) {
        // A job file inside an opened folder is not run: its commands would
        // start without the user having opened it. The log names it.
        MainWinOpen();
        OrlanLapper::writeLn(MainWin->LogSink().get(),
                             "フォルダ内のジョブファイルは実行しません: " + item->POSIXPath(), "");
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
    if (CheckOnlyProgress(item)) {
        OpenProgressOnly(*item);
        return;
    }
    MainWinOpen();
    MainWin->FileOpen(item);
}

// The last character of a UTF-8 text removed (a stray byte counts as one).
void dropLastCharacter(std::string &text) {
    if (text.empty())
        return;
    std::size_t cut = text.size() - 1;
    while (cut > 0 && text.size() - cut < 4 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    if (!fw::IsValidUTF8(std::string_view(text).substr(cut)))
        cut = text.size() - 1;
    text.erase(cut);
}

// Whether a file of that name can be made in folder: it is made (exclusively)
// and deleted again; a name that is there already counts as accepted.
bool nameAccepted(const fw::FolderItem &folder, const std::string &fileName) {
    if (!fw::FolderItem::IsValidName(fileName))
        return false;
    const fw::FolderItem probe = folder.Child(fileName);
    if (const std::shared_ptr<fw::BinaryStream> made = probe.CreateBinaryFile(true)) {
        made->Close();
        probe.Delete();
        return true;
    }
    return probe.LastErrorCode() == EEXIST;
}

} // namespace

void DoFileOpen(const OrlanLapper::Item &item) {
    std::set<std::string> walked;
    openItem(item, walked, 0);
}

bool CheckOnlyProgress(const OrlanLapper::Item &item) {
    if (!item || !item->Exists())
        return false;
    const std::string name = item->Name();
    if (name.starts_with(".") || item->Directory() || !fw::EndsWithText(name, ".vjb"))
        return false;
    CConvSetting probe;
    return probe.ReadData(*item, false) && probe.OnlyProgress;
}

void OpenProgressOnly(const fw::FolderItem &file) {
    const std::shared_ptr<cWin> window = fw::NewWindow<cWin>();
    ProgW.push_back(window);
    window->FileOpenProg(file);
}

void DoTextOpen(const std::string &text, cWin *window) {
    const std::optional<std::string> address = LinkFiles::WebAddress(text);
    if (!address)
        return;
    if (DownloadLink::ShowWindow(*address, window))
        return;
    if (cWin *target = window ? window : MainWin.get())
        OrlanLapper::writeLn(target->LogSink().get(), "URLからのダウンロードはまだ使えません: " + *address,
                             "");
    fw::Beep();
}

std::string CheckCreateFileName(const std::string &name, const std::string &extension, bool withExtension) {
    std::string base = engine::FitFileName(engine::SanitizeFileName(name, false), "", extension);
    // The names are tried in "CheckFileName" of the temporary folder, which
    // every user shares: through the user's own folder in it, as the work
    // folder is, never in a folder another user made and can watch.
    const std::optional<fw::FolderItem> temporary = fw::SpecialFolder::Temporary();
    std::optional<fw::FolderItem> folder;
    if (temporary)
        if (const settings::WorkFolder own = settings::SettleWorkFolder(temporary->POSIXPath());
            !own.path.empty())
            if (const auto probes = fw::FolderItem::FromPath(own.path);
                probes && probes->Child("CheckFileName").CreateAsFolder())
                folder = probes->Child("CheckFileName");
    while (!base.empty() && !(folder && nameAccepted(*folder, base + extension)))
        dropLastCharacter(base);
    if (base.empty()) {
        const fw::Date now;
        base = engine::SanitizeFileName(now.ShortDate() + now.ShortTime(), true);
    }
    return withExtension ? base + extension : base;
}

void MainWinOpen() {
    if (!MainWin)
        MainWin = fw::NewWindow<cWin>();
    MainWinOpend = true;
    MainWin->Show();
    for (const std::string &note : StartupNotes) {
        OrlanLapper::writeLn(MainWin->LogSink().get(), note, "");
        // Said once: the window's jobs do not say it again.
        if (gPref && note == gPref->WorkFolderWhy)
            MainWin->WorkFolderNoteTold(note);
    }
    StartupNotes.clear();
}

std::int32_t FindIndexProgW(std::int32_t id) {
    for (std::size_t i = 1; i < ProgW.size(); ++i)
        if (ProgW[i] && ProgW[i]->mWinID == id)
            return static_cast<std::int32_t>(i);
    return 0;
}

void Reset() {
    JobTrust::Reset();
    MainWin.reset();
    ProgW.assign(1, nullptr);
    gPref.reset();
    gRecent.reset();
    MainWinOpend = false;
    MainWinHide = false;
    MainWinLeft = 0;
    gCounter = 0;
    StartupNotes.clear();
    AboutWindow::Release();
    DataWin::Release();
    kisyuWindow::Release();
    SettingsWindows::Release();
    DownProgressWindow::ResetShared();
    DownProgModule::gDPD.assign(1, nullptr); // the records of the dropped windows
}

} // namespace Globals
