/*
 * Delivers log lines either to a sink the caller names or to a target kept separately for each
 * thread. A TargetCWinGuard swaps its target in and puts the previous one back, so nested guards
 * must end in reverse order and on the thread that made them. A line written while no live target
 * is set is dropped.
 */
#include "foundation/OrlanLapperLog.h"

#include <utility>

namespace OrlanLapper {

namespace {
// The target of the tool running on this thread.
thread_local std::weak_ptr<LogSink> tTarget;
} // namespace

void StringLogSink::AppendLogLine(std::string_view line) {
    std::lock_guard<std::mutex> lock(mMutex);
    mText.append(line);
    mText.push_back('\n');
}

std::string StringLogSink::Text() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
}

void StringLogSink::Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mText.clear();
}

std::string FormatLogLine(std::string_view text, std::string_view label) {
    std::string line;
    if (!label.empty()) {
        line.append(label);
        line.push_back('=');
    }
    line.append(text);
    return line;
}

void writeLn(LogSink *window, std::string_view text, std::string_view label) {
    if (window)
        window->AppendLogLine(FormatLogLine(text, label));
}

void writeLn(std::string_view text, std::string_view label) {
    // The locked pointer keeps the sink alive until the line is appended, even if its owner lets
    // go meanwhile.
    if (const std::shared_ptr<LogSink> target = tTarget.lock())
        writeLn(target.get(), text, label);
}

void errorLn(std::string_view text) {
    writeLn(text, {});
}

std::shared_ptr<LogSink> gTargetCWin() {
    return tTarget.lock();
}

TargetCWinGuard::TargetCWinGuard(std::weak_ptr<LogSink> window)
    : mPrevious(std::exchange(tTarget, std::move(window))) {}

TargetCWinGuard::~TargetCWinGuard() {
    tTarget = std::move(mPrevious);
}

} // namespace OrlanLapper
