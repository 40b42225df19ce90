// Editing the main window's queue before the engine takes a job: the list's
// buttons follow the selection, move a job up or down, queue a chosen file,
// remove a job, re-apply the window's current choices to a job; the list's
// contextual menu and double click. The job of a row is always found through
// the id in the row's column 7, never through the row's position.
#include "app/ExtEditFieldClass.h"
#include "app/FileTypes.h"
#include "app/Globals.h"
#include "app/TagEditorLink.h"
#include "app/TransMenus.h"
#include "app/cWin.h"
#include "engine/logic/CommandLine.h"
#include "engine/logic/CurlCommand.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/OpenURL.h"
#include "platform/desktop/Reveal.h"
#include "platform/framework/Text.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/Dialogs.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/MClipmori.h"
#include "settings/ResentFileClass.h"

#include <string>

namespace {

constexpr int kIdColumn = 7;
constexpr int kColumns = 8;

const char *const kShowInFileManager = "Finderで表示...";
const char *const kOpenWithPlayer = "QuickTime Playerで開く...";
const char *const kOpenWithChosenApp = "アプリケーションを選択して開く...";
const char *const kEditInformation = "情報を編集する...";

// The file type of the application chooser: every file, as applications here
// are desktop entries, bundles and plain programs alike.
const fw::FileType kApplicationType{"application/app", {}, "APPL", "", "アプリケーション"};

// Whether the line fetches the job's input: a curl command. The download
// dialog queues such a line ahead of the preset's own lines.
bool isDownloadLine(const std::string &line) {
    const engine::CommandWords words = engine::SplitCommandWords(line);
    return words.ok() && !words.words.empty() && engine::IsCurl(words.words.front());
}

} // namespace

// --- The buttons follow the selection -------------------------------------------------------

void cWin::ConvFileList_Change() {
    const int i = ConvFileList->ListIndex();
    const int n = ConvFileList->ListCount();
    FileDelBB->SetEnabled(i >= 0);
    FileUpBB->SetEnabled(i > 0);
    FileDwnBB->SetEnabled(i >= 0 && i < n - 1);
    FileUpdateSetBB->SetEnabled(i >= 0);
}

// --- Moving a job -----------------------------------------------------------------------------

namespace {
// Exchanges the texts of two rows, cell by cell; the cells' types stay.
void swapRows(fw::Listbox &list, int a, int b) {
    for (int c = 0; c < kColumns; ++c) {
        const std::string text = list.Cell(a, c);
        list.SetCell(a, c, list.Cell(b, c));
        list.SetCell(b, c, text);
    }
}
} // namespace

void cWin::FileUpBB_Action() {
    const int i = ConvFileList->ListIndex();
    if (i <= 0 || i >= ConvFileList->ListCount())
        return;
    swapRows(*ConvFileList, i, i - 1);
    ConvFileList->SetListIndex(i - 1);
}

void cWin::FileDwnBB_Action() {
    const int i = ConvFileList->ListIndex();
    if (i < 0 || i + 1 >= ConvFileList->ListCount())
        return;
    swapRows(*ConvFileList, i, i + 1);
    ConvFileList->SetListIndex(i + 1);
}

// --- Queuing a chosen file ------------------------------------------------------------------------

bool cWin::SelectInputFile() {
    InputFolderItem = fw::GetOpenFolderItem(FileTypes::pAny);
    return InputFolderItem.has_value();
}

void cWin::FileSelBB_Action() {
    if (!SelectInputFile())
        return;
    const fw::FolderItem file = *InputFolderItem;
    if (Globals::gRecent)
        Globals::gRecent->SetFile(file);
    AddConvFile(file, "");
}

// --- Removing a job ----------------------------------------------------------------------------------

void cWin::FileDelBB_Action() {
    const int row = ConvFileList->ListIndex();
    if (row < 0)
        return;
    const std::int32_t index = FindNumWithID(fw::ValInt32(ConvFileList->Cell(row, kIdColumn)));
    if (index >= 0)
        mFile.erase(mFile.begin() + index);
    ConvFileList->RemoveRow(row);
    StartBB->SetEnabled(!AutoCB->Value() && !mFile.empty());
    // The removed row took the selection with it.
    ConvFileList_Change();
    SetRemainCaption();
}

// --- Re-applying the window's choices ------------------------------------------------------------------

