#pragma once
// Expansion of a job's command templates into runnable commands.
//
// A template is a command line of the converter package: one pair of outer
// double quotes, "\" (or the yen sign) as folder separator, and placeholders
// "<%Name%>" where the job's values go. Expanding a job gives one
// ExpandedCommand per non-empty template, in order: the template and the
// expanded line for display (the command list and the line being run), the
// argument vector to run (never through a shell), and the runner the line goes
// to — or the reason it cannot run (a shell operator, a NUL byte, which would
// cut the argument it is in, or a line longer than kMaxCommandLineBytes).
//
// The placeholders are replaced in a fixed order (AppPath, InputFile,
// TemporaryFile, RandomNumber1-8, Title, the tag options Album, Author, Artist,
// Year, Track and Genre, TimeStamp, OutputFile); each value goes in once and is never
// searched again. Values kept for the job (input, output, temporary file, random
// numbers, time stamp) are worked out at the first line that needs them, so all
// lines of a job name the same files; AppPath is kept for the life of the
// expander (one per window). Every file a job's lines make lies in the job's
// private folder in the work folder (JobFolder), made at the first line that
// names one, before anything runs: "<%TemporaryFile%>" names a file there, and
// "<%OutputFile%>" the output (see OutputStage), which is moved to OutputRealFi
// when the job has ended well. The work folder is judged again for each job
// (settings/WorkFolder.h).
//
// The ffmpeg the preferences give (the one chosen, or the package's own
// "<%AppPath%>/cores/ffmpeg") is judged (fw::JudgePath) each time a line that
// names it is expanded, re-expansions included: the line, as it runs and as
// it is shown, names the path it resolves to, or the line is refused with
// "ffmpeg「…」は実行しません：" and the reason.
//
// The display text follows the package's shell conventions: in a line that does
// not go to an in-process container tool, each value has a backslash before
// every double quote, backslash, dollar sign and back quote. Credentials in a
// curl line are masked in both display texts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/logic/Clock.h"
#include "engine/logic/CommandLine.h"
#include "engine/logic/CurlCommand.h"
#include "engine/logic/JobErrors.h"
#include "foundation/OrlanLapperPaths.h"

class CConvSetting;

namespace engine {

class DownloadStage;
class JobFolder;
class OutputStage;
class PathReservation;

// The text of a template as it is split into words, before any placeholder is
// replaced: without its outer pair of quotes (the first and last characters),
// with "\" and the yen sign as "/".
std::string TemplateLineText(const std::string &templateText);

// The longest command line, template or expanded, that runs: the longest
// argument the system passes to a program. A longer line is refused before it
// is worked on or shown whole.
inline constexpr std::size_t kMaxCommandLineBytes = 128 * 1024;

// Where a command line goes.
enum class CommandRunner {
    FFmpeg,        // the ffmpeg shell, with the ffmpeg output monitor
    QuickTimeTool, // cores/VI3ZARUzirezu, in process
    AtomTool,      // cores/RADEVuzavur, in process
    EsdsTool,      // cores/ZADADevedez, in process
    VeziZevov,     // cores/VeziZevov: passed over
    Shell,         // any other program (curl, the title tool) in its own shell
};
const char *RunnerName(CommandRunner runner);

// The runner of a command by its program (argv[0]): ffmpeg when it is the ffmpeg
// the expansion put in (useFFmpegPath) or its file name holds "ffmpeg"; a
// container tool or the iTunes line when the program path ends in
// "cores/<tool>"; otherwise a shell. Letter case is ignored.
CommandRunner ClassifyCommand(const std::vector<std::string> &argv, const std::string &useFFmpegPath);

struct ExpandedCommand {
    std::string templateText; // the template as stored: column 0 of the command list
    std::string
        displayText; // the expanded line: column 1 of the command list and the line shown while it runs
    std::vector<std::string>
        argv; // what runs (an ffmpeg line in the current ffmpeg's dialect); empty when refused
    CommandRunner runner = CommandRunner::Shell;
    std::string refusal;            // why the line cannot run; empty when it can
    std::vector<std::string> notes; // options of an ffmpeg line changed for the current ffmpeg (for the log)
    // What the program reads on its standard input (curl's credentials, for
    // "-K -"): written to it when it starts, never to a file.
    std::string standardInput;
    // A curl line that downloads the job's input: where curl writes instead,
    // and the move onto the input when the line has ended (DownloadStage).
    std::shared_ptr<DownloadStage> download;

