// The expansion of the running job's command templates into the command list
// clb (column 0 the template, column 1 the expanded line as it is shown) and
// into the argument vectors the steps run. The expansion itself is
// engine::CommandExpander, which also judges the ffmpeg each line names; this
// file gives it the window's environment, logs the lines it refused and
// mirrors what it worked out into the window's expansion cache.
#include <exception>
#include <set>
#include <vector>

#include "app/Globals.h"
#include "app/HandlerFailure.h"
#include "app/cWin.h"
#include "engine/logic/CommandLine.h"
#include "engine/logic/JobErrors.h"
#include "engine/run/cWinRunState.h"
#include "engine/run/cWinRunSteps.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/CConvSetting.h"
#include "settings/PreferClass.h"

namespace {

// The environment of the next expansion: the application folder, the title
// tool, the ffmpeg the preferences chose and the work folder.
void prepareEnvironment(cWinRunState &rs) {
    engine::ExpansionEnvironment &env = rs.expander.env;
    if (env.appPath.empty()) {
        if (const auto folder = fw::SpecialFolder::ApplicationFolder())
            env.appPath = folder->POSIXPath();
    }
    env.titleToolPresent = !env.appPath.empty() && engine::TitleToolInstalled(env.appPath);
    env.otherFFmpeg.reset();
    if (const auto &pref = Globals::gPref) {
        if (pref->ffmpegUseOther && !pref->UseFFmpeg() && !pref->ffmpegPath.empty())
            env.otherFFmpeg = pref->ffmpegPath;
        env.tempFolderPath = pref->TempFolderPath;
    }
}

// What the expansion settled goes back into the preferences (in memory): a
// work folder that gives no folder becomes the default; one refused as unsafe
// stays as the user named it.
void updatePreferences(const cWinRunState &rs) {
    const auto &pref = Globals::gPref;
    if (!pref)
        return;
    if (!rs.expander.UseFFmpegPath.empty())
        pref->UseFFmpegPath = rs.expander.UseFFmpegPath;
    const std::string work = rs.expander.SettledTempFolderPath();
    if (!work.empty())
        pref->TempFolderPath = work;
}

// The window's expansion cache as the expansion left it.
void mirrorCache(cWin &w) {
    const engine::ExpansionCache &c = w.RunState().expander.cache;
    w.TemporaryFile = c.TemporaryFile;
    w.InputFilePath = c.InputFilePath;
    w.TempFolder = c.TempFolder;
    w.InputFile = c.InputFile;
    w.AppPath = c.AppPath;
    w.InputFileBase = c.InputFileBase;
    w.InputFileExt = c.InputFileExt;
    w.OutputFile = c.OutputFile;
    w.RandomNumber = c.RandomNumber;
    w.InputTitle = c.InputTitle;
    w.TimeStamp = c.TimeStamp;
    w.TempFileName = c.TempFileName;
    w.InputFolder = c.InputFolder;
    w.OutputFileName = c.OutputFileName;
    w.OutputFolderItem = c.OutputFolderItem;
    w.TempFolderItem = c.TempFolderItem;
    w.InputFileName = c.InputFileName;
    w.OutputRealFi = c.OutputRealFi;
}

// One step of the expansion on a line given as text; the line comes back as
// a shell would be given it (values escaped).
template <typename Step> std::string applyStep(cWin &w, const std::string &text, Step step) {
    try {
        cWinRunState &rs = w.RunState();
        prepareEnvironment(rs);
        rs.expander.cache.InputFolderItem = w.InputFolderItem;
        engine::CommandLine line(text);
        step(rs.expander, line);
        updatePreferences(rs);
        mirrorCache(w);
        return line.ShellText();
    } catch (const std::exception &) {
        LogHandlerFailure(w, "SetParam");
        return {};
    }
}

} // namespace

namespace runhalf {

void RefuseUnrunnableLines(cWin &w, CConvSetting &job, const std::vector<engine::ExpandedCommand> &commands,
                           std::size_t from) {
    std::set<std::string> told;
    for (std::size_t i = from; i < commands.size(); ++i) {
        const engine::ExpandedCommand &cmd = commands[i];
        if (cmd.Runnable())
            continue;
        const std::string why = cmd.refusal.empty() ? "empty command line" : cmd.refusal;
        if (told.insert(why).second)
            Log(w, why, engine::kErrStrRefused);
        if (job.ErrNum == engine::ErrNone) {
            job.ErrNum = engine::ErrStepFailed;
            job.ErrStr = engine::kErrStrRefused;
        }
    }
}

} // namespace runhalf

