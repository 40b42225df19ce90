// Documents by kind, as far as the main window handles them itself: settings
// files installed into the converter package, the web address of a link file,
// and the window's choices saved as a job file.
#include "app/DocumentLinks.h"
#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/LinkFiles.h"
#include "app/TransMenus.h"
#include "app/cWin.h"
#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperLog.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/Text.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/MClipmori.h"

namespace {

// Whether two files hold the same bytes (both readable, at most the size of a
// settings file); false when either cannot be read.
bool sameContents(const fw::FolderItem &a, const fw::FolderItem &b) {
    if (a.Length() != b.Length())
        return false;
    const auto bytesA = LinkFiles::ReadLinkFile(a.POSIXPath());
    const auto bytesB = LinkFiles::ReadLinkFile(b.POSIXPath());
    return bytesA && bytesB && *bytesA == *bytesB;
}

// Asks before a different file of the same name in the package is replaced.
bool replaceAllowed(const std::string &name) {
    fw::MessageDialog question;
    question.Icon = fw::MessageDialog::IconCaution;
    question.Message = "「" + name + "」と同じ名前の別のファイルが既にあります...";
    question.Explanation = "置き換えますか？";
    question.ActionButton = {"置き換える", true};
    question.CancelButton = {"キャンセル", true};
    return question.ShowModal() == fw::MessageDialog::Pressed::Action;
}

} // namespace

void cWin::SetIniFile(const fw::FolderItem &item) {
    try {
        const auto package = fw::SpecialFolder::ApplicationFolder();
        if (!package)
            return;
        const std::string name = item.Name();
        const bool preset = fw::StartsWithText(name, "Transcoding_");
        const fw::FolderItem target = package->ChildIgnoringCase(preset ? "default_setting" : "cores");
        const fw::FolderItem installed = target.Child(name);
        if (MVidmori::EqualFile(item, installed)) {
            // Installed already: that file is for the preset editor.
            if (!PresetEditorLink::OpenEdit(name, target)) {
                OrlanLapper::writeLn(LogSink().get(), "設定ファイルの編集はまだ使えません: " + name, "");
                fw::Beep();
            }
            return;
        }
        if (item.Directory() || !target.Directory()) {
            fw::Beep();
            return;
        }
        if (installed.Exists() && !sameContents(item, installed) && !replaceAllowed(name))
            return;
        if (!item.CopyFileTo(target)) {
            fw::Beep();
            return;
        }
        if (!preset)
            return;
        // The preset store is read anew, and the new preset becomes the choice.
        MClipmori::cds.reset();
        tclb->SetTransData();
        const auto store = MClipmori::cds;
        if (!store)
            return;
        for (std::size_t i = 0; i < store->tc.size() && static_cast<int>(i) < tclb->ListCount(); ++i)
            if (store->tc[i] && fw::TextEquals(store->tc[i]->fName, name))
                tclb->SetListIndex(static_cast<int>(i));
    } catch (const std::exception &) {
    }
}

void cWin::SetExplorerLinkFile(const fw::FolderItem &item) {
    try {
        const auto bytes = LinkFiles::ReadLinkFile(item.POSIXPath());
        if (!bytes)
            return;
        const std::string text = LinkFiles::InternetShortcutText(*bytes);
        if (!text.empty())
            Globals::DoTextOpen(text, this);
    } catch (const std::exception &) {
    }
}

void cWin::SetSafariFile(const fw::FolderItem &item) {
    try {
        const auto bytes = LinkFiles::ReadLinkFile(item.POSIXPath());
        if (!bytes || bytes->empty())
            return;
        const std::string text = LinkFiles::WebLocationText(*bytes);
        if (!text.empty())
            Globals::DoTextOpen(text, this);
    } catch (const std::exception &) {
    }
}

bool cWin::_FileSaveSetting_Action() {
    SaveConvertSetting(false, std::nullopt);
    return true;
}

void cWin::SaveConvertSetting(bool onlyProgress, const OrlanLapper::Item &file) {
    try {
        OrlanLapper::Item target = file;
        if (!target)
            target = fw::GetSaveFolderItem(FileTypes::pConvertSettingFile, "Untilted.vjb");
        if (!target)
            return;
        const std::shared_ptr<CConvSetting> job = NewConvertSetting("", "");
        if (!job) {
            fw::Beep(); // no preset chosen: nothing to save
            return;
        }
        job->OnlyProgress = onlyProgress;
        if (!job->WriteData(target, false))
            fw::Beep();
    } catch (const std::exception &) {
    }
}