    bool Runnable() const { return refusal.empty() && !argv.empty(); }
    // The line's program (the shell's mCmd): argv[0], empty when refused.
    std::string Program() const { return argv.empty() ? std::string() : argv.front(); }
};

struct ExpansionEnvironment {
    std::string appPath;           // the application folder (<%AppPath%>)
    bool titleToolPresent = false; // the application folder's "cores" holds the title tool
    std::optional<std::string>
        otherFFmpeg;             // the ffmpeg the preferences chose, when it replaces the package's own
    std::string tempFolderPath;  // the preferences' work folder, as the user named it
    Clock clock = SystemClock(); // total seconds of the framework's date clock
};

// The value of a job's track option: its track number, followed by "/" and
// the count of tracks when the job has both ("3/12"); empty without a track
// number.
std::string TrackOptionValue(const CConvSetting &job);

// Whether the application folder's "cores" holds the title tool (letter case of
// the two names ignored).
bool TitleToolInstalled(const std::string &appPath);

// The output path of output type 1 names the output file itself when its last
// part holds a random-number placeholder (a device folder followed by
// "MOL<%RandomNumber3%>"): the folders above it are made as needed. Any other
// path names the folder the output goes into, which must exist.
bool OutputPathNamesFile(const std::string &outputPath);
// The job's output folder when the job writes into a chosen folder (output type
// 1) that is not an existing folder; none when the job can start.
std::optional<std::string> MissingOutputFolder(const CConvSetting &job);
// The log line that refuses such a job.
std::string MissingOutputFolderMessage(const std::string &folder);

// The values the expansion keeps (the window's expansion cache).
struct ExpansionCache {
    // Kept for the job.
    std::string TemporaryFile; // POSIX path of the job's temporary file (in its folder), no extension
    std::string InputFilePath; // POSIX path of the folder that holds the input
    std::string InputFile;     // POSIX path of the input
    std::string InputFileBase; // the input's path without its extension
    std::string InputFileExt;  // the input's extension with its dot
    std::string OutputFile;    // POSIX path of the output without extension
    std::vector<std::string> RandomNumber = std::vector<std::string>(9); // 1-8 used
    std::string InputTitle;                                              // the title put in for <%Title%>
    std::string TimeStamp;                                               // YYYY-MM-DD HH:MM:SS
    std::string TempFileName;                                            // name of the temporary file
    OrlanLapper::Item InputFolder;
    std::string OutputFileName; // name of the output without extension
    OrlanLapper::Item OutputFolderItem;
    OrlanLapper::Item TempFolderItem;
    std::string InputFileName; // the input's name without extension (or an <%OutputPath%> name)
    OrlanLapper::Item InputFolderItem;
    OrlanLapper::Item OutputRealFi; // the output file the job is to produce
    // Kept for the expander's life.
    std::string AppPath;
    OrlanLapper::Item TempFolder; // the work folder in use, as last settled

    // Empties the values kept for the job.
    void ClearJob();
};

class CommandExpander {
public:
    CommandExpander() = default;

    // The environment of the next expansions (set it before each job).
    ExpansionEnvironment env;
    // The values worked out so far.
    ExpansionCache cache;
    // The ffmpeg program of the last line that named the package's ffmpeg, as
    // it went into that line, every link resolved (the preferences'
    // UseFFmpegPath); empty until then.
    std::string UseFFmpegPath;

    // Expands the templates of job. inputItem is the job's input file (none when
    // its path does not resolve: then nothing is expanded and error is 110).
    // When the title tool is installed and the job's first template that names
    // the package's ffmpeg writes PSP output, the title-tool template is
    // appended to the job's Command list first (not a second time on a re-run).
    struct Result {
        std::vector<ExpandedCommand> commands;
        std::optional<JobError> error; // the job cannot run at all
    };
    Result SetCmdArg(CConvSetting &job, const OrlanLapper::Item &inputItem);