void cWin::SetCmdArg(CConvSetting &job) {
    cWinRunState &rs = RunState();
    try {
        rs.commands.clear();
        clb->DeleteAllRows();
        // Nothing of an earlier job stays shown as the line being run.
        cmdEf->SetText("");
        prepareEnvironment(rs);
        engine::CommandExpander::Result result = rs.expander.SetCmdArg(job, InputFolderItem);
        updatePreferences(rs);
        mirrorCache(*this);
        if (const auto note = rs.expander.TakeWorkFolderNote())
            runhalf::Log(*this, *note);
        if (result.error) {
            job.ErrNum = result.error->number;
            job.ErrStr = result.error->text;
            if (job.ErrNum == engine::ErrOutputFolderMissing)
                runhalf::Log(*this, engine::MissingOutputFolderMessage(job.OutputFile));
            else
                runhalf::Log(*this, "\"" + job.InputFile + "\"", job.ErrStr);
            return;
        }
        for (const engine::ExpandedCommand &cmd : result.commands) {
            clb->AddRow(std::vector<std::string>{cmd.templateText, cmd.displayText});
        }
        rs.commands = std::move(result.commands);
        // A line that cannot run (its ffmpeg refused, or a line that would
        // need a shell) stops the job before anything runs.
        runhalf::RefuseUnrunnableLines(*this, job, rs.commands, 0);
    } catch (const std::exception &e) {
        runhalf::Log(*this, e.what(), "Internal error");
        if (job.ErrNum == engine::ErrNone) {
            job.ErrNum = engine::ErrStepFailed;
            job.ErrStr = engine::kErrStrInternal;
        }
    }
}

void cWin::WorkFolderNoteTold(const std::string &why) {
    RunState().expander.WorkFolderNoteTold(why);
}

std::string cWin::SetParam_AppPath(const std::string &text) {
    return applyStep(*this, text, [](auto &e, auto &l) { e.SetParam_AppPath(l); });
}
std::string cWin::SetParam_InputFile(const std::string &text) {
    return applyStep(*this, text, [](auto &e, auto &l) { e.SetParam_InputFile(l); });
}
std::string cWin::SetParam_TempFile(const std::string &text) {
    return applyStep(*this, text, [](auto &e, auto &l) { e.SetParam_TempFile(l); });
}
std::string cWin::SetParam_RandomNumber(const std::string &text) {
    return applyStep(*this, text, [](auto &e, auto &l) { e.SetParam_RandomNumber(l); });
}
std::string cWin::SetParam_Title(const std::string &text, const std::string &title) {
    return applyStep(*this, text, [&](auto &e, auto &l) { e.SetParam_Title(l, title); });
}
std::string cWin::SetParam_Album(const std::string &text, const std::string &value) {
    return applyStep(*this, text, [&](auto &e, auto &l) { e.SetParam_Album(l, value); });
}
std::string cWin::SetParam_Author(const std::string &text, const std::string &value) {
    return applyStep(*this, text, [&](auto &e, auto &l) { e.SetParam_Author(l, value); });
}
std::string cWin::SetParam_Artist(const std::string &text, const std::string &value) {
    return applyStep(*this, text, [&](auto &e, auto &l) { e.SetParam_Artist(l, value); });
}
std::string cWin::SetParam_Year(const std::string &text, const std::string &value) {
    return applyStep(*this, text, [&](auto &e, auto &l) { e.SetParam_Year(l, value); });
}
std::string cWin::SetParam_TrackNumber(const std::string &text, const std::string &value) {
    return applyStep(*this, text, [&](auto &e, auto &l) { e.SetParam_TrackNumber(l, value); });
}
std::string cWin::SetParam_TimeStamp(const std::string &text) {
    return applyStep(*this, text, [](auto &e, auto &l) { e.SetParam_TimeStamp(l); });
}
std::string cWin::SetParam_OutputFile(const std::string &text) {
    std::shared_ptr<CConvSetting> job = tccs ? tccs : std::make_shared<CConvSetting>();
    return applyStep(*this, text, [&](auto &e, auto &l) { e.SetParam_OutputFile(l, *job); });
}
