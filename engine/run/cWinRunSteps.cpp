/*
 * Stops, watches and fails the steps of a running job. A stop asks ffmpeg and the worker's tool to
 * end but closes a shell child at once; the end watch then runs the step's poll early. FailStep
 * turns an exception into a job error and goes on to the next line, or straight to the finish when
 * that fails too. The routines share the window's CmdNum, tccs and timer modes.
 */
#include "engine/run/cWinRunSteps.h"
#include "app/HandlerFailure.h"

#include <algorithm>
#include <exception>

#include "app/cWin.h"
#include "engine/logic/DownloadStage.h"
#include "engine/logic/EngineShells.h"
#include "engine/logic/JobErrors.h"
#include "engine/run/cWinRunState.h"
#include "foundation/OrlanLapperLog.h"
#include "platform/framework/Date.h"
#include "settings/CConvSetting.h"

namespace runhalf {

void Log(cWin &w, std::string_view text, std::string_view label) {
    OrlanLapper::writeLn(w.LogSink().get(), text, label);
}

double Now() {
    return fw::Date().TotalSeconds();
}

namespace {

// Ends the job without running anything more: no line is left, then the finish.
void finishNow(cWin &w) {
    try {
        const auto rows = static_cast<std::int32_t>(w.RunState().commands.size());
        // Only ever moves forward: with 4 rows and CmdNum 1 it becomes 3, and with no rows CmdNum
        // stays unless it is below -1.
        w.CmdNum = std::max(w.CmdNum, rows - 1);
        w.FinishConvert();
    } catch (...) {
        LogHandlerFailure(w, "FinishConvert");
    }
}

} // namespace

void FailStep(cWin &w, const std::string &where, const std::string &what) {
    int &depth = w.RunState().failDepth;
    try {
        Log(w, where + ": " + what, "Internal error");
        w.ffmpegTimer->SetMode(fw::Timer::ModeOff);
        w.CmdTimer->SetMode(fw::Timer::ModeOff);
        StopChildren(w);
        if (!w.tccs)
            return;
        // An error the job already has, such as a user's cancel, is kept.
        if (w.tccs->ErrNum == engine::ErrNone) {
            w.tccs->ErrNum = engine::ErrStepFailed;
            w.tccs->ErrStr = engine::kErrStrInternal;
        }
        if (w.RunState().toolRunning)
            return; // the tool's own end goes on with the job
        if (depth > 0) {
            finishNow(w); // failing again while passing over the job's lines
            return;
        }
        // depth refers to the shared run state, so a FailStep reached from inside Convert_RunNext
        // sees 1 and finishes the job instead of recursing.
        ++depth;
        try {
            w.Convert_RunNext();
        } catch (...) {
            finishNow(w);
        }
        --depth;
    } catch (...) {
        depth = 0;
        finishNow(w);
    }
}

void OfferStopButtons(cWin &w) {
    if (!w.StopPB[0]->Enabled())
        w.StopPB[0]->SetEnabled(!w.mFile.empty());
    if (!w.StopPB[1]->Enabled())
        w.StopPB[1]->SetEnabled(true);
}

void DisableStopButtons(cWin &w) {
    w.StopPB[0]->SetEnabled(false);
    w.StopPB[1]->SetEnabled(false);
}

void AskFFmpegToQuit(cWin &w) {
    if (!w.fsh || !w.fsh->IsRunning())
        return;
    cWinRunState &rs = w.RunState();
    w.fsh->Write("q\n");
    // Only the first request arms the timer, so asking again does not postpone the kill: requests
    // at 0 and 8 seconds still end in a kill at 10.
    if (!rs.quitSent) {
        rs.quitSent = true;
        rs.killTimer.SetPeriod(rs.killAfterQuitMs);
        rs.killTimer.SetMode(fw::Timer::ModeSingle);
    }
}

void StopChildren(cWin &w) {
    w.RunState().StopWorker();
    AskFFmpegToQuit(w);
    if (w.msh && w.msh->IsRunning()) {
        w.msh->Close();
        w.msh.reset();
    }
    // A download that is stopped leaves no placeholder behind, also when the
    // program ends before the step's next poll.
    cWinRunState &rs = w.RunState();
    // EndShellStep settles a download only while msh exists, and msh may just have been dropped,
    // so the discard has to happen here.
    if (w.CmdNum >= 0 && static_cast<std::size_t>(w.CmdNum) < rs.commands.size())
        if (const auto &stage = rs.commands[static_cast<std::size_t>(w.CmdNum)].download)
            stage->Discard();
}

void KillLingeringFFmpeg(cWin &w) {
    cWinRunState &rs = w.RunState();
    // Cleared even when ffmpeg has already gone, so that a later ffmpeg can arm the timer again.
    rs.quitSent = false;
    if (!w.fsh || !w.fsh->IsRunning())
        return;
    Log(w, "ffmpegが終了しないため強制終了しました...");
    w.fsh->Kill();
    w.fsh->Close();
}

void WatchStepEnd(cWin &w) {
    cWinRunState &rs = w.RunState();
    rs.endWatch.SetPeriod(rs.endWatchMs);
    rs.endWatch.SetMode(fw::Timer::ModeMultiple);
}

void EndWatchTick(cWin &w) {
    try {
        // A poll timer that is on tells which step is running, and a missing shell counts as
        // ended. The watch turns itself off only once both poll timers are off.
        if (w.ffmpegTimer->Mode() != fw::Timer::ModeOff) {
            if (!w.fsh || !w.fsh->IsRunning())
                w.ffmpegTimer_Action();
            return;
        }
        if (w.CmdTimer->Mode() != fw::Timer::ModeOff) {
            if (!w.msh || !w.msh->IsRunning())
                w.CmdTimer_Action();
            return;
        }
        w.RunState().endWatch.SetMode(fw::Timer::ModeOff);
    } catch (const std::exception &e) {
        FailStep(w, "EndWatch", e.what());
    }
}

void CloseSoon(cWin &w) {
    cWin *window = &w;
    w.RunState().Post([window] { window->Close(); });
}

} // namespace runhalf
