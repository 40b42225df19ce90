#pragma once
// The log field of a window as the target of log lines. Lines written on the
// event loop's thread are appended at once; lines from another thread (a tool
// running on a worker) are posted to the event loop and appended there, in
// order. Once the window has gone (Detach), lines are dropped.
#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/OrlanLapperLog.h"
#include "platform/framework/ui/EditField.h"

class LogFieldSink : public OrlanLapper::LogSink, public std::enable_shared_from_this<LogFieldSink> {
public:
    // The line end of the log's lines.
    static constexpr const char *kEndOfLine = "\n";
    static constexpr int kScrollToEnd = INT_MAX;

    explicit LogFieldSink(fw::EditField *field) : field_(field) {}

    void AppendLogLine(std::string_view line) override;
    void Detach() { field_ = nullptr; }

private:
    void appendNow(const std::string &line);
    fw::EditField *field_;
};
