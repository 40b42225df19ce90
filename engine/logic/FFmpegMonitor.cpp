/*
 * Turns the raw output of an ffmpeg step into updates for the status line, bar, log and job
 * errors. Read cuts each chunk into lines and carries the unfinished rest in pending_ to the next
 * call; Finish handles what is left at the end. Both pass their lines through readLines first and
 * notePrompt second, so an overwrite question replaces any other error found in the same call.
 * Reset must run between steps, because the prompt and duration flags otherwise carry over.
 */
#include "engine/logic/FFmpegMonitor.h"

#include <cmath>

#include "engine/logic/CommandLine.h"
#include "foundation/MVidmori.h"
#include "platform/ffmpeg/FFmpegDialect.h"
#include "platform/framework/Text.h"
#include "settings/CConvSetting.h"

namespace engine {

namespace {

bool isBlankLine(const std::string &line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Lines in which ffmpeg repeats names it was given (file names, metadata, stream
// descriptions): indented, or the "Input #n"/"Output #n" headers. An error
// phrase in them is part of a name, not a failure.
bool isEchoLine(const std::string &line) {
    // front() needs a line that is not empty; readLines skips blank lines before asking.
    return line.front() == ' ' || line.front() == '\t' || line.rfind("Input #", 0) == 0 ||
           line.rfind("Output #", 0) == 0;
}

} // namespace

// For example, "fps=5.0 q=28.0 size=  256kB time=00:00:01.00 bitrate=2097.2kbits/s speed=2x"
// becomes "fps=5.0 q=28.0 size=256kB time=00:00:01.00 bitrate=2097.2kbits/s". The blanks go first,
// so padding inside values disappears before the separators are put back.
std::string FFmpegOutputMonitor::StatusText(std::string_view report) {
    std::string s;
    for (char c : report)
        if (c != ' ')
            s += c;
    s = fw::ReplaceAll(s, "q=", " q=");
    s = fw::ReplaceAll(s, "size=", " size=");
    s = fw::ReplaceAll(s, "time=", " time=");
    s = fw::ReplaceAll(s, "bitrate=", " bitrate=");
    const std::size_t end = fw::FindText(s, "bits/s");
    if (end == std::string::npos)
        return {};
    // 6 is the length of "bits/s", which stays in the result.
    return s.substr(0, end + 6);
}

void FFmpegOutputMonitor::Reset() {
    pending_.clear();
    promptSeen_ = false;
    durationRead_ = false;
}

FFmpegOutputMonitor::Update FFmpegOutputMonitor::Read(std::string_view chunk, std::int32_t barValue,
                                                      CConvSetting &job) {
    std::string text = pending_;
    text += chunk;
    pending_.clear();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair yields an extra empty line, which readLines skips as blank.
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    pending_ = text.substr(start);
    Update u = readLines(lines, barValue, job);
    if (!promptSeen_ && ffmpegdialect::IsOverwritePrompt(pending_)) {
        // ffmpeg waits for an answer that does not end its line; the shell answers "N".
        u.logLines.push_back(pending_);
        notePrompt(u, {pending_}, job);
        // Cleared so the question is not read and logged again when the rest of its line arrives.
        pending_.clear();
    }
    notePrompt(u, lines, job);
    return u;
}

FFmpegOutputMonitor::Update FFmpegOutputMonitor::Finish(std::int32_t barValue, CConvSetting &job) {
    std::vector<std::string> lines;
    if (!pending_.empty())
        lines.push_back(pending_);
    pending_.clear();
    Update u = readLines(lines, barValue, job);
    notePrompt(u, lines, job);
    return u;
}

// The question may also arrive inside a finished line: when the answer came
// before this read, ffmpeg has completed it ("… [y/N] Not overwriting - exiting").
void FFmpegOutputMonitor::notePrompt(Update &u, const std::vector<std::string> &lines, CConvSetting &job) {
    // The question is reported once per step; Reset allows it again.
    if (promptSeen_)
        return;
    for (const std::string &line : lines) {
        if (!ffmpegdialect::IsOverwritePrompt(line))
            continue;
        promptSeen_ = true;
        u.overwritePrompt = true;
        job.ErrNum = ErrFFmpegExit;
        job.ErrStr = kErrStrOutputExists;
        u.error = JobError{ErrFFmpegExit, kErrStrOutputExists};
        return;
    }
}

FFmpegOutputMonitor::Update FFmpegOutputMonitor::readLines(const std::vector<std::string> &lines,
                                                           std::int32_t barValue, CConvSetting &job) {
    Update u;
    bool anyProgress = false;
    bool anyOther = false;
    std::optional<std::string> report;   // the last complete progress report
    std::optional<std::string> duration; // the first duration line
    std::optional<ffmpegdialect::ErrorPhrase> phrase;
    for (const std::string &line : lines) {
        if (isBlankLine(line))
            continue;
        if (ffmpegdialect::IsProgressLine(line)) {
            anyProgress = true;
            if (fw::ContainsText(line, "bits/s"))
                report = line;
            continue;
        }
        anyOther = true;
        u.logLines.push_back(line);
        if (!isEchoLine(line)) {
            const auto match = ffmpegdialect::MatchErrorPhrase(line);
            // The lowest number wins whatever the order of the lines: matches 104 and then 102
            // leave 102. For equal numbers the first line is kept.
            if (match && (!phrase || match->number < phrase->number))
                phrase = match;
        }
        if (!duration && !durationRead_ && fw::ContainsText(line, "Duration: "))
            duration = line;
    }

    if (anyProgress) {
        // Progress without a bit rate in bits/s sets an empty status, which clears the old text,
        // and leaves the bar alone.
        u.status = report ? StatusText(*report) : std::string();
        if (report) {
            const auto seconds = ffmpegdialect::ProgressSeconds(*report);
            const double whole = seconds ? std::floor(*seconds) : 0.0;
            // The bar only moves forward: at 12, a time of 12.34 changes nothing and 13.0 moves it
            // to 13. The upper bound keeps the cast within int32 range.
            if (whole > barValue && whole < 2147483647.0) {
                u.barValue = static_cast<std::int32_t>(whole);
                u.estimate = true;
            }
        }
    }

    if (phrase) {
        job.ErrNum = phrase->number;
        job.ErrStr = phrase->text;
        u.error = JobError{phrase->number, phrase->text};
    } else if (anyOther) {
        // 10 is the length of "Duration: ", and the text runs to the next ", ". From "Duration:
        // 00:01:30.50, start: 0.0" it takes "00:01:30.50"; read as 90.5 seconds, that makes the
        // bar's maximum 90.
        if (duration && job.myDuration == 0) {
            const std::size_t at = fw::FindText(*duration, "Duration: ") + 10;
            const std::size_t end = duration->find(", ", at);
            job.myDurStr = duration->substr(at, end == std::string::npos ? std::string::npos : end - at);
            job.myDuration = MVidmori::TimeStampToSecond(job.myDurStr);
            u.barMaximum = static_cast<std::int32_t>(std::min(job.myDuration, 2147483647.0));
            durationRead_ = true;
        }
        // Falls back on mDuration when no printed duration has been taken. myDuration is then no
        // longer 0, so a duration line in a later poll is not used.
        if (job.myDuration == 0 && job.mDuration > 0) {
            job.myDurStr = MVidmori::SecondToTimeStamp(job.mDuration, false);
            job.myDuration = job.mDuration;
            u.barMaximum = job.mDuration;
        }
    }
    return u;
}

} // namespace engine
