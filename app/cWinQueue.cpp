// The main window's job queue: jobs made from the window's choices, their
// rows in ConvFileList (linked to the job by the id in column 7), and the
// items the window is given to open.
#include "app/ExtEditFieldClass.h"
#include "app/Globals.h"
#include "app/HandlerFailure.h"
#include "app/TransMenus.h"
#include "app/cWin.h"
#include "media/QrnQTMetaDataClass.h"
#include "media/VideoKind.h"
#include "platform/framework/Text.h"
#include "platform/framework/WellKnownFolders.h"
#include "platform/framework/ui/System.h"
#include "settings/CConvSetting.h"
#include "settings/MClipmori.h"
#include "settings/ResentFileClass.h"

namespace {

// The name without its extension when it ends with it (letter case ignored).
std::string titleWithoutExtension(const std::string &displayName, const std::string &ext) {
    if (ext.empty() || ext.size() >= displayName.size() || !fw::EndsWithText(displayName, ext))
        return displayName;
    return displayName.substr(0, displayName.size() - ext.size());
}

// The text after the last "." of a name; the whole name when it has none.
std::string extensionOfName(const std::string &name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// Each tag the movie has replaces the job's (and the row's, for the tags the
// row shows); a tag the movie lacks changes nothing.
void takeMovieTags(fw::Listbox &list, int row, CConvSetting &job, QrnQTMetaDataClass tags) {
    struct Tag {
        std::string (QrnQTMetaDataClass::*get)();
        std::string CConvSetting::*field;
        int column; // -1: the job only
    };
    static const Tag kTags[] = {
        {&QrnQTMetaDataClass::GetDisplayName, &CConvSetting::mTitle, 1},
        {&QrnQTMetaDataClass::GetArtist, &CConvSetting::mArtist, 2},
        {&QrnQTMetaDataClass::GetAlbum, &CConvSetting::mAlbum, 3},
        {&QrnQTMetaDataClass::GetGenre, &CConvSetting::mGenre, 4},
        {&QrnQTMetaDataClass::GetYear, &CConvSetting::mYear, 5},
        {&QrnQTMetaDataClass::GetTrackNumber, &CConvSetting::mTrackNumber, -1},
        {&QrnQTMetaDataClass::GetTotalTrack, &CConvSetting::mTrackCount, -1},
    };
    for (const Tag &tag : kTags) {
        const std::string value = (tags.*tag.get)();
        if (value.empty())
            continue;
        job.*tag.field = value;
        if (tag.column >= 0)
            list.SetCell(row, tag.column, value);
    }
}

} // namespace

std::shared_ptr<CConvSetting> cWin::NewConvertSetting(const std::string &input, const std::string &output) {
    try {
        // A type chosen by its title (the preferences when the window opened,
        // a job file) has its item chosen by the timer a moment later; a job
        // made before then, such as a file given at start, takes that item now.
        ChooseRememberedItemNow();
        if (tclb->ListIndex() < 0 || SList->ListIndex() < 0)
            return nullptr; // no preset chosen: a job would have nothing to run
        auto job = std::make_shared<CConvSetting>(input, output);
        job->AutoStart = MClipmori::BoolToStr(AutoCB->Value());
        job->ShowOutFile = MClipmori::BoolToStr(ShowOutFileCB->Value());
        job->InfoTitle = tclb->Text();
        job->InfoDescription = TransDesc->Text();
        job->ItemTitle = SList->Text();
        for (const std::string &c : SList->CnvCmd)
            if (!c.empty())
                job->Command.push_back(c);
        job->OutputType = 0;
        for (int i = 0; i < 5; ++i)
            if (OutTypeRB[static_cast<std::size_t>(i)]->Value())
                job->OutputType = i;
        job->OutputFile = OutputFolderPath();
        job->iPodName = iPodEF->Text();
        return job;
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "NewConvertSetting");
        return nullptr;
    }
}

