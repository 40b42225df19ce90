// Running the job's command lines one by one: each line goes to its runner by
// its program (ffmpeg, a container tool, the iTunes line, or a shell), and
// every step ends in Convert_RunNext, which starts the next line from the event
// loop. The container tools run on a worker thread; their result comes back to
// the event loop, which stays free. A stop ends a tool between two pieces of
// its work; the step then ends with the stop's error number. A result that
// comes back after its job has left the window (quitting) runs nothing more.
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/cWin.h"
#include "engine/logic/JobErrors.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "foundation/OrlanLapperLog.h"
#include "settings/CConvSetting.h"
#include "tools/RADEVuzavur.h"
#include "tools/VI3ZARUzirezu.h"
#include "tools/ZadaDevedez.h"

namespace {

struct ToolRow {
    const char *doneText;
    const char *errorLabel;
};

using MakeTool = std::function<std::unique_ptr<tools::ToolObject>(const std::vector<std::string> &)>;

// Passes a tool's console lines on to the window's log and keeps the last one,
// which names the tool's failure when it ends with an error number.
class ToolLineSink : public OrlanLapper::LogSink {
public:
    explicit ToolLineSink(std::weak_ptr<OrlanLapper::LogSink> window) : mWindow(std::move(window)) {}
    void AppendLogLine(std::string_view line) override {
        if (const auto window = mWindow.lock())
            window->AppendLogLine(line);
        if (!line.empty())
            mLast.assign(line.substr(line.rfind("A>", 0) == 0 ? 2 : 0));
    }
    const std::string &Last() const { return mLast; }

private:
    std::weak_ptr<OrlanLapper::LogSink> mWindow;
    std::string mLast;
};

// Runs the current line's container tool on the worker thread. make builds the
// tool object from the line's arguments, unless the window has a factory of
// its own.
void runTool(cWin &w, engine::CommandRunner runner, const ToolRow &row, MakeTool make) {
    cWinRunState &rs = w.RunState();
    const auto index = static_cast<std::size_t>(w.CmdNum);
    const std::vector<std::string> argv =
        index < rs.commands.size() ? rs.commands[index].argv : std::vector<std::string>();
    if (rs.toolFactory)
        make = [factory = rs.toolFactory, runner](const std::vector<std::string> &args) {
            return factory(runner, args);
        };
    const std::weak_ptr<OrlanLapper::LogSink> log = w.LogSink();
    cWin *window = &w;
    // Written by the worker before it returns, read after its result arrives.
    const auto lastLine = std::make_shared<std::string>();
    rs.RunOnWorker(
        [argv, log, make, lastLine](std::stop_token stop) -> std::int32_t {
            // The tool writes its console lines into this window's log.
            const auto lines = std::make_shared<ToolLineSink>(log);
            OrlanLapper::TargetCWinGuard target(lines);
            const std::unique_ptr<tools::ToolObject> tool = make(argv);
            if (!tool)
                throw std::runtime_error("no tool for " + (argv.empty() ? std::string() : argv.front()));
            tool->SetStop(std::move(stop));
            const std::int32_t result = tool->Run();
            *lastLine = lines->Last();
            return result;
        },
        [window, row, lastLine, job = w.tccs](std::int32_t result, const std::string &failure) {
            cWin &w = *window;
            cWinRunState &state = w.RunState();
            state.toolRunning = false;
            // The job has left the window meanwhile (quitting wrote its result
            // then): nothing more of it runs.
            if (w.tccs != job) {
                if (!failure.empty())
                    runhalf::Log(w, failure, "Internal error");
                return;
            }
            // A tool whose step was stopped keeps the stop's own number in the job.
            const bool stopped = state.WorkerStopped() && w.tccs && w.tccs->ErrNum != engine::ErrNone;
            try {
                if (!failure.empty()) {
                    runhalf::Log(w, failure, "Internal error");
                    if (w.tccs && !stopped) {
                        w.tccs->ErrNum = engine::ErrStepFailed;
                        w.tccs->ErrStr = engine::kErrStrInternal;
                    }
                } else if (result != 0) {
                    if (w.tccs && !stopped) {
                        w.tccs->ErrNum = result;
                        if (w.tccs->ErrStr.empty())
                            w.tccs->ErrStr = *lastLine; // the tool's own words for its failure
                    }
                    runhalf::Log(w, std::to_string(result), row.errorLabel);
                } else {
                    runhalf::Log(w, row.doneText);
                }
                w.Convert_RunNext();
            } catch (const std::exception &e) {
                runhalf::FailStep(w, "tool step", e.what());
            }
        });
}

} // namespace

