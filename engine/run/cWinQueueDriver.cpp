// The queue driver and the start of a job: the Start button and the Auto box
// arm the driver; every 500 ms, when the window is idle, it takes the first row
// of the job list, puts the row's edited cells back into its job and starts it.
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/ExtEditFieldClass.h"
#include "app/HandlerFailure.h"
#include "app/TransMenus.h"
#include "app/cWin.h"
#include "engine/logic/CommandExpander.h"
#include "engine/logic/DownProgData.h"
#include "engine/logic/EngineShells.h"
#include "engine/logic/JobErrors.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "foundation/OrlanLapperPaths.h"
#include "media/VideoKind.h"
#include "settings/CConvSetting.h"

namespace {

// The job id in a row's column 7: the number the text begins with; 0 when none.
std::int32_t rowJobId(const std::string &cell) {
    return static_cast<std::int32_t>(std::strtol(cell.c_str(), nullptr, 10));
}

// The row's editable cells go back into the job, so edits made while the job
// waited take effect; an emptied tag cell leaves the job's value.
void takeRowCells(const fw::Listbox &list, CConvSetting &job) {
    const std::string title = list.Cell(0, 1);
    job.InputTitle = title;
    if (!title.empty())
        job.mTitle = title;
    std::string *const tags[] = {&job.mArtist, &job.mAlbum, &job.mGenre, &job.mYear};
    for (int c = 2; c <= 5; ++c) {
        const std::string cell = list.Cell(0, c);
        if (!cell.empty())
            *tags[c - 2] = cell;
    }
    job.mVideoType = VideoKind::CodeForText(list.Cell(0, 6));
}

// A job whose chosen output folder is missing does not start: it stays first
// in the queue, the queue stops, and Start tries again once the folder is
// there. (A progress-only window has no one to wait for: its job fails.)
bool waitsForOutputFolder(cWin &w, const CConvSetting &job) {
    const std::optional<std::string> missing = engine::MissingOutputFolder(job);
    if (!missing)
        return false;
    w.ConvFileTimer->SetMode(fw::Timer::ModeOff);
    runhalf::Log(w, engine::MissingOutputFolderMessage(*missing));
    w.StartBB->SetEnabled(true);
    return true;
}

} // namespace

void cWin::StartBB_Action() {
    DoStartAction();
}

void cWin::DoStartAction() {
    try {
        userStop = false;
        StartBB->SetEnabled(false);
        ConvFileTimer->SetMode(fw::Timer::ModeMultiple);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "DoStartAction");
    }
}

void cWin::AutoCB_Action() {
    try {
        StartBB->SetEnabled(!AutoCB->Value() && !mFile.empty());
        if (AutoCB->Value() && !mFile.empty())
            ConvFileTimer->SetMode(fw::Timer::ModeMultiple);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "AutoCB_Action");
    }
}

