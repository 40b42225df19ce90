// Job files in a window: a job file's job joins the queue (or, with its input
// gone, its settings are shown), and a window becomes a progress-only window
// that runs one job file without ever being shown.
#include "app/ExtEditFieldClass.h"
#include "app/Globals.h"
#include "app/HandlerFailure.h"
#include "app/JobTrust.h"
#include "app/cWin.h"
#include "engine/logic/JobErrors.h"
#include "foundation/OrlanLapperLog.h"
#include "platform/framework/RegularFile.h"
#include "settings/CConvSetting.h"
#include "settings/MClipmori.h"
#include "settings/ResentFileClass.h"

namespace {

// The layout of a progress-only window: its size and where its progress
// controls stand (from the window's top left corner).
namespace ProgressLayout {
constexpr int kWidth = 360;
constexpr int kHeight = 110;
constexpr int kLeft = -10000;
constexpr int kTop = -10000;
struct Place {
    const char *name;
    int index; // element of a control array; -1 for a single control
    int left, top;
};
constexpr Place kPlaces[] = {
    {"InputFileNameEF", -1, 15, 5}, {"LeftTimeST", -1, 15, 49}, {"ConvPBar", -1, 15, 25},
    {"StatusST", -1, 15, 65},       {"RemeinEF", -1, 15, 85},   {"StopPB", 0, 213, 83},
    {"StopPB", 1, 285, 83},
};
constexpr int kRemainWidth = 180;
} // namespace ProgressLayout

} // namespace

void cWin::SetCnvSetFile(const fw::FolderItem &file) {
    try {
        // The window's choices fill what the job file does not say. A window
        // without a complete choice still reads the file: its job needs none.
        std::shared_ptr<CConvSetting> job = NewConvertSetting("", "");
        if (!job)
            job = std::make_shared<CConvSetting>("", "");
        if (!job->ReadData(file, false)) {
            LogRefusedDocument("ジョブファイル", file, fw::kMaxDocumentBytes);
            return;
        }
        if (job->OnlyProgress && !IsProgWin) {
            Globals::OpenProgressOnly(file);
            return;
        }
        const OrlanLapper::Item input = OrlanLapper::QrnPathToFolderItem(job->InputFile, false);
        if (input && input->Exists() && !input->Directory()) {
            // A job file from outside runs only once the user has agreed.
            if (!JobTrust::MayRun(*job, file, OutputChoiceCaption(job->OutputType))) {
                OrlanLapper::writeLn(LogSink().get(),
                                     "ジョブファイルを実行しませんでした: " + file.POSIXPath(), "");
                return;
            }
            AddConvFileList(job);
        } else {
            SetCnvSet(*job);
            if (IsProgWin) {
                // Nothing will run: the sender still gets its answer.
                job->ErrNum = engine::ErrInputMissing;
                job->ErrStr = engine::kErrStrInputMissing;
                job->LaunchResult();
            }
        }
        if (MClipmori::StrToBool(job->AutoStart))
            ConvFileTimer->SetMode(fw::Timer::ModeMultiple);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetCnvSetFile");
    }
}

std::string cWin::OutputChoiceCaption(std::int32_t outputType) const {
    if (outputType < 0 || outputType >= static_cast<std::int32_t>(OutTypeRB.size()) ||
        !OutTypeRB[static_cast<std::size_t>(outputType)])
        return std::to_string(outputType);
    return OutTypeRB[static_cast<std::size_t>(outputType)]->Caption();
}

void cWin::SetCnvSet(const CConvSetting &job) {
    try {
        AutoCB->SetValue(MClipmori::StrToBool(job.AutoStart));
        ShowOutFileCB->SetValue(MClipmori::StrToBool(job.ShowOutFile));
        if (!job.OutputFile.empty())
            OutFolderEF->SetText(job.OutputFile);
        if (!job.iPodName.empty())
            iPodEF->SetText(job.iPodName);
        if (job.OutputType < 0 || job.OutputType >= static_cast<std::int32_t>(OutTypeRB.size()))
            return; // names no button: the preset menus keep their choice
        OutTypeRB[static_cast<std::size_t>(job.OutputType)]->SetValue(true);
        SetSettingMenu(job.InfoTitle, job.ItemTitle);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetCnvSet");
    }
}

void cWin::FileOpenProg(const fw::FolderItem &file) {
    try {
        if (Globals::gRecent)
            Globals::gRecent->SetFile(file);
        IsProgWin = true;
        SetWindowControls(true);
        // The window is never shown: its controls and timers work all the same.
        SetCnvSetFile(file);
        SetConvertProgress();
        // The job runs whether or not its file asks for an automatic start.
        // The check box reports only a change, so when the preferences had
        // ticked it already its handler is called here.
        const bool wasTicked = AutoCB->Value();
        AutoCB->SetValue(true);
        if (wasTicked)
            AutoCB_Action();
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "FileOpenProg");
    }
}

void cWin::SetWindowControls(bool apply) {
    if (!apply)
        return;
    try {
        SetWidth(ProgressLayout::kWidth);
        SetHeight(ProgressLayout::kHeight);
        SetLeft(ProgressLayout::kLeft);
        SetTop(ProgressLayout::kTop);
        SetGB->SetLeft(-1000);
        CnvGB->SetBounds(-1000, -1000, 2000, 2000);
        for (const ProgressLayout::Place &place : ProgressLayout::kPlaces) {
            fw::Control &control = Get<fw::Control>(place.name, place.index);
            control.SetLeft(place.left);
            control.SetTop(place.top);
        }
        RemeinEF->SetWidth(ProgressLayout::kRemainWidth);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetWindowControls");
    }
}