void cWin::Convert_Run(std::int32_t index) {
    try {
        cWinRunState &rs = RunState();
        CmdNum = index;
        if (index < 0 || static_cast<std::size_t>(index) >= rs.commands.size()) {
            FinishConvert(); // no such line: the job has nothing more to run
            return;
        }
        const engine::ExpandedCommand &cmd = rs.commands[static_cast<std::size_t>(index)];
        cmdEf->SetText(cmd.displayText);
        cmdEf->Refresh();
        if (tccs && tccs->ErrNum != engine::ErrNone) {
            Convert_RunNext();
            return;
        }
        if (!cmd.Runnable()) {
            if (tccs) {
                tccs->ErrNum = engine::ErrStepFailed;
                tccs->ErrStr = engine::kErrStrRefused;
            }
            Convert_RunNext();
            return;
        }
        switch (cmd.runner) {
        case engine::CommandRunner::FFmpeg:
            Convert_FFmpeg();
            break;
        case engine::CommandRunner::QuickTimeTool:
            Convert_QT3GPP();
            break;
        case engine::CommandRunner::AtomTool:
            Convert_ATOM();
            break;
        case engine::CommandRunner::EsdsTool:
            Convert_Esds();
            break;
        case engine::CommandRunner::VeziZevov:
            Convert_VeziZevov();
            break;
        case engine::CommandRunner::Shell:
            Convert_ShellCmd();
            break;
        }
    } catch (const std::exception &e) {
        runhalf::FailStep(*this, "Convert_Run", e.what());
    }
}

void cWin::Convert_RunNext() {
    try {
        runhalf::Log(*this, "");
        ++CmdNum;
        if (CmdNum < 0 || static_cast<std::size_t>(CmdNum) >= RunState().commands.size()) {
            FinishConvert();
            return;
        }
        // The next line starts from the event loop, never from inside the step
        // that just ended: a job of many lines that each end at once (lines passed
        // over, refused, or skipped after an error) runs in constant stack depth.
        // The call is dropped when the job has ended or moved on meanwhile.
        cWin *window = this;
        RunState().Post([window, job = tccs, index = CmdNum] {
            if (window->tccs == job && window->CmdNum == index)
                window->Convert_Run(index);
        });
    } catch (const std::exception &e) {
        runhalf::FailStep(*this, "Convert_RunNext", e.what());
    }
}

void cWin::Convert_VeziZevov() {
    Convert_RunNext();
}

void cWin::Convert_ATOM() {
    runTool(*this, engine::CommandRunner::AtomTool, {"ATOM書替え、完了...", "RADEVuzavur Error #"},
            [](const std::vector<std::string> &argv) -> std::unique_ptr<tools::ToolObject> {
                return std::make_unique<CRADEVuzavur>(argv);
            });
}

void cWin::Convert_Esds() {
    runTool(*this, engine::CommandRunner::EsdsTool, {"Esdsアトム書き換え、完了...", "ZadaDevedez Error #"},
            [](const std::vector<std::string> &argv) -> std::unique_ptr<tools::ToolObject> {
                return std::make_unique<tools::CZadaDevedez>(argv);
            });
}

void cWin::Convert_QT3GPP() {
    runTool(*this, engine::CommandRunner::QuickTimeTool,
            {"QuickTimeフラット化、完了...", "VI3ZARUzirezu Error #"},
            [](const std::vector<std::string> &argv) -> std::unique_ptr<tools::ToolObject> {
                return std::make_unique<tools::CVI3ZARUzirezu>(argv);
            });
}
