// The progress-only run: a window that is never shown runs the job of one job
// file and shows it as a row of the shared job progress window. Once a second
// it copies the job's name, message and percent into its progress record and
// takes a stop request back from it; when nothing is left to run it closes.
#include <exception>

#include "app/HandlerFailure.h"
#include "app/cWin.h"
#include "engine/logic/DownProgData.h"
#include "engine/logic/EngineShells.h"
#include "engine/logic/JobErrors.h"
#include "engine/run/cWinRunSteps.h"
#include "engine/window/DownProgressWindow.h"
#include "settings/CConvSetting.h"

void cWin::SetConvertProgress() {
    try {
        auto record = std::make_shared<DownProgData>();
        const std::shared_ptr<DownProgressWindow> progress = DownProgressWindow::Shared();
        mDPD = progress->AddDownData(record);
        progress->SetTitle("変換中...");
        progress->OnCancelClose = [](bool appQuitting) {
            return cWin::ProgressWindow_CancelClose(appQuitting);
        };
        ProgInfoTimer->SetMode(fw::Timer::ModeMultiple);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetConvertProgress");
    }
}

void cWin::ProgInfoTimer_Action() {
    try {
        if (!tccs) {
            // Between two jobs, or before the queue driver's first turn, nothing runs
            // yet: the window closes only once its queue is empty and ffmpeg has gone.
            if (mFile.empty() && !IsConverting && (!fsh || !fsh->IsRunning()))
                runhalf::CloseSoon(*this);
            return;
        }
        // The job's step ends at its own next poll (or when its tool returns);
        // the children are asked to end now.
        // During a transfer to a player only a transfer that really stopped
        // changes the job's result.
        if (!mDPD) {
            ProgInfoTimer->SetMode(fw::Timer::ModeOff);
            if (!runhalf::StopTransfer(*this, engine::ErrProgressLost, engine::kErrStrProgressLost)) {
                tccs->ErrNum = engine::ErrProgressLost;
                tccs->ErrStr = engine::kErrStrProgressLost;
            }
            runhalf::StopChildren(*this);
            return;
        }
        if (mDPD->mErr != 0) {
            ProgInfoTimer->SetMode(fw::Timer::ModeOff);
            if (!runhalf::StopTransfer(*this, mDPD->mErr))
                tccs->ErrNum = mDPD->mErr;
            runhalf::StopChildren(*this);
            return;
        }
        DownProgModule::MirrorProgress(*mDPD, InputFileNameEF->Text(), LeftTimeST->Text(), StatusST->Text(),
                                       ConvPBar->Value(), ConvPBar->Maximum());
    } catch (const std::exception &e) {
        runhalf::FailStep(*this, "ProgInfoTimer", e.what());
    }
}

void cWin::SetRemainCaption() {
    if (!IsProgWin)
        return;
    try {
        RemeinEF->SetVisible(!mFile.empty());
        RemeinEF->SetText("残り変換ファイル：" + std::to_string(mFile.size()) + "個");
        if (!mFile.empty()) {
            std::string tag;
            for (const auto &job : mFile)
                if (job)
                    tag += job->InputFile + "\r";
            RemeinEF->SetHelpTag(tag);
        }
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "SetRemainCaption");
    }
}
