// The two stop buttons: "スキップ" (index 0) ends the running job and lets the
// queue go on; "中止" (index 1) ends the running job and the queue. The running
// child is asked to end (ffmpeg by its own "q", any other program at once) and
// the step ends at its next poll (a container tool between two pieces of its
// work); the job finishes as cancelled.
#include <exception>

#include "app/cWin.h"
#include "engine/logic/JobErrors.h"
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
