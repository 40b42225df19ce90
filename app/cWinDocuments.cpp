// Documents by kind, as far as the main window handles them itself: settings
// files installed into the converter package, the web address of a link file,
// and the window's choices saved as a job file.
#include "app/DocumentLinks.h"
#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/HandlerFailure.h"
#include "app/JobTrust.h"
#include "app/cWin.h"
#include "foundation/LinkFiles.h"
#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperLog.h"
#include "platform/framework/RegularFile.h"
#include "platform/framework/Text.h"
#include "platform/framework/TextStreams.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/CDefaultSetting.h"
#include "settings/SettingsFiles.h"

namespace {

// What a settings file would bring into the package: for a preset, each
// item's title and command lines; for a tool file, its lines.
std::string settingsFileListing(const std::string &name, const std::string &bytes, bool preset) {
    std::string text;
    if (preset) {
        const CTranscoding file = CTranscoding::FromBytes(name, bytes);
        text = "プリセット: " + JobTrust::ShownText(file.Title()) + "\n";
        for (std::int32_t j = 1; j <= file.CountItems(); ++j) {
            text += "項目 " + std::to_string(j) + ": " + JobTrust::ShownText(file.Title(j)) + "\n";
            for (std::int32_t k = 0; k < file.CountCommands(j); ++k)
                text += "    コマンド " + std::to_string(k) + ": " + JobTrust::ShownText(file.Command(j, k)) +
                        "\n";
        }
    } else {
        for (const std::string &line : settings::SplitLineBytes(settings::FromShiftJISBytes(bytes)))
            text += JobTrust::ShownText(line) + "\n";
    }
    return text;
}

// Asks before a settings file goes into the package: a new one, or one that
// replaces a different file of the same name. "キャンセル" is the default
// button and Escape.
bool installAllowed(const std::string &name, const std::string &listing, bool replaces) {
    fw::MessageDialog question;
    question.Icon = fw::MessageDialog::IconCaution;
    if (replaces) {
        question.Message = "「" + JobTrust::ShownText(name) + "」と同じ名前の別のファイルが既にあります...";
        JobTrust::SetListing(question, "置き換えますか？", listing);
        question.ActionButton = {"置き換える", true};
    } else {
        question.Message = "「" + JobTrust::ShownText(name) + "」を変換パッケージに追加しますか？";
        JobTrust::SetListing(question, "追加した設定のコマンドは、それを選んで変換するたびに実行されます。",
                             listing);
        question.ActionButton = {"追加する", true};
    }
    question.CancelButton = {"キャンセル", true};
    question.CancelIsDefault = true;
    return question.ShowModal() == fw::MessageDialog::Pressed::Action;
}

} // namespace

void cWin::LogRefusedDocument(const std::string &what, const fw::FolderItem &item, std::uint64_t maxBytes) {
    OrlanLapper::writeLn(LogSink().get(),
                         what + "を読み込みません（" +
                             fw::FileRefusalText(fw::CheckRegularFile(item.POSIXPath(), maxBytes)) +
                             "）: " + item.POSIXPath(),
                         "");
}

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
        // The bytes of the file itself (a link is followed): what is shown is
        // what is installed, and the package never holds a link to outside.
        const fw::RegularFileBytes read = fw::ReadRegularFile(item.POSIXPath(), fw::kMaxDocumentBytes);
        if (!read.Bytes) {
            LogRefusedDocument("設定ファイル", item, fw::kMaxDocumentBytes);
            fw::Beep();
            return;
        }
        const auto current = fw::ReadRegularFile(installed.POSIXPath(), fw::kMaxDocumentBytes).Bytes;
        if (!current || *current != *read.Bytes) {
            const std::string listing = settingsFileListing(name, *read.Bytes, preset);
            if (!installAllowed(name, listing, installed.Exists()))
                return;
            auto out = fw::TextOutputStream::CreateReplacing(installed.POSIXPath());
            if (!out || !out->WriteBytes(*read.Bytes) || !out->Commit()) {
                fw::Beep();
                return;
            }
        }
        if (!preset)
            return;
        // The preset store is read anew, and the new preset becomes the choice.
        ReadPresetsAnew(name);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetIniFile");
    }
}

void cWin::SetExplorerLinkFile(const fw::FolderItem &item) {
    try {
        const auto bytes = LinkFiles::ReadLinkFile(item.POSIXPath());
        if (!bytes) {
            LogRefusedDocument("リンクファイル", item, LinkFiles::kMaxLinkFileBytes);
            return;
        }
        const std::string text = LinkFiles::InternetShortcutText(*bytes);
        if (!text.empty())
            Globals::DoTextOpen(text, this);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetExplorerLinkFile");
    }
}

void cWin::SetSafariFile(const fw::FolderItem &item) {
    try {
        const auto bytes = LinkFiles::ReadLinkFile(item.POSIXPath());
        if (!bytes) {
            LogRefusedDocument("リンクファイル", item, LinkFiles::kMaxLinkFileBytes);
            return;
        }
        if (bytes->empty())
            return;
        const std::string text = LinkFiles::WebLocationText(*bytes);
        if (!text.empty())
            Globals::DoTextOpen(text, this);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetSafariFile");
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
        LogHandlerFailure(*this, "SaveConvertSetting");
    }
}
