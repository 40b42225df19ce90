#pragma once
// Job error numbers: the values a job's ErrNum takes, with their short texts
// (ErrStr). 0 is success; the senders of job files compare with 0 only.
//
// Besides the numbers of ffmpeg's error phrases (101-106) and the container
// tools' own results (1, -1, -2, QuickTime-style negative codes), the engine
// reports failures that would otherwise pass as success: 107 ffmpeg exited
// non-zero without a known phrase (or refused to overwrite), 108 another
// command exited non-zero, 109 the job ended without its output file, 110 the
// input file is missing, 111 a step could not run (refused or failed command
// line, internal error), 112 the output was made but could not be added to
// the music library or the iPod, or sent to the player (the output stays),
// 113 the chosen output folder does not exist (nothing runs).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/Shell.h"

namespace engine {

inline constexpr std::int32_t ErrNone = 0;
inline constexpr std::int32_t ErrUserCancel = -128;
inline constexpr std::int32_t ErrProgressStop = -60;
inline constexpr std::int32_t ErrProgressLost = -40;
inline constexpr std::int32_t ErrUnsupportedCodec = 101;
inline constexpr std::int32_t ErrIncorrectCodec = 102;
inline constexpr std::int32_t ErrNotSupported = 103;
inline constexpr std::int32_t ErrUnrecognizedOption = 104;
inline constexpr std::int32_t ErrUnable = 105;
inline constexpr std::int32_t ErrUnknownFormat = 106;
inline constexpr std::int32_t ErrFFmpegExit = 107;
inline constexpr std::int32_t ErrCommandExit = 108;
inline constexpr std::int32_t ErrNoOutput = 109;
inline constexpr std::int32_t ErrInputMissing = 110;
inline constexpr std::int32_t ErrStepFailed = 111;
inline constexpr std::int32_t ErrDeliveryFailed = 112;
inline constexpr std::int32_t ErrOutputFolderMissing = 113;

// The ErrStr that goes with a number set by the engine itself.
inline constexpr const char *kErrStrQuit =
    "アプリケーション終了による変換中止";                                // -128 for jobs waiting at quit
inline constexpr const char *kErrStrProgressLost = "User canceled...";   // -40
inline constexpr const char *kErrStrOutputExists = "Output file exists"; // 107, overwrite refused
inline constexpr const char *kErrStrNoOutput = "No output file";         // 109
inline constexpr const char *kErrStrInputMissing = "Input file missing"; // 110
inline constexpr const char *kErrStrInternal = "Internal error";         // 111, a step that threw
inline constexpr const char *kErrStrRefused = "Command refused";         // 111, a line that cannot run
inline constexpr const char *kErrStrDeliveryFailed = "Delivery failed";  // 112
inline constexpr const char *kErrStrOutputFolderMissing = "Output folder missing"; // 113

struct JobError {
    std::int32_t number = 0;
    std::string text; // ErrStr
};

// One row of the table of numbers the engine sets (tool results excluded).
struct JobErrorRow {
    std::int32_t number;
    const char *name; // the constant's name
    const char *text; // the usual ErrStr; empty when ErrStr is left as it was
};
const std::vector<JobErrorRow> &JobErrorTable();
// The row of a number; none for a number the engine does not set itself.
std::optional<JobErrorRow> FindJobError(std::int32_t number);

// How a child's end counts for its job. None when the child exited with 0, or
// was ended by us (a stop), or is still running.
// ffmpeg: 107 with "ffmpeg exit N", "ffmpeg signal N" or "ffmpeg did not start".
std::optional<JobError> FFmpegExitError(const fw::ShellStatus &status);
// Any other program: 108 with "<program> exit N" (program = its file name), also
// for a signal or a failed start. The title tool's status is never looked at: it
// answers 1 for a file without a PSP title, which is no failure of the job.
std::optional<JobError> CommandExitError(const std::string &program, const fw::ShellStatus &status);

// Whether program (a path or a bare name) is the title tool.
bool IsTitleTool(const std::string &program);

} // namespace engine
