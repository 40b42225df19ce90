/*
 * Turns a job's command templates into argument vectors ready to run, with the text shown for
 * each. SetCmdArg drops the previous job's state, checks the input and the output folder, then
 * passes each non-empty template to ExpandTemplate. There the line goes through the SetParam
 * steps, is split into words, given a runner and finally adapted for ffmpeg or curl. The steps
 * share the cache, so a value chosen for one line serves the job's later lines, and their order
 * matters because later steps use what earlier ones stored. A failing step empties the line, and
 * ExpandTemplate turns the recorded reason into a refusal.
 */
#include "engine/logic/CommandExpander.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "engine/logic/DownloadStage.h"
#include "engine/logic/JobFolder.h"
#include "engine/logic/OutputNaming.h"
#include "engine/logic/OutputStage.h"
#include "platform/ffmpeg/FFmpegDialect.h"
#include "platform/framework/Date.h"
#include "platform/framework/Text.h"
#include "platform/framework/TrustedPath.h"
#include "platform/framework/WellKnownFolders.h"
#include "settings/CConvSetting.h"
#include "settings/WorkFolder.h"

namespace engine {

namespace {

// Written with "/", so a template matches only after normalizeSeparators. It contains the AppPath
// placeholder, so it has to be looked for before that placeholder is replaced.
constexpr const char *kPackageFFmpeg = "<%AppPath%>/cores/ffmpeg";
constexpr const char *kYenSign = "\xC2\xA5"; // U+00A5 in UTF-8
constexpr std::size_t kShownBytesOfLongLine = 200;

// A path ending in "/" gives an empty name, which is why OutputPathNamesFile strips trailing
// slashes first.
std::string fileNameOf(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Template text with its folder separators ("\" and the yen sign) turned into "/".
std::string normalizeSeparators(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            out += '/';
        } else if (text.compare(i, 2, kYenSign) == 0) {
            // The yen sign is two bytes long; the extra step skips the second one, which would
            // otherwise be copied as a stray byte. At the last byte of the text the comparison
            // sees one byte against two and simply fails.
            out += '/';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Pads to two digits, so 7 gives "07", which keeps the temporary file's name at a fixed width.
std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The beginning of an overlong line, for the command list.
std::string shownBeginning(const std::string &text) {
    return TruncateUtf8(text, kShownBytesOfLongLine) + "...";
}

std::string tooLongRefusal() {
    return "refused: the command line is longer than " + std::to_string(kMaxCommandLineBytes) + " bytes";
}

// The runners whose line is shown as plain text instead of with shell escapes. VeziZevov is not
// among them, so its line is shown in the shell form.
bool isToolRunner(CommandRunner r) {
    return r == CommandRunner::QuickTimeTool || r == CommandRunner::AtomTool || r == CommandRunner::EsdsTool;
}

} // namespace

// The first and last bytes are dropped without a look at what they are, so a template has to carry
// its outer quotes. Text shorter than two bytes gives an empty line, which ExpandTemplate later
// refuses.
std::string TemplateLineText(const std::string &templateText) {
    return normalizeSeparators(templateText.size() >= 2 ? templateText.substr(1, templateText.size() - 2)
                                                        : std::string());
}

// Only the last part counts: "/card/MOL<%RandomNumber3%>/" names a file, while a placeholder in a
// folder further up does not make the path a file name.
bool OutputPathNamesFile(const std::string &outputPath) {
    std::string path = outputPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return fw::ContainsText(fileNameOf(path), "<%RandomNumber");
}

// Works on the path as stored, before any expansion, so SetCmdArg can turn the job away before a
// folder or a reservation is made for it.
std::optional<std::string> MissingOutputFolder(const CConvSetting &job) {
    if (job.OutputType != 1 || OutputPathNamesFile(job.OutputFile))
        return std::nullopt;
    const auto folder = fw::FolderItem::FromPath(job.OutputFile);
    if (folder && folder->Exists() && folder->Directory())
        return std::nullopt;
    return job.OutputFile;
}

std::string MissingOutputFolderMessage(const std::string &folder) {
    return "出力先フォルダ\"" + folder + "\"がありません...";
}

// The doubled quotes at both ends are the outer pair, which TemplateLineText removes, and the
// quotes of the first and last word, which stay. The ".MP4" after the placeholder is what
// SetParam_OutputFile reads as the extension if this line is the first to name the output.
const std::string CommandExpander::kTitleToolTemplate =
    "\"\"<%AppPath%>\\cores\\tagwright\" -f \"<%OutputFile%>.MP4\"\"";

// The switch has no default, so a compiler can warn when a new runner lacks a name; the return
// after it covers values outside the enumeration.
const char *RunnerName(CommandRunner runner) {
    switch (runner) {
    case CommandRunner::FFmpeg:
        return "ffmpeg";
    case CommandRunner::QuickTimeTool:
        return "VI3ZARUzirezu";
    case CommandRunner::AtomTool:
        return "RADEVuzavur";
    case CommandRunner::EsdsTool:
        return "ZADADevedez";
    case CommandRunner::VeziZevov:
        return "VeziZevov";
    case CommandRunner::Shell:
        return "shell";
    }
    return "shell";
}

CommandRunner ClassifyCommand(const std::vector<std::string> &argv, const std::string &useFFmpegPath) {
    if (argv.empty())
        return CommandRunner::Shell;
    const std::string &program = argv.front();
    // The exact comparison recognises a chosen ffmpeg whose resolved file name does not hold
    // "ffmpeg". It is skipped while no path is known, since an empty program name would otherwise
    // equal the empty path.
    if ((!useFFmpegPath.empty() && program == useFFmpegPath) ||
        fw::ContainsText(fileNameOf(program), "ffmpeg"))
        return CommandRunner::FFmpeg;
    if (fw::EndsWithText(program, "cores/VI3ZARUzirezu"))
        return CommandRunner::QuickTimeTool;
    if (fw::EndsWithText(program, "cores/RADEVuzavur"))
        return CommandRunner::AtomTool;
    if (fw::EndsWithText(program, "cores/ZADADevedez"))
        return CommandRunner::EsdsTool;
    if (fw::EndsWithText(program, "cores/VeziZevov"))
        return CommandRunner::VeziZevov;
    return CommandRunner::Shell;
}

bool TitleToolInstalled(const std::string &appPath) {
    const auto app = fw::FolderItem::FromPath(appPath);
    if (!app)
        return false;
    const fw::FolderItem tool = app->ChildIgnoringCase("cores").ChildIgnoringCase("tagwright");
    // A folder with the tool's name does not count as the tool.
    return tool.Exists() && !tool.Directory();
}

// AppPath and TempFolder are left alone because they outlive the job. The steps take an empty
// string as "not worked out yet", so a value missed here would carry over into the next job.
void ExpansionCache::ClearJob() {
    TemporaryFile.clear();
    InputFilePath.clear();
    InputFile.clear();
    InputFileBase.clear();
    InputFileExt.clear();
    OutputFile.clear();
    // Nine entries, since SetParam_RandomNumber indexes 1 to 8 directly.
    RandomNumber.assign(9, std::string());
    InputTitle.clear();
    TimeStamp.clear();
    TempFileName.clear();
    InputFolder.reset();
    OutputFileName.clear();
    OutputFolderItem.reset();
    TempFolderItem.reset();
    InputFileName.clear();
    InputFolderItem.reset();
    OutputRealFi.reset();
}

// The old job's values, reservation, stage and folder are let go before the checks, so a job that
// is turned away leaves none of them behind in the expander. The job is not const because its
// Command list may grow by the title-tool line.
CommandExpander::Result CommandExpander::SetCmdArg(CConvSetting &job, const OrlanLapper::Item &inputItem) {
    Result result;
    cache.ClearJob();
    outputReservation_.reset();
    outputStage_.reset();
    jobFolder_.reset();
    cache.InputFolderItem = inputItem;
    if (!inputItem || !inputItem->Exists()) {
        result.error = JobError{ErrInputMissing, kErrStrInputMissing};
        return result;
    }
    if (MissingOutputFolder(job)) {
        result.error = JobError{ErrOutputFolderMissing, kErrStrOutputFolderMissing};
        return result;
    }

    // The title tool repairs the title of PSP output; it runs after all of the job's lines.
    if (env.titleToolPresent) {
        // Separators are normalized for the search because stored templates may use "\" where
        // kPackageFFmpeg has "/".
        const auto firstFFmpeg =
            std::find_if(job.Command.begin(), job.Command.end(), [](const std::string &t) {
                return !t.empty() && fw::ContainsText(normalizeSeparators(t), kPackageFFmpeg);
            });
        // Only the first ffmpeg template decides. When psp is true a template was found, so the
        // list is not empty and back() has an element to return.
        const bool psp = firstFFmpeg != job.Command.end() && fw::ContainsText(*firstFFmpeg, "-f PSP");
        if (psp && job.Command.back() != kTitleToolTemplate)
            job.Command.push_back(kTitleToolTemplate);
    }

    // A refused line is still added and the following templates are still expanded. Empty
    // templates are skipped, so positions in commands can differ from those in job.Command.
    for (const std::string &t : job.Command)
        if (!t.empty())
            result.commands.push_back(ExpandTemplate(t, job));
    return result;
}

// Returns a command in every case: either argv is filled or refusal says why not. The failure
// texts are cleared first, because a reason left from the previous line would refuse this one.
ExpandedCommand CommandExpander::ExpandTemplate(const std::string &templateText, const CConvSetting &job) {
    failure_.clear();
    refusal_.clear();
    ExpandedCommand cmd;
    if (templateText.size() > kMaxCommandLineBytes) {
        // Not worked on at all: only its beginning is shown.
        cmd.templateText = MaskCredentials(shownBeginning(templateText));
        cmd.refusal = tooLongRefusal();
        return cmd;
    }
    cmd.templateText = MaskCredentials(templateText);
    CommandLine line(TemplateLineText(templateText));
    // The InputFile step has to come before Title and OutputFile, which fall back on the title,
    // name and folder it stores. Once a step has failed, the later ones find no placeholder in the
    // emptied line, and the first reason is kept.
    SetParam_AppPath(line);
    SetParam_InputFile(line);
    SetParam_TempFile(line);
    SetParam_RandomNumber(line);
    SetParam_Title(line, job.InputTitle);
    SetParam_Album(line, job.mAlbum);
    SetParam_Author(line, job.mArtist);
    SetParam_Artist(line, job.mArtist);
    SetParam_Year(line, job.mYear);
    SetParam_TrackNumber(line, TrackOptionValue(job));
    SetParam_Genre(line, job.mGenre);
    SetParam_TimeStamp(line);
    SetParam_OutputFile(line, job);

    if (!failure_.empty()) {
        // A step that called refuse() supplied the complete message; a plain failure gets the
        // "refused: " prefix here.
        cmd.refusal = refusal_.empty() ? "refused: " + failure_ : refusal_;
        return cmd;
    }
    const std::string text = line.Text();
    // Measured again because the values can make a short template long.
    if (text.size() > kMaxCommandLineBytes) {
        cmd.refusal = tooLongRefusal();
        cmd.displayText = MaskCredentials(shownBeginning(text));
        return cmd;
    }
    if (text.find('\0') != std::string::npos) {
        // A NUL byte would end the argument it is in: what ran would differ from what is shown.
        cmd.refusal = "refused: the command line holds a NUL byte";
        return cmd;
    }
    const CommandWords words = line.Words();
    if (!words.ok()) {
        cmd.refusal = words.error;
        cmd.displayText = MaskCredentials(line.ShellText());
        return cmd;
    }
    if (words.words.empty()) {
        cmd.refusal = "refused: empty command line";
        return cmd;
    }
    // Needs the split words, and also UseFFmpegPath, which the AppPath step may have set for this
    // very line.
    cmd.runner = ClassifyCommand(words.words, UseFFmpegPath);
    // Set before the ffmpeg translation and the curl preparation, so the shown line keeps the
    // template's own options even where argv is changed below.
    cmd.displayText = MaskCredentials(isToolRunner(cmd.runner) ? line.Text() : line.ShellText());
    cmd.argv = words.words;
    if (cmd.runner == CommandRunner::FFmpeg) {
        auto t = ffmpegdialect::TranslateArguments(cmd.argv);
        cmd.argv = std::move(t.argv);
        cmd.notes = std::move(t.notes);
    } else if (cmd.runner == CommandRunner::Shell && IsCurl(cmd.argv.front())) {
        // The preparation comes before stageDownload, which inspects the prepared arguments and
        // redirects their output.
        CurlPreparation prep = PrepareCurlArguments(cmd.argv, job.mCredentials);
        if (!prep.error.empty()) {
            cmd.refusal = prep.error;
            cmd.argv.clear();
            return cmd;
        }
        cmd.argv = std::move(prep.argv);
        cmd.standardInput = std::move(prep.standardInput);
        if (!stageDownload(cmd, job, templateText)) {
            cmd.refusal = "refused: no private folder for the download in the work folder";
            // The arguments still name the input directly at this point, so they are dropped along
            // with the prepared standard input; Program() is then empty as well.
            cmd.argv.clear();
            cmd.standardInput.clear();
            return cmd;
        }
    }
    return cmd;
}

// True also means that there was nothing to stage: no input is known, or this curl line writes
// elsewhere. False is kept for a download of the input that could not be given a stage, and the
// caller then refuses the line.
bool CommandExpander::stageDownload(ExpandedCommand &cmd, const CConvSetting &job,
                                    const std::string &templateText) {
    if (cache.InputFile.empty())
        return true;
    if (!CurlWritesTo(cmd.argv, cache.InputFile))
        return true;
    // The work folder is settled again here, which may also queue a note for TakeWorkFolderNote.
    const auto work = SettleTempFolder();
    const auto target = fw::FolderItem::FromPath(cache.InputFile);
    if (!work || !target)
        return false;
    // The file the dialog wrote, as it recorded it. For a job from a job file:
    // whatever regular file the input is now; it is the dialog's placeholder,
    // which the download replaces, only while it holds exactly the line (the
    // dialog writes the line it queues).
    std::optional<fw::FileIdentity> identity = fw::RegularFileAt(cache.InputFile);
    std::string text = templateText;
    if (job.mPlaceholder) {
        identity = job.mPlaceholder->identity;
        text = job.mPlaceholder->text;
    }
    cmd.download = DownloadStage::Create(*work, *target, identity, text);
    if (!cmd.download)
        return false;
    // Done last, because the new target is the path of the stage just created.
    RedirectCurlOutput(cmd.argv, cache.InputFile, cmd.download->Path());
    return true;
}

// The four path values change together. cache.InputFile stays filled, so SetParam_InputFile does
// not run its first-time block again and the stored name and title survive. An input
// "/in/page.html" that lands as "/in/clip.mp4" gives the extension ".mp4" and the base "/in/clip".
void CommandExpander::MoveInput(const fw::FolderItem &input) {
    cache.InputFolderItem = input;
    cache.InputFile = input.POSIXPath();
    cache.InputFolder = input.Parent();
    cache.InputFilePath = cache.InputFolder ? cache.InputFolder->POSIXPath() : std::string();
    cache.InputFileExt = OrlanLapper::ExtractFileExt(input.Name());
    cache.InputFileBase = cache.InputFilePath + "/" + OrlanLapper::ExtractFileBase(input.Name());
}

// The first reason wins, as later failures may only follow from it. Emptying the line stops the
// remaining steps from replacing anything in it.
void CommandExpander::fail(CommandLine &line, const std::string &why) {
    if (failure_.empty())
        failure_ = why;
    line = CommandLine();
}

void CommandExpander::refuse(CommandLine &line, const std::string &refusal) {
    // Has to be tested before fail(), which fills failure_; afterwards the condition would be
    // false and the whole message lost.
    if (failure_.empty())
        refusal_ = refusal;
    fail(line, refusal);
}

// Turns a standard exception into a failure of the line, so one bad value does not end the
// expansion of the job. A return inside the body leaves only the lambda, which ends that step
// alone.
template <typename F> void CommandExpander::guard(CommandLine &line, F &&body) {
    try {
        body();
    } catch (const std::exception &e) {
        fail(line, e.what());
    }
}

void CommandExpander::SetParam_AppPath(CommandLine &line) {
    guard(line, [&] {
        // Filled once, so a later change of env.appPath has no effect after a non-empty path was
        // stored. Trailing slashes go to avoid "//" when "/cores" is appended, but a lone "/"
        // stays.
        if (cache.AppPath.empty()) {
            cache.AppPath = env.appPath;
            while (cache.AppPath.size() > 1 && cache.AppPath.back() == '/')
                cache.AppPath.pop_back();
        }
        if (!line.Contains("<%AppPath%>"))
            return;
        if (cache.AppPath.empty()) {
            fail(line, "no application folder");
            return;
        }
        // Comes before the general replacement below, which would destroy the text searched for.
        // An empty otherFFmpeg counts as none chosen.
        if (line.Contains(kPackageFFmpeg)) {
            const std::string program = env.otherFFmpeg && !env.otherFFmpeg->empty()
                                            ? *env.otherFFmpeg
                                            : cache.AppPath + "/cores/ffmpeg";
            // Judged at every expansion: the line names the path it resolves
            // to, on which nothing can change but by the user or root.
            const fw::PathTrust trust = fw::JudgePath(program, fw::TrustedKind::File);
            if (!trust.Trusted()) {
                refuse(line, "ffmpeg「" + program + "」は実行しません：" + trust.why);
                return;
            }
            // The resolved path is stored as well as inserted, so that ClassifyCommand recognises
            // the program by comparison.
            UseFFmpegPath = trust.resolved;
            line.ReplaceFirst(kPackageFFmpeg, UseFFmpegPath);
        }
        line.ReplaceAll("<%AppPath%>", cache.AppPath);
    });
}

void CommandExpander::SetParam_InputFile(CommandLine &line) {
    guard(line, [&] {
        // Runs for the job's first line even when that line does not name the input, because the
        // Title and OutputFile steps rely on these values.
        if (cache.InputFile.empty()) {
            const auto &item = cache.InputFolderItem;
            if (!item) {
                fail(line, "no input file");
                return;
            }
            cache.InputFile = item->POSIXPath();
            cache.InputFolder = item->Parent();
            cache.InputFilePath = cache.InputFolder ? cache.InputFolder->POSIXPath() : std::string();
            // The extension is taken from the file's own name: a dot in a folder name is no extension.
            const std::string name = item->Name();
            cache.InputFileExt = OrlanLapper::ExtractFileExt(name);
            cache.InputFileBase = cache.InputFilePath + "/" + OrlanLapper::ExtractFileBase(name);
            std::string shown = item->DisplayName();
            if (!cache.InputFileExt.empty()) {
                // With "clip.mp4" and ".mp4" the match is at 4 and "clip" remains. A display name
                // that does not show the extension is used as it is.
                const std::size_t at = fw::FindText(shown, cache.InputFileExt);
                if (at != std::string::npos)
                    shown.erase(at, cache.InputFileExt.size());
            }
            // Both start out equal and may part later: an OutputPath name replaces the first, the
            // job's own title the second.
            cache.InputFileName = shown;
            cache.InputTitle = shown;
        }
        line.ReplaceAll("<%InputFile%>", cache.InputFile);
    });
}

// A reason is queued only when it differs from that of the previous settling, and a settling
// without a reason resets the comparison. The series A, A, none, A therefore queues A twice. A
// queued reason stays until it is taken, even if the folder becomes usable meanwhile.
OrlanLapper::Item CommandExpander::SettleTempFolder() {
    const settings::WorkFolder work = settings::SettleWorkFolder(env.tempFolderPath);
    settingPath_ = work.setting;
    if (!work.why.empty() && work.why != toldWhy_)
        untoldWhy_ = work.why;
    toldWhy_ = work.why;
    cache.TempFolder = work.path.empty() ? std::nullopt : fw::FolderItem::FromPath(work.path);
    return cache.TempFolder;
}

std::string CommandExpander::SettledTempFolderPath() const {
    return settingPath_;
}

std::optional<std::string> CommandExpander::TakeWorkFolderNote() {
    if (untoldWhy_.empty())
        return std::nullopt;
    // Reading empties the queue, so the same note is not handed out twice.
    return std::exchange(untoldWhy_, std::string());
}

void CommandExpander::WorkFolderNoteTold(const std::string &why) {
    toldWhy_ = why;
    // A different reason that is still waiting is kept.
    if (untoldWhy_ == why)
        untoldWhy_.clear();
}

// The temporary file and the output share this folder. On failure the line is already emptied and
// nothing is stored, so callers just return and the next line that needs a folder tries again.
std::shared_ptr<JobFolder> CommandExpander::jobFolder(CommandLine &line) {
    if (jobFolder_)
        return jobFolder_;
    const auto work = SettleTempFolder();
    if (!work) {
        fail(line, "no work folder");
        return nullptr;
    }
    jobFolder_ = JobFolder::Create(*work);
    if (!jobFolder_)
        fail(line, "no private folder for the job in the work folder");
    return jobFolder_;
}

void CommandExpander::SetParam_TempFile(CommandLine &line) {
    guard(line, [&] {
        if (!line.Contains("<%TemporaryFile%>"))
            return;
        if (cache.TemporaryFile.empty()) {
            const auto folder = jobFolder(line);
            if (!folder)
                return;
            const fw::Date now = fw::Date::FromTotalSeconds(env.clock());
            // Day, hour, minute and second: the 5th at 14:03:09 gives "05140309". The name is
            // chosen once per job, so a line expanded seconds later still finds the file an
            // earlier one wrote.
            std::string name = twoDigits(now.Day()) + twoDigits(now.Hour()) + twoDigits(now.Minute()) +
                               twoDigits(now.Second());
            // The folder is the job's own; only the output's name (when it
            // was chosen first) is taken there.
            if (name == cache.OutputFileName)
                name += "_2";
            cache.TempFileName = name;
            cache.TempFolderItem = folder->Folder().Child(name);
            cache.TemporaryFile = cache.TempFolderItem->POSIXPath();
        }
        line.ReplaceAll("<%TemporaryFile%>", cache.TemporaryFile);
    });
}

// The numbers are the last digits of the clock's whole seconds, not random: 3800123456 gives "456"
// for RandomNumber3 and "00123456" for RandomNumber8. All eight are filled at the first use, so
// they come from the same reading and later lines repeat them. SetParam_OutputFile also calls this
// for the chosen output path, which thus gets the same numbers as the lines.
void CommandExpander::SetParam_RandomNumber(CommandLine &line) {
    guard(line, [&] {
        if (!line.Contains("<%RandomNumber"))
            return;
        const std::string seconds = std::to_string(static_cast<long long>(std::floor(env.clock())));
        for (int i = 1; i <= 8; ++i) {
            std::string &n = cache.RandomNumber[static_cast<std::size_t>(i)];
            if (n.empty())
                n = seconds.size() > static_cast<std::size_t>(i) ? seconds.substr(seconds.size() - i)
                                                                 : seconds;
            line.ReplaceAll("<%RandomNumber" + std::to_string(i) + "%>", n);
        }
    });
}

// The job's title takes precedence over the one derived from the input's display name, which
// serves when the job has none.
void CommandExpander::SetParam_Title(CommandLine &line, const std::string &title) {
    guard(line, [&] {
        if (!line.Contains("<%Title%>"))
            return;
        if (!title.empty())
            cache.InputTitle = title;
        line.ReplaceAll("<%Title%>", cache.InputTitle);
    });
}

// With "Live" the text -album "<%Album%>" becomes -album "Live"; with an empty value the option
// goes together with its leading blank, so no empty tag is passed. A line without this exact form
// is left unchanged.
void CommandExpander::tagOption(CommandLine &line, const char *option, const char *placeholder,
                                const std::string &value) {
    guard(line, [&] {
        // The option exactly as templates write it: a blank, the option, a blank, the quoted placeholder.
        const std::string form = std::string(" ") + option + " \"" + placeholder + "\"";
        if (!line.Contains(form))
            return;
        if (value.empty())
            line.RemoveAll(form);
        else
            line.ReplaceAll(placeholder, value);
    });
}

void CommandExpander::SetParam_Album(CommandLine &line, const std::string &value) {
    tagOption(line, "-album", "<%Album%>", value);
}
void CommandExpander::SetParam_Author(CommandLine &line, const std::string &value) {
    tagOption(line, "-author", "<%Author%>", value);
}
void CommandExpander::SetParam_Year(CommandLine &line, const std::string &value) {
    tagOption(line, "-year", "<%Year%>", value);
}
void CommandExpander::SetParam_TrackNumber(CommandLine &line, const std::string &value) {
    tagOption(line, "-track", "<%Track%>", value);
}
void CommandExpander::SetParam_Genre(CommandLine &line, const std::string &value) {
    tagOption(line, "-genre", "<%Genre%>", value);
}

// "3" and "12" give "3/12". A number that already holds a slash is returned as it is, so "3/12"
// does not become "3/12/12". A count without a number gives an empty value, and tagOption then
// removes the option.
std::string TrackOptionValue(const CConvSetting &job) {
    if (job.mTrackNumber.empty() || job.mTrackCount.empty() ||
        job.mTrackNumber.find('/') != std::string::npos)
        return job.mTrackNumber;
    return job.mTrackNumber + "/" + job.mTrackCount;
}

// Unlike the other tags, this one also changes the option's name: -artist "<%Artist%>" with the
// value Ann becomes -author "Ann". The flags tell the job's value from the template text around
// it, so the option is replaced in one pass with the value kept apart.
void CommandExpander::SetParam_Artist(CommandLine &line, const std::string &value) {
    guard(line, [&] {
        const std::string form = " -artist \"<%Artist%>\"";
        if (!line.Contains(form))
            return;
        if (value.empty())
            line.RemoveAll(form);
        else
            line.ReplaceAllWith(form, {{" -author \"", false}, {value, true}, {"\"", false}});
    });
}

void CommandExpander::SetParam_TimeStamp(CommandLine &line) {
    guard(line, [&] {
        // Taken at the first line that gets this far, whether or not it has the placeholder, so
        // the stamp marks the start of the job's expansion and not the line that prints it.
        if (cache.TimeStamp.empty()) {
            const fw::Date now = fw::Date::FromTotalSeconds(env.clock());
            char buf[32];
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", now.Year(), now.Month(),
                          now.Day(), now.Hour(), now.Minute(), now.Second());
            cache.TimeStamp = buf;
        }
        line.ReplaceAll("<%TimeStamp%>", cache.TimeStamp);
    });
}

// Used when sanitizing leaves nothing of the wanted name. The short date and time may themselves
// hold separators, so the caller sanitizes this text too.
std::string CommandExpander::dateFallbackName() const {
    const fw::Date now = fw::Date::FromTotalSeconds(env.clock());
    return now.ShortDate() + now.ShortTime();
}

// Picks folder and base name, then a free name in the real folder, and reserves it. The line
// itself is given the path in the job's private folder. cache.OutputFile is set last and marks the
// choice as made, so a failure on the way leaves the next line to try again.
void CommandExpander::SetParam_OutputFile(CommandLine &line, const CConvSetting &job) {
    guard(line, [&] {
        // Has to come before the test below, since it may put the OutputFile placeholder into the
        // line. "<%OutputPath%>song.mp3" becomes "<%OutputFile%>.mp3" with the name "song". Once
        // the job's output is chosen, a later name of this kind no longer changes it.
        if (line.Contains("<%OutputPath%>")) {
            // "<%OutputPath%>name.ext": the name becomes the output's name.
            if (auto name = line.CutAfterAndReplace("<%OutputPath%>", '.', "<%OutputFile%>"))
                cache.InputFileName = *name;
        }
        if (!line.Contains("<%OutputFile%>"))
            return;
        if (cache.OutputFile.empty()) {
            // The extension is whatever stands between the placeholder and the next double quote
            // in the job's first line that names the output; the search for a free name uses it.
            const std::string ext = line.TextAfter("<%OutputFile%>", '"').value_or(std::string());
            OrlanLapper::Item folder = cache.InputFolder;
            std::string base = cache.InputFileName;
            if (job.OutputType == 1) {
                CommandLine chosen(job.OutputFile);
                SetParam_RandomNumber(chosen);
                if (!OutputPathNamesFile(job.OutputFile)) {
                    // A folder: it must be there; a missing one never becomes a file name.
                    const auto item = OrlanLapper::QrnPathToFolderItem(chosen.Text(), false);
                    if (!item || !item->Directory()) {
                        fail(line, "the output folder \"" + job.OutputFile + "\" does not exist");
                        return;
                    }
                    folder = item;
                } else {
                    const auto item = OrlanLapper::QrnPathToFolderItem(chosen.Text(), true);
                    if (!item) {
                        fail(line, "the output folder \"" + job.OutputFile + "\" cannot be made");
                        return;
                    }
                    // A path that turns out to be an existing folder receives the output under the
                    // input's name. Otherwise "/card/MOL<%RandomNumber3%>" with the number 456
                    // gives the folder "/card" and the base name "MOL456".
                    if (item->Exists() && item->Directory()) {
                        folder = item;
                    } else {
                        base = item->Name();
                        folder = item->Parent();
                    }
                }
            }
            if (!folder) {
                fail(line, "no output folder");
                return;
            }
            // The names allowed depend on the file system of the target folder, so the folder has
            // to be settled before the base name is sanitized.
            const bool fat = IsFatFileSystem(folder->POSIXPath());
            std::string cleanBase = SanitizeFileName(base, fat);
            if (cleanBase.empty())
                cleanBase = SanitizeFileName(dateFallbackName(), fat);
            // The lines make the output in the job's private folder; it is moved into place when the
            // job ends.
            const auto jobFolderOfOutput = jobFolder(line);
            if (!jobFolderOfOutput)
                return;
            std::string chosenName;
            int k = 0;
            // k counts the candidates, and a continue moves it on too. An empty candidate means
            // that no name fits, which ends the search.
            for (;; ++k) {
                chosenName = CandidateName(cleanBase, k, ext);
                if (chosenName.empty()) {
                    fail(line, "the output name is too long");
                    return;
                }
                // The temporary file's name (when it was chosen first) is taken in the job's folder.
                if (chosenName == cache.TempFileName)
                    continue;
                // The check is made in the real target folder and with the extension, because that
                // is where the finished file will go.
                const std::string path = folder->Child(chosenName + ext).POSIXPath();
                // The name counts as chosen only once it is reserved. A null reservation moves on
                // to the next candidate just as a taken path does.
                if (!PathTaken(path) && (outputReservation_ = ReservePath(path)))
                    break;
            }
            outputStage_ = std::make_shared<OutputStage>(jobFolderOfOutput, *folder, cleanBase, k, chosenName,
                                                         ext, outputReservation_);
            cache.OutputFileName = chosenName;
            // Only this item carries the extension; the two values below leave it out, because
            // templates write it after the placeholder.
            cache.OutputRealFi = folder->Child(chosenName + ext);
            cache.OutputFolderItem = folder->Child(chosenName);
            cache.OutputFile = cache.OutputFolderItem->POSIXPath();
        }
        // While the stage exists, lines write to its private path. After ReleaseOutputStage the
        // same placeholder gives the final path from the cache.
        line.ReplaceAll("<%OutputFile%>", outputStage_ ? outputStage_->PathWithoutExt() : cache.OutputFile);
    });
}

// The stage was built with the job's folder, so both references are dropped here. The cached names
// and the reservation stay until the next SetCmdArg.
void CommandExpander::ReleaseOutputStage() {
    outputStage_.reset();
    jobFolder_.reset();
}

// Has an effect only after a line has made the folder and before ReleaseOutputStage lets go of it.
void CommandExpander::KeepJobFolder() {
    if (jobFolder_)
        jobFolder_->Keep();
}

} // namespace engine