void cWin::AddConvFile(const fw::FolderItem &item, const std::string &command,
                       const std::map<std::string, std::string> &credentials,
                       const std::optional<DownloadPlaceholder> &placeholder) {
    try {
        auto job = NewConvertSetting(item.POSIXPath(), "");
        if (!job)
            return;
        if (!command.empty())
            job->Command.insert(job->Command.begin(), command);
        job->mCredentials = credentials;
        job->mPlaceholder = placeholder;
        job->AutoStart = "False";
        if (job->OutputType == 1) {
            job->OutputFile = OutputFolderPath();
        } else if (job->OutputType >= 2) {
            if (auto temp = fw::SpecialFolder::Temporary())
                job->OutputFile = temp->POSIXPath();
        }
        job->InputTitle =
            titleWithoutExtension(item.DisplayName(), OrlanLapper::ExtractFileExt(item.POSIXPath()));
        AddConvFileList(job);
        StartBB->SetEnabled(!AutoCB->Value());
        if (AutoCB->Value())
            ConvFileTimer->SetMode(fw::Timer::ModeMultiple);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "AddConvFile");
    }
}

void cWin::AddConvFileList(std::shared_ptr<CConvSetting> &job) {
    if (!job)
        return;
    int row = -1;
    try {
        ConvFileList->AddRow("");
        row = ConvFileList->LastIndex();
        ConvFileList->SetCell(row, 0, OrlanLapper::ExtractFileName(job->InputFile));
        const std::string tags[] = {job->InputTitle, job->mArtist, job->mAlbum, job->mGenre, job->mYear};
        for (int c = 1; c <= 5; ++c) {
            ConvFileList->SetCellType(row, c, fw::Listbox::TypeEditable);
            ConvFileList->SetCell(row, c, tags[c - 1]);
        }
        ConvFileList->SetCell(row, 6, VideoKind::TextForCode(job->mVideoType));
        ConvFileList->SetCell(row, 7, std::to_string(job->myID));
        // The movie's own tags, except in a progress-only window, whose job
        // keeps exactly the tags its job file brought.
        if (!IsProgWin)
            if (const OrlanLapper::Item input = OrlanLapper::QrnPathToFolderItem(job->InputFile, false))
                takeMovieTags(*ConvFileList, row, *job, QrnQTMetaDataClass(input));
        mFile.push_back(job);
        row = -1;
        SetRemainCaption();
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "AddConvFileList");
        // A row without its job would break the queue: take it out again.
        if (row >= 0 && row < ConvFileList->ListCount())
            ConvFileList->RemoveRow(row);
    }
}

std::int32_t cWin::FindNumWithID(std::int32_t id) const {
    for (std::size_t i = 0; i < mFile.size(); ++i)
        if (mFile[i] && mFile[i]->myID == id)
            return static_cast<std::int32_t>(i);
    return -1;
}

void cWin::FileOpen(const OrlanLapper::Item &item) {
    try {
        if (!item || !item->Exists() || item->Name().starts_with("."))
            return;
        if (item->Directory()) {
            Globals::DoFileOpen(item); // its items, one by one
            return;
        }
        if (Globals::gRecent)
            Globals::gRecent->SetFile(item);
        const std::string ext = extensionOfName(item->Name());
        if (fw::TextEquals(ext, "ini"))
            SetIniFile(*item);
        else if (fw::TextEquals(ext, "vjb"))
            SetCnvSetFile(*item);
        else if (fw::TextEquals(ext, "webloc"))
            SetSafariFile(*item);
        else if (fw::TextEquals(ext, "url"))
            SetExplorerLinkFile(*item);
        else
            AddConvFile(*item, "");
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "FileOpen");
    }
}

void cWin::Event_DropObject(fw::DragItem &item, int) {
    try {
        ConvFileTimer->SetMode(fw::Timer::ModeOff);
        do {
            if (item.TextAvailable())
                Globals::DoTextOpen(item.Text(), this);
            else if (item.FolderItemAvailable())
                Globals::DoFileOpen(item.FolderItem());
        } while (item.NextItem());
        if (AutoCB->Value())
            ConvFileTimer->SetMode(fw::Timer::ModeSingle);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "Event_DropObject");
    }
}