void cWin::FileUpdateSetBB_Action() {
    const int row = ConvFileList->ListIndex();
    if (row < 0)
        return;
    const std::int32_t id = fw::ValInt32(ConvFileList->Cell(row, kIdColumn));
    std::shared_ptr<CConvSetting> job;
    for (const auto &candidate : mFile) {
        if (candidate && candidate->myID == id) {
            job = candidate;
            break;
        }
    }
    if (!job)
        return;
    const std::shared_ptr<CConvSetting> current = NewConvertSetting(job->InputFile, "");
    if (!current) {
        fw::Beep(); // no preset chosen: nothing to apply
        return;
    }
    job->AutoStart = current->AutoStart;
    job->ShowOutFile = current->ShowOutFile;
    job->InfoTitle = current->InfoTitle;
    job->InfoDescription = current->InfoDescription;
    job->ItemTitle = current->ItemTitle;
    job->OutputFile = current->OutputFile;
    job->iPodName = current->iPodName;
    job->OutputType = current->OutputType;
    if (job->OutputType == 1) {
        job->OutputFile = OutputFolderPath();
    } else if (job->OutputType >= 2) {
        if (const auto temp = fw::SpecialFolder::Temporary())
            job->OutputFile = temp->POSIXPath();
    }
    // A download job keeps the line that fetches its input ahead of the
    // preset's lines; without it the job would convert the text file that
    // stands in for the download.
    std::vector<std::string> commands;
    if (!job->Command.empty() && isDownloadLine(job->Command.front()) &&
        (current->Command.empty() || current->Command.front() != job->Command.front()))
        commands.push_back(job->Command.front());
    commands.insert(commands.end(), current->Command.begin(), current->Command.end());
    job->Command = std::move(commands);
}

// --- Contextual menu and double click ---------------------------------------------------------------

bool cWin::ConvFileList_ConstructContextualMenu(fw::MenuItem &base, std::int32_t, std::int32_t) {
    for (const char *text : {kShowInFileManager, kOpenWithPlayer, kOpenWithChosenApp, "-", kEditInformation})
        base.Append(std::make_shared<fw::MenuItem>("", text));
    // Without a tag editor there is nothing to edit the information in.
    if (fw::MenuItem *edit = base.Item(base.Count() - 1))
        edit->SetEnabled(TagEditorLink::Available());
    return false;
}

bool cWin::ConvFileList_ContextualMenuAction(fw::MenuItem &hitItem) {
    const int row = ConvFileList->ListIndex();
    if (row < 0) {
        fw::Beep();
        return false;
    }
    const std::int32_t index = FindNumWithID(fw::ValInt32(ConvFileList->Cell(row, kIdColumn)));
    OrlanLapper::Item file;
    if (index >= 0 && mFile[static_cast<std::size_t>(index)])
        file = fw::FolderItem::FromPath(mFile[static_cast<std::size_t>(index)]->InputFile);
    if (!file || !file->Exists()) {
        fw::Beep();
        return false;
    }
    const std::string &text = hitItem.Text();
    if (text == kShowInFileManager) {
        if (!desktop::revealer().Reveal(file->POSIXPath()))
            fw::Beep();
    } else if (text == kOpenWithPlayer) {
        // The desktop's own application for the file's type plays it.
        desktop::urlOpener().OpenURL(desktop::FileURL(file->POSIXPath()));
    } else if (text == kOpenWithChosenApp) {
        if (const auto app = fw::GetOpenFolderItem(kApplicationType)) {
            // A shell or interpreter would run the file rather than open it.
            if (desktop::IsCommandInterpreter(app->POSIXPath()))
                fw::Beep();
            else
                MClipmori::LaunchWith(app, *file, false);
        }
    } else if (text == kEditInformation) {
        FileListDoubleClick();
    }
    return false;
}

void cWin::ConvFileList_DoubleClick() {
    FileListDoubleClick();
}

void cWin::FileListDoubleClick() {
    const int row = ConvFileList->ListIndex();
    if (row < 0 || !TagEditorLink::Available())
        return;
    const std::int32_t index = FindNumWithID(fw::ValInt32(ConvFileList->Cell(row, kIdColumn)));
    if (index < 0)
        return;
    const std::shared_ptr<CConvSetting> job = mFile[static_cast<std::size_t>(index)];
    mFile.erase(mFile.begin() + index);
    ConvFileList->RemoveRow(row);
    ConvFileList_Change();
    SetRemainCaption();
    TagEditorLink::StartShow(job, row);
}
