// The end of a job: the outcome into the log, a failed output into the Trash,
// a good one shown in the file manager when the job asks, the result into the
// job record and its job file, and the window back to idle with the queue
// driver armed for the next job.
#include <exception>
#include <string>
#include <utility>

#include "app/HandlerFailure.h"
#include "app/cWin.h"
#include "engine/logic/DownProgData.h"
#include "engine/logic/JobErrors.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "foundation/MVidmori.h"
#include "foundation/OrlanLapperPaths.h"
#include "platform/desktop/Reveal.h"
#include "settings/CConvSetting.h"
#include "settings/MClipmori.h"

namespace runhalf {

void BecomeIdle(cWin &w) {
    try {
        w.StartFinishConvertController(false);
    } catch (...) {
        LogHandlerFailure(w, "StartFinishConvertController");
    }
    if (w.mDPD)
        w.mDPD->mCmp = true;
    try {
        w.ConvFileTimer->SetMode(fw::Timer::ModeSingle);
    } catch (...) {
        LogHandlerFailure(w, "ConvFileTimer");
    }
    w.tccs.reset();
}

} // namespace runhalf

namespace {

constexpr const char *kSeparatorLine = "--------------------------------------"; // 38 hyphens

// The rest of the finish after the delivery: the finish time, the result for
// the job's sender, the log's closing lines, and the window back to idle.
void endJob(cWin &w, const std::shared_ptr<CConvSetting> &job) {
    try {
        if (job) {
            job->myCnvFinishTime = runhalf::Now();
            // A quit sends nothing to the job's sender: the job file holds
            // the result for it to find.
            if (w.RunState().finishingForQuit)
                job->WriteResult(std::nullopt);
            else
                job->LaunchResult();
            runhalf::Log(
                w, "変換所要時間：" +
                       MVidmori::SecondToTimeStamp(job->myCnvFinishTime - job->myCnvStartTime, false) + "\n");
        }
        runhalf::Log(w, std::string(kSeparatorLine) + "\n");
    } catch (const std::exception &e) {
        runhalf::Log(w, e.what(), "Internal error");
    }
    try {
        runhalf::ReleaseJobFiles(w);
        cWinRunState &rs = w.RunState();
        if (job && rs.jobFinished)
            rs.jobFinished(*job, rs.expander.cache);
    } catch (const std::exception &) {
        LogHandlerFailure(w, "releaseJobFiles");
    }
    runhalf::BecomeIdle(w); // however the finish went
}

} // namespace

namespace runhalf {

bool AskDuringFinish(cWin &w, const std::function<void()> &ask, std::function<void()> endNow) {
    // The quit's hook goes however the question is left, an exception
    // included: a later quit must never end the job through it again.
    struct ClearOnExit {
        std::function<void()> &hook;
        ~ClearOnExit() { hook = nullptr; }
    };
    // The window outlives the question's loop, also when a quit closed it
    // meanwhile, so its state can be looked at afterwards.
    std::function<void()> &hook = w.RunState().endUnderQuestion;
    hook = std::move(endNow);
    const ClearOnExit clear{hook};
    ask();
    return static_cast<bool>(hook); // emptied: a quit has ended the job meanwhile
}

bool EndFinishUnderQuestion(cWin &w, std::int32_t errNum, const std::string &errStr) {
    cWinRunState &rs = w.RunState();
    if (!rs.endUnderQuestion)
        return false;
    const std::function<void()> endNow = std::exchange(rs.endUnderQuestion, nullptr);
    if (w.tccs) {
        w.tccs->ErrNum = errNum;
        w.tccs->ErrStr = errStr;
    }
    endNow();
    return true;
}

} // namespace runhalf

void cWin::FinishConvert() {
    try {
        const auto rows = static_cast<std::int32_t>(RunState().commands.size());
        if (rows > CmdNum + 1) {
            Convert_RunNext();
            return;
        }
    } catch (const std::exception &) {
        LogHandlerFailure(*this, "FinishConvert"); // the job ends all the same
    }

    const std::shared_ptr<CConvSetting> job = tccs;
    try {
        ConvPBar->SetValue(0);
        ConvPBar->SetMaximum(100);
        StatusST->SetText("");
        LeftTimeST->SetText("");

        runhalf::PlaceOutput(*this);
        // A job that reports no error but left no output file has failed.
        if (job && job->ErrNum == engine::ErrNone && OutputRealFi && !OutputRealFi->Exists()) {
            job->ErrNum = engine::ErrNoOutput;
            job->ErrStr = engine::kErrStrNoOutput;
        }

        if (job && job->ErrNum != engine::ErrNone) {
            if (job->ErrNum == engine::ErrUserCancel) {
                runhalf::Log(*this, "変換が中止されました...");
            } else {
                runhalf::Log(*this, "正しく出力できませんでした...");
                runhalf::Log(*this, std::to_string(job->ErrNum), job->ErrStr + " Error#");
            }
            if (OutputRealFi) {
                if (OutputRealFi->Exists() && !OutputRealFi->MoveToTrash())
                    runhalf::Log(*this,
                                 "\"" + OutputRealFi->POSIXPath() + "\"をゴミ箱に入れられませんでした...");
                OutputRealFi.reset();
            }
        }

        // A job that never expanded (its input is missing) has no name of its
        // own yet: the input file's name stands in.
        const std::string shownName = !(InputFileName + InputFileExt).empty() || !job
                                          ? InputFileName + InputFileExt
                                          : OrlanLapper::ExtractFileName(job->InputFile);
        runhalf::Log(*this, "\"" + shownName + "\"の変換作業終了...");

        if (job && OutputRealFi && OutputRealFi->Exists()) {
            const std::string path = OutputRealFi->POSIXPath();
            job->OutputRealFile = path;
            runhalf::Log(*this, "\"" + path + "\"に変換しました...");
            if (job->OutputType == 4) {
                // The player's transfer runs on; the job ends when it is over.
                runhalf::SendToPlayer(*this, *job, *OutputRealFi, [this, job] { endJob(*this, job); });
                return;
            }
            if (!runhalf::DeliverToLibrary(*this, *job, *OutputRealFi) &&
                MClipmori::StrToBool(job->ShowOutFile) && !desktop::revealer().Reveal(path))
                runhalf::Log(*this, "ファイルマネージャで\"" + path + "\"を表示できませんでした...");
        }
    } catch (const std::exception &e) {
        runhalf::Log(*this, e.what(), "Internal error");
    }
    endJob(*this, job);
}
