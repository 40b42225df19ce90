// The two stop buttons: "スキップ" (index 0) ends the running job and lets the
// queue go on; "中止" (index 1) ends the running job and the queue. The running
// child is asked to end (ffmpeg by its own "q", any other program at once) and
// the step ends at its next poll (a container tool between two pieces of its
// work); the job finishes as cancelled. Quitting stops the job the same way
// but cannot wait for its finish: what the job left in the work folder goes
// at once, and the job leaves the window, so that quitting alone writes its
// result and a tool's result that comes back later runs nothing more of it
// (no finish, no result sent to the application that asked for the job).
#include <exception>
#include <memory>

#include "app/HandlerFailure.h"
#include "app/cWin.h"
#include "engine/logic/JobErrors.h"
#include "engine/logic/OutputStage.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "settings/CConvSetting.h"

void cWin::StopPB_Action(int index) {
    try {
        runhalf::StopChildren(*this);
        // While the finished job's output goes to a player, the stop ends the
        // transfer; the job is cancelled only once the transfer has stopped.
        if (tccs && !runhalf::StopTransfer(*this, engine::ErrUserCancel))
            tccs->ErrNum = engine::ErrUserCancel;
        if (index == 1)
            userStop = true;
    } catch (const std::exception &e) {
        runhalf::FailStep(*this, "StopPB", e.what());
    }
}

void cWin::DiscardJobFilesForQuit() {
    try {
        cWinRunState &rs = RunState();
        rs.WaitForWorker(); // a stopped tool removes what it was writing itself
        if (const std::shared_ptr<engine::OutputStage> stage = rs.expander.OutputStageOfJob()) {
            const fw::FolderItem partial = stage->File();
            if (partial.Exists() && !partial.MoveToTrash())
                runhalf::Log(*this, "\"" + partial.POSIXPath() + "\"をゴミ箱に入れられませんでした...");
        }
        runhalf::ReleaseJobFiles(*this);
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "DiscardJobFilesForQuit");
    }
    runhalf::BecomeIdle(*this);
}