void cWin::ConvFileTimer_Action() {
    try {
        // 1. Nothing waits.
        if (mFile.empty()) {
            ConvFileTimer->SetMode(fw::Timer::ModeOff);
            if (!IsProgWin)
                return;
            if (mDPD)
                mDPD->mCmp = true;
            if (!fsh || (!IsConverting && !fsh->IsRunning()))
                runhalf::CloseSoon(*this);
            else
                ConvFileTimer->SetMode(fw::Timer::ModeSingle); // look again once ffmpeg has gone
            return;
        }
        // 2. The window's ffmpeg shell, kept for all its jobs.
        if (!fsh)
            fsh = std::make_shared<ffmpegShell>(fw::Shell::ModeAsynchronous);
        // 3. One job at a time; an ffmpeg that outlived its step is waited for.
        if (IsConverting || fsh->IsRunning()) {
            if (!IsConverting) {
                fsh->Poll();
                fsh->ReadAll(); // its output belongs to no step any more
            }
            ConvFileTimer->SetMode(fw::Timer::ModeSingle);
            return;
        }
        // 4. Stop request: the waiting jobs stay queued.
        if (userStop) {
            ConvFileTimer->SetMode(fw::Timer::ModeOff);
            userStop = false;
            StartBB->SetEnabled(!AutoCB->Value() && !mFile.empty());
            if (mDPD)
                mDPD->mCmp = true;
            return;
        }
        // 5. The job of the list's first row.
        std::shared_ptr<CConvSetting> job;
        if (ConvFileList->ListCount() > 0) {
            const std::int32_t index = FindNumWithID(rowJobId(ConvFileList->Cell(0, 7)));
            if (index < 0 || index >= static_cast<std::int32_t>(mFile.size())) {
                // A row whose job is gone: the row goes, the driver looks again.
                runhalf::Log(*this, "ジョブのない行を削除しました: " + ConvFileList->Cell(0, 0));
                ConvFileList->RemoveRow(0);
                ConvFileList_Change(); // the row may have held the selection
                return;
            }
            job = mFile[static_cast<std::size_t>(index)];
            if (job && !IsProgWin && waitsForOutputFolder(*this, *job))
                return;
            if (job)
                takeRowCells(*ConvFileList, *job);
            mFile.erase(mFile.begin() + index);
            ConvFileList->RemoveRow(0);
            ConvFileList_Change(); // the list's buttons follow what is left selected
        } else {
            // Jobs without rows: the first one runs as it is.
            job = mFile.front();
            if (job && !IsProgWin && waitsForOutputFolder(*this, *job))
                return;
            mFile.erase(mFile.begin());
        }
        ConvFileTimer->SetMode(fw::Timer::ModeOff);
        if (job)
            StartConvert(job);
        else
            ConvFileTimer->SetMode(fw::Timer::ModeSingle);
    } catch (const std::exception &e) {
        ConvFileTimer->SetMode(fw::Timer::ModeOff);
        runhalf::FailStep(*this, "ConvFileTimer", e.what());
    }
}

void cWin::StartConvert(std::shared_ptr<CConvSetting> job) {
    if (!job)
        return;
    try {
        tccs = job;
        // A job read back from a result file starts without that result: a run
        // that fails must never name the previous run's output.
        tccs->OutputRealFile.clear();
        tccs->ErrNum = engine::ErrNone;
        tccs->ErrStr.clear();
        tccs->myCnvStartTime = runhalf::Now();
        InputFolderItem = OrlanLapper::QrnPathToFolderItem(tccs->InputFile, false);
        StartFinishConvertController(true);
        SetCmdArg(*tccs);
        ConvPBar->SetValue(0);
        ConvPBar->SetMaximum(0);
        SetEstimateConvert();
        userStop = false;
        Convert_Run(0);
    } catch (const std::exception &e) {
        runhalf::FailStep(*this, "StartConvert", e.what());
    }
}

void cWin::StartFinishConvertController(bool starting) {
    // A stop request belongs to the run it stops: a run that ends with no job
    // waiting leaves nothing for it to hold back, so a job queued later starts
    // as it would have without it.
    if (!starting && mFile.empty())
        userStop = false;
    try {
        const bool idle = !starting;
        tclb->SetEnabled(idle);
        SList->SetEnabled(idle);
        StopPB[0]->SetEnabled(starting && !mFile.empty());
        StopPB[1]->SetEnabled(starting);
        InputFileNameEF->SetEnabled(starting);
        FileSelBB->SetEnabled(idle);
        for (fw::RadioButton *rb : OutTypeRB)
            rb->SetEnabled(idle);
        if (idle && iPodPM->ListCount() < 2)
            OutTypeRB[3]->SetEnabled(false);
        OutputPresetMenu->SetEnabled(idle);
        iPodPM->SetEnabled(idle);
        iPodEF->SetEnabled(idle);
        OutFolderEF->SetEnabled(idle);
        ExpFoldSelPB->SetEnabled(idle);
        ExpFileSelPB->SetEnabled(idle);
        ConvPBar->SetEnabled(starting);

        IsConverting = starting;
        std::string caption = "変換中：";
        if (starting) {
            if (tccs && !tccs->mTitle.empty())
                caption += tccs->mTitle;
            else if (InputFolderItem)
                caption += InputFolderItem->DisplayName();
        }
        InputFileNameEF->SetText(caption);
        SetRemainCaption();
    } catch (const std::exception &) {
        IsConverting = starting; // the run's state holds whatever the controls did
        LogHandlerFailure(*this, "StartFinishConvertController");
    }
}