    // Expands one template (outer quotes, separators, all steps) with the job's
    // values, as SetCmdArg does for each of them.
    ExpandedCommand ExpandTemplate(const std::string &templateText, const CConvSetting &job);

    // The steps, in their order. Each works on one line and fills the cache on
    // the way; a step that fails empties the line and records why (Failure()).
    void SetParam_AppPath(CommandLine &line);
    void SetParam_InputFile(CommandLine &line);
    void SetParam_TempFile(CommandLine &line);
    void SetParam_RandomNumber(CommandLine &line);
    void SetParam_Title(CommandLine &line, const std::string &title);
    void SetParam_Album(CommandLine &line, const std::string &value);
    void SetParam_Author(CommandLine &line, const std::string &value);
    void SetParam_Artist(CommandLine &line, const std::string &value);
    void SetParam_Year(CommandLine &line, const std::string &value);
    void SetParam_TrackNumber(CommandLine &line, const std::string &value);
    void SetParam_Genre(CommandLine &line, const std::string &value);
    void SetParam_TimeStamp(CommandLine &line);
    void SetParam_OutputFile(CommandLine &line, const CConvSetting &job);

    // Why the last step failed; empty when none did. Cleared by ExpandTemplate.
    const std::string &Failure() const { return failure_; }

    // The work folder, judged anew (settings::SettleWorkFolder): the
    // preferences' folder, the user's own folder in it when it is shared, or
    // the default when it cannot be used. None when no folder can be used.
    OrlanLapper::Item SettleTempFolder();
    // What the preferences keep as the work folder after the last settling
    // (the folder named, or the default when the name gives no folder);
    // empty before.
    std::string SettledTempFolderPath() const;
    // Why the work folder named is not used, once for each new reason (for
    // the log); none when there is nothing new to say.
    std::optional<std::string> TakeWorkFolderNote();
    // The reason why the work folder named is not used was told elsewhere
    // (the start-up's note in the same log): it counts as told.
    void WorkFolderNoteTold(const std::string &why);

    // The job's download landed at another name than its input: the lines
    // expanded from now on read it there. The names the input gave (the
    // output's name, the title) stay as they were.
    void MoveInput(const fw::FolderItem &input);

    // Where the running job's lines make its output (none before a line names
    // the output), for the move into place when the job ends.
    std::shared_ptr<OutputStage> OutputStageOfJob() const { return outputStage_; }
    // The job's private folder goes, with anything left in it: the output
    // when it was not moved, the temporary files.
    void ReleaseOutputStage();
    // The job's private folder stays when it is released (tests look at the
    // temporary files); the next start removes it.
    void KeepJobFolder();

    // The title-tool template, with "\" as separator.
    static const std::string kTitleToolTemplate;

private:
    void fail(CommandLine &line, const std::string &why);
    // Fails the line with a refusal that is the whole line for the log.
    void refuse(CommandLine &line, const std::string &refusal);
    // Points a curl line that downloads the job's input at a private stage
    // (cmd.download); false when no stage can be made.
    bool stageDownload(ExpandedCommand &cmd, const CConvSetting &job, const std::string &templateText);
    // Runs a step body; a failure inside it empties the line and is recorded.
    template <typename F> void guard(CommandLine &line, F &&body);
    void tagOption(CommandLine &line, const char *option, const char *placeholder, const std::string &value);
    std::string dateFallbackName() const;
    // The job's private folder, made at the first call of the job; null (and
    // the line fails) when none can be made.
    std::shared_ptr<JobFolder> jobFolder(CommandLine &line);

    std::string failure_;
    std::string refusal_; // the refusal of the line, when a step gave it whole
    std::shared_ptr<PathReservation> outputReservation_;
    std::shared_ptr<JobFolder> jobFolder_;
    std::shared_ptr<OutputStage> outputStage_;
    std::string settingPath_; // SettledTempFolderPath
    std::string toldWhy_;     // the reason of the last settling
    std::string untoldWhy_;   // a new reason, until TakeWorkFolderNote
};

} // namespace engine
