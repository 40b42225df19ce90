// The shell step: any line that is neither ffmpeg nor a container tool (curl,
// the title tool) runs in a new MyShell; a poll every 500 ms (and at once when
// the child exits) logs its output and, for curl, reads the progress meter.
#include <exception>

#include "app/cWin.h"
#include "engine/logic/CurlCommand.h"
#include "engine/logic/DownloadStage.h"
#include "engine/logic/EngineShells.h"
#include "engine/logic/JobErrors.h"
#include "engine/logic/ShellMonitor.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "platform/framework/ChildProcesses.h"
#include "settings/CConvSetting.h"

void cWin::Convert_ShellCmd() {
    cWinRunState &rs = RunState();
    ConvPBar->SetValue(0);
    ConvPBar->SetMaximum(0);
    if (msh)
        msh->Close();
    msh = std::make_shared<MyShell>(fw::Shell::ModeAsynchronous);
    const engine::ExpandedCommand &cmd = rs.commands.at(static_cast<std::size_t>(CmdNum));
    if (engine::IsCurl(cmd.Program()))
        ConvPBar->SetMaximum(100);
    // A program that cannot start ends the step at the next poll. curl's
    // credentials go to its standard input, never into a file.
    if (msh->Execute(cmd.argv) && !cmd.standardInput.empty()) {
        msh->Write(cmd.standardInput);
        msh->CloseInput();
    }
    CmdTimer->SetMode(fw::Timer::ModeMultiple);
    runhalf::WatchStepEnd(*this);
}

void cWin::CmdTimer_Action() {
    try {
        // As for ffmpeg: a child ended by the termination signal is left to the quit.
        if (fw::TerminationSignal())
            return;
        if (!msh) {
            runhalf::EndShellStep(*this);
            return;
        }
        msh->Poll();
        const engine::ShellPoll p = engine::ReadShellOutput(msh->ReadAll(), engine::IsCurl(msh->mCmd));
        if (p.any) {
            runhalf::Log(*this, p.message);
            StatusST->SetText(p.message);
            if (p.barValue)
                ConvPBar->SetValue(*p.barValue);
            if (p.leftTime)
                LeftTimeST->SetText(*p.leftTime);
        }
        if (msh->IsCmp) {
            runhalf::EndShellStep(*this);
            return;
        }
        runhalf::OfferStopButtons(*this);
    } catch (const std::exception &e) {
        runhalf::FailStep(*this, "CmdTimer", e.what());
    }
}

namespace {

// The job's download landed at another name than its input: the job, the
// window and the lines still to run follow it there. The lines are expanded
// anew, their ffmpeg judged again: a line refused now ends the job before it
// runs.
void followMovedInput(cWin &w, CConvSetting &job, const fw::FolderItem &file) {
    cWinRunState &rs = w.RunState();
    job.InputFile = file.POSIXPath();
    w.InputFolderItem = file;
    rs.expander.MoveInput(file);
    w.InputFile = rs.expander.cache.InputFile;
    w.InputFilePath = rs.expander.cache.InputFilePath;
    w.InputFileBase = rs.expander.cache.InputFileBase;
    w.InputFolder = rs.expander.cache.InputFolder;
    std::vector<std::string> templates;
    for (const std::string &t : job.Command)
        if (!t.empty())
            templates.push_back(t);
    const std::size_t next = static_cast<std::size_t>(w.CmdNum) + 1;
    for (std::size_t i = next; i < rs.commands.size() && i < templates.size(); ++i) {
        rs.commands[i] = rs.expander.ExpandTemplate(templates[i], job);
        w.clb->SetCell(static_cast<int>(i), 1, rs.commands[i].displayText);
    }
    runhalf::RefuseUnrunnableLines(w, job, rs.commands, next);
}

// The download of the line that ended: onto the job's input when the line
// ended well, else its placeholder goes.
void settleDownload(cWin &w, bool completed) {
    cWinRunState &rs = w.RunState();
    const auto index = static_cast<std::size_t>(w.CmdNum);
    if (w.CmdNum < 0 || index >= rs.commands.size() || !rs.commands[index].download)
        return;
    const std::shared_ptr<engine::DownloadStage> stage = rs.commands[index].download;
    const std::shared_ptr<CConvSetting> job = w.tccs;
    if (!completed || !job || job->ErrNum != engine::ErrNone) {
        stage->Discard();
        return;
    }
    const engine::DownloadStage::Placement placed = stage->Place();
    for (const std::string &note : placed.notes)
        runhalf::Log(w, note);
    if (!placed.file) {
        runhalf::Log(w, placed.error, "Internal error");
        job->ErrNum = engine::ErrStepFailed;
        job->ErrStr = engine::kErrStrInternal;
        stage->Discard();
        return;
    }
    job->mPlaceholder.reset(); // replaced by the download
    if (!(*placed.file == stage->Target()))
        followMovedInput(w, *job, *placed.file);
}

} // namespace

namespace runhalf {

void EndShellStep(cWin &w) {
    w.CmdTimer->SetMode(fw::Timer::ModeOff);
    w.LeftTimeST->SetText("");
    w.StatusST->SetText("");
    if (w.msh) {
        const bool completed = w.msh->IsCmp;
        w.msh->IsCmp = false;
        const std::string rest = w.msh->ReadAll();
        if (!rest.empty())
            Log(w, rest, "Result");
        if (completed && w.tccs && w.tccs->ErrNum == engine::ErrNone) {
            if (const auto error = engine::CommandExitError(w.msh->mCmd, w.msh->Status())) {
                w.tccs->ErrNum = error->number;
                w.tccs->ErrStr = error->text;
                Log(w, error->text, "Result");
            }
        }
        settleDownload(w, completed);
        w.msh->Close();
        w.msh.reset();
    }
    DisableStopButtons(w);
    w.Convert_RunNext();
}

} // namespace runhalf
