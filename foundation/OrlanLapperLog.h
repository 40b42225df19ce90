#pragma once
// Log lines into a main window's log field. A line is the label and "=" when
// the label is not empty, then the text; the sink adds the line end and keeps
// its end in view.
//
// The window is reached through the abstract LogSink, which the window's log
// field implements. The tools, which have no window of their own, write to the
// target set for the running tool by a TargetCWinGuard; the guard holds the
// window weakly, so a line for a window that has closed is dropped.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace OrlanLapper {

class LogSink {
public:
    virtual ~LogSink() = default;
    // Appends one line (without line end) and scrolls to the end.
    virtual void AppendLogLine(std::string_view line) = 0;
};

// A sink that collects the log in a string, each line followed by "\n".
class StringLogSink : public LogSink {
public:
    void AppendLogLine(std::string_view line) override;
    std::string Text() const;
    void Clear();

private:
    mutable std::mutex mMutex;
    std::string mText;
};

// The line as it is stored: label "=" text, or text alone when label is empty.
std::string FormatLogLine(std::string_view text, std::string_view label);

// Appends one line to window's log; nothing when window is none.
void writeLn(LogSink *window, std::string_view text, std::string_view label);
// Appends one line to the target window (gTargetCWin); nothing when none is set
// or the window is gone.
void writeLn(std::string_view text, std::string_view label);
// writeLn(text, "") to the target window.
void errorLn(std::string_view text);

// The target window for the tool running on the calling thread; none outside a
// tool call or when the window is gone.
std::shared_ptr<LogSink> gTargetCWin();

// Sets the target window for the tool call it encloses, on the thread that
// constructs it (the tool runs on that thread), and restores the previous target
// when it ends.
class TargetCWinGuard {
public:
    explicit TargetCWinGuard(std::weak_ptr<LogSink> window);
    ~TargetCWinGuard();
    TargetCWinGuard(const TargetCWinGuard &) = delete;
    TargetCWinGuard &operator=(const TargetCWinGuard &) = delete;

private:
    std::weak_ptr<LogSink> mPrevious;
};

} // namespace OrlanLapper
