// The move of a finished job's output from its private folder into place, and
// the end of that folder with everything the job left in it.
#include <exception>

#include "app/cWin.h"
#include "engine/logic/JobErrors.h"
#include "engine/logic/OutputStage.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "settings/CConvSetting.h"

namespace runhalf {

void PlaceOutput(cWin &w) {
    cWinRunState &rs = w.RunState();
    const std::shared_ptr<engine::OutputStage> stage = rs.expander.OutputStageOfJob();
    if (!stage)
        return;
    const std::shared_ptr<CConvSetting> &job = w.tccs;
    if (!job || job->ErrNum != engine::ErrNone || !stage->File().Exists()) {
        w.OutputRealFi = stage->File();
        return;
    }
    engine::OutputStage::Placement placed = stage->Place();
    for (const std::string &note : placed.notes)
        Log(w, note);
    if (!placed.file) {
        Log(w, placed.error, "Internal error");
        job->ErrNum = engine::ErrStepFailed;
        job->ErrStr = engine::kErrStrInternal;
        w.OutputRealFi = stage->File();
        return;
    }
    w.OutputRealFi = placed.file;
    rs.expander.cache.OutputRealFi = placed.file;
}

void ReleaseJobFiles(cWin &w) {
    cWinRunState &rs = w.RunState();
    if (rs.keepTemporaryFiles)
        rs.expander.KeepJobFolder();
    rs.expander.ReleaseOutputStage();
    rs.commands.clear();
}

} // namespace runhalf
