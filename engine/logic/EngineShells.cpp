/*
 * Adds completion flags to the framework's shell, and an automatic refusal of ffmpeg's overwrite
 * question. OutputRead only notes the question; Poll sends the answer afterwards. Each Execute
 * clears the previous child's state before starting the next.
 */
#include "engine/logic/EngineShells.h"

#include "platform/ffmpeg/FFmpegDialect.h"

ffmpegShell::ffmpegShell(int mode) : fw::Shell(mode) {}

namespace {
// Enough of the output's end to hold any beginning of the question.
constexpr std::size_t kPromptTailBytes = 64;
} // namespace

bool ffmpegShell::Execute(const std::vector<std::string> &argv) {
    IsCmp = false;
    OverwriteRefused = false;
    promptSeen_ = false;
    promptTail_.clear();
    return fw::Shell::Execute(argv);
}

bool ffmpegShell::Execute(const std::string &program, const std::vector<std::string> &args) {
    IsCmp = false;
    OverwriteRefused = false;
    promptSeen_ = false;
    promptTail_.clear();
    return fw::Shell::Execute(program, args);
}

void ffmpegShell::Poll() {
    fw::Shell::Poll();
    if (OverwriteRefused || !promptSeen_)
        return;
    // Set even when the child has already ended, so the answer is attempted once per child at
    // most.
    OverwriteRefused = true;
    if (IsRunning())
        Write(std::string(ffmpegdialect::kOverwriteAnswer));
}

void ffmpegShell::OutputRead(std::string_view text) {
    if (promptSeen_)
        return;
    promptTail_ += text;
    if (ffmpegdialect::IsOverwritePrompt(promptTail_)) {
        promptSeen_ = true;
        promptTail_.clear();
        return;
    }
    // Trimmed only after the test, so a long read is searched whole and a question split between
    // reads is still joined.
    if (promptTail_.size() > kPromptTailBytes)
        promptTail_.erase(0, promptTail_.size() - kPromptTailBytes);
}

void ffmpegShell::Completed() {
    IsCmp = true;
    fw::Shell::Completed();
}

MyShell::MyShell(int mode) : fw::Shell(mode) {}

bool MyShell::Execute(const std::vector<std::string> &argv) {
    IsCmp = false;
    // front() on an empty vector is undefined, hence the check.
    mCmd = argv.empty() ? std::string() : argv.front();
    return fw::Shell::Execute(argv);
}

void MyShell::Completed() {
    IsCmp = true;
    fw::Shell::Completed();
}
