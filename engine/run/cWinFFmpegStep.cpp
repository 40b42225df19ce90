// The ffmpeg step: the line runs in the window's ffmpeg shell; a poll every
// 500 ms (and at once when ffmpeg exits) reads its output: progress into the
// status line, the bar and the times caption, the input's duration into the
// bar's maximum, error phrases into the job's error number, everything else
// into the log.
#include <exception>

#include "app/cWin.h"
#include "engine/logic/ConvertEstimate.h"
#include "engine/logic/DownProgData.h"
#include "engine/logic/EngineShells.h"
#include "engine/logic/JobErrors.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "platform/framework/ChildProcesses.h"
#include "settings/CConvSetting.h"

namespace {

void applyUpdate(cWin &w, const engine::FFmpegOutputMonitor::Update &u) {
    for (const std::string &line : u.logLines)
        runhalf::Log(w, line);
    if (u.status)
        w.StatusST->SetText(*u.status);
    if (u.barMaximum)
        w.ConvPBar->SetMaximum(*u.barMaximum);
    if (u.barValue && w.ConvPBar->Value() < *u.barValue) {
        w.ConvPBar->SetValue(*u.barValue);
        w.SetEstimateConvert();
    }
}

} // namespace

void cWin::Convert_FFmpeg() {
    cWinRunState &rs = RunState();
    ConvPBar->SetValue(0);
    ConvPBar->SetMaximum(0);
    if (!fsh)
        fsh = std::make_shared<ffmpegShell>(fw::Shell::ModeAsynchronous);
    const engine::ExpandedCommand &cmd = rs.commands.at(static_cast<std::size_t>(CmdNum));
    for (const std::string &note : cmd.notes)
        runhalf::Log(*this, note);
    rs.monitor.Reset();
    rs.killTimer.SetMode(fw::Timer::ModeOff);
    rs.quitSent = false;
    fsh->Execute(cmd.argv); // a program that cannot start ends the step at the next poll
    ffmpegTimer->SetMode(fw::Timer::ModeMultiple);
    runhalf::WatchStepEnd(*this);
}

void cWin::ffmpegTimer_Action() {
    try {
        // ffmpeg may have ended by the termination signal's SIGTERM: the quit
        // queued behind this poll stops the job as a quit, not as a failure.
        if (fw::TerminationSignal())
            return;
        if (!fsh) {
            runhalf::EndFFmpegStep(*this);
            return;
        }
        if (!tccs) {
            // The job was ended from outside while ffmpeg ran: wait for it to go,
            // then let the queue driver look at the idle window.
            fsh->Poll();
            fsh->ReadAll();
            if (fsh->IsRunning())
                return;
            ffmpegTimer->SetMode(fw::Timer::ModeOff);
            fsh->IsCmp = false;
            ConvFileTimer->SetMode(fw::Timer::ModeSingle);
            return;
        }
        fsh->Poll();
        SetStatusMessage();
        if (fsh->IsCmp) {
            runhalf::EndFFmpegStep(*this);
            return;
        }
        runhalf::OfferStopButtons(*this);
        if (tccs->ErrNum != engine::ErrNone || !tccs->ErrStr.empty()) {
            runhalf::EndFFmpegStep(*this);
            return;
        }
        if (mDPD && mDPD->mErr != 0) {
            tccs->ErrNum = mDPD->mErr;
            runhalf::EndFFmpegStep(*this);
        }
    } catch (const std::exception &e) {
        runhalf::FailStep(*this, "ffmpegTimer", e.what());
    }
}

void cWin::SetStatusMessage() {
    if (!fsh || !tccs)
        return;
    const std::string message = fsh->ReadAll();
    if (message.empty())
        return;
    applyUpdate(*this, RunState().monitor.Read(message, ConvPBar->Value(), *tccs));
}

void cWin::SetEstimateConvert() {
    LeftTimeST->SetText(
        engine::SetEstimateConvert(tccs.get(), ConvPBar->Value(), ConvPBar->Maximum(), runhalf::Now()));
}

namespace runhalf {

void EndFFmpegStep(cWin &w) {
    w.ffmpegTimer->SetMode(fw::Timer::ModeOff);
    if (w.fsh) {
        const bool completed = w.fsh->IsCmp;
        w.fsh->IsCmp = false;
        if (w.tccs) {
            // The last line of output, when ffmpeg did not end it.
            applyUpdate(w, w.RunState().monitor.Finish(w.ConvPBar->Value(), *w.tccs));
            if (completed && w.tccs->ErrNum == engine::ErrNone) {
                if (const auto error = engine::FFmpegExitError(w.fsh->Status())) {
                    w.tccs->ErrNum = error->number;
                    w.tccs->ErrStr = error->text;
                    Log(w, error->text, "Result");
                }
            }
        }
        const std::string rest = w.fsh->ReadAll();
        if (!rest.empty())
            Log(w, rest, "Result");
        if (!completed)
            AskFFmpegToQuit(w); // ffmpeg outlived its step
    }
    DisableStopButtons(w);
    w.ConvPBar->SetValue(0);
    w.ConvPBar->SetMaximum(0);
    w.Convert_RunNext();
}

} // namespace runhalf
