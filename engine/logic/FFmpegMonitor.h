#pragma once
// Reads what an ffmpeg step prints, poll by poll.
//
// Each poll's output is taken line by line (lines end in LF or CR; an
// unfinished line waits for the next poll, except a prompt, which ffmpeg never
// ends). Progress reports ("size=", "time=" and "bitrate=" in one line) move the
// status line and the bar; the time is read in both forms ffmpeg has used,
// "time=12.34" and "time=00:00:12.34". Every other line is looked at for an error
// phrase (numbers 101-106, the current ffmpeg's wording included) and for the
// input's duration, and goes to the log. A poll that holds progress reports and an
// error line sees the error. Lines ffmpeg only indents to echo names and
// metadata (a title "Unable to Stop", say) are logged but never taken for errors.
//
// The monitor keeps no window state: it is told the bar's value and changes the
// running job's duration and error fields the way the step expects.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/logic/JobErrors.h"

class CConvSetting;

namespace engine {

class FFmpegOutputMonitor {
public:
    struct Update {
        std::optional<std::string> status;      // new text of the status line
        std::optional<std::int32_t> barValue;   // the bar moved forward to this value
        std::optional<std::int32_t> barMaximum; // the bar's maximum (the duration in whole seconds)
        bool estimate = false;                  // the bar moved: the times caption is due
        std::optional<JobError> error;          // set in the job as well
        std::vector<std::string> logLines;      // lines for the log, in order
        bool overwritePrompt = false;           // ffmpeg asked whether to overwrite its output
    };

    // One poll's output. barValue is the bar's value now; job is the running
    // job, whose myDuration, myDurStr, ErrNum and ErrStr this may set (its
    // mDuration gives the duration when ffmpeg prints none).
    Update Read(std::string_view chunk, std::int32_t barValue, CConvSetting &job);
    // The end of the step: whatever unfinished line is left is read as a line.
    Update Finish(std::int32_t barValue, CConvSetting &job);
    // Forgets the unfinished line (a new step).
    void Reset();

    // The status text the step shows for one progress report: blanks removed, a
    // blank put before "q=", "size=", "time=" and "bitrate=", and the report cut
    // after its bit rate ("bits/s"). Empty when the report has no bit rate in
    // bits per second.
    static std::string StatusText(std::string_view report);

private:
    Update readLines(const std::vector<std::string> &lines, std::int32_t barValue, CConvSetting &job);
    void notePrompt(Update &u, const std::vector<std::string> &lines, CConvSetting &job);
    std::string pending_;
    bool promptSeen_ = false;
    // The step's first "Duration: " line was read, though it held no time (a
    // live source's "N/A"): the later inputs' lines, in whichever poll they
    // arrive, are not the job's duration.
    bool durationRead_ = false;
};

} // namespace engine
