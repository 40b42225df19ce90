/*
 * Lists the job error numbers with their names and texts, and turns the way a child process ended
 * into a job error. FFmpegExitError and CommandExitError share endText, which decides whether an
 * ending counts as a failure and words it. An empty result from either means there is nothing to
 * report.
 */
#include "engine/logic/JobErrors.h"

#include "engine/logic/CommandLine.h"
#include "platform/framework/Text.h"

namespace engine {

const std::vector<JobErrorRow> &JobErrorTable() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<JobErrorRow> table = {
        {ErrNone, "ErrNone", ""},
        {ErrUserCancel, "ErrUserCancel", ""},
        {ErrProgressStop, "ErrProgressStop", ""},
        {ErrProgressLost, "ErrProgressLost", kErrStrProgressLost},
        {ErrUnsupportedCodec, "ErrUnsupportedCodec", "Unsupported codec"},
        {ErrIncorrectCodec, "ErrIncorrectCodec", "Incorrect codec"},
        {ErrNotSupported, "ErrNotSupported", "Not Supported"},
        {ErrUnrecognizedOption, "ErrUnrecognizedOption", "Unrecognized option"},
        {ErrUnable, "ErrUnable", "Unable error"},
        {ErrUnknownFormat, "ErrUnknownFormat", "Unknown format"},
        {ErrFFmpegExit, "ErrFFmpegExit", "ffmpeg exit"},
        {ErrCommandExit, "ErrCommandExit", "command exit"},
        {ErrNoOutput, "ErrNoOutput", kErrStrNoOutput},
        {ErrInputMissing, "ErrInputMissing", kErrStrInputMissing},
        {ErrStepFailed, "ErrStepFailed", kErrStrInternal},
        {ErrDeliveryFailed, "ErrDeliveryFailed", kErrStrDeliveryFailed},
        {ErrOutputFolderMissing, "ErrOutputFolderMissing", kErrStrOutputFolderMissing},
    };
    return table;
}

std::optional<JobErrorRow> FindJobError(std::int32_t number) {
    for (const auto &row : JobErrorTable())
        if (row.number == number)
            return row;
    return std::nullopt;
}

namespace {

std::string fileName(const std::string &path) {
    // "/usr/bin/curl" gives "curl", a name without a slash is returned whole, and a path ending in
    // a slash gives an empty string.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> endText(const fw::ShellStatus &status) {
    using K = fw::ShellStatus::Kind;
    switch (status.kind) {
    case K::Exited:
        if (status.code == 0)
            return std::nullopt;
        return "exit " + std::to_string(status.code);
    case K::Signaled:
        return "signal " + std::to_string(status.code);
    case K::CouldNotStart:
        return std::string("did not start");
    // A child that has not started, is still running or was stopped by the program itself has not
    // failed.
    case K::NotStarted:
    case K::Running:
    case K::StoppedByUs:
        return std::nullopt;
    }
    // Reached only by a kind outside the listed values, which is treated as no failure.
    return std::nullopt;
}

} // namespace

bool IsTitleTool(const std::string &program) {
    return fw::TextEquals(fileName(program), "tagwright");
}

std::optional<JobError> FFmpegExitError(const fw::ShellStatus &status) {
    const auto text = endText(status);
    if (!text)
        return std::nullopt;
    // Exit code 1 gives "ffmpeg exit 1", and an end by signal 9 gives "ffmpeg signal 9".
    return JobError{ErrFFmpegExit, "ffmpeg " + *text};
}

std::optional<JobError> CommandExitError(const std::string &program, const fw::ShellStatus &status) {
    // The title tool is left out before its status is looked at, so even a failed start gives no
    // job error.
    if (IsTitleTool(program))
        return std::nullopt;
    const auto text = endText(status);
    if (!text)
        return std::nullopt;
    const std::string name = fileName(program);
    // An empty file name is replaced by "command", so exit code 2 then reads "command exit 2".
    return JobError{ErrCommandExit, (name.empty() ? std::string("command") : name) + " " + *text};
}

} // namespace engine
