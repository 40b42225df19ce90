#pragma once
// Reads what a shell step (curl, the title tool, any other program) prints,
// poll by poll, and curl's standard progress meter.
//
// A poll's output is one message: its first carriage return is dropped, the
// rest is logged as one entry and shown in the status line. For curl the meter
// is read by its fixed columns: the percentage from the first 3 characters, the
// amount received from the first 20 (after their last blank), the time left
// from the last 13 (before their first blank).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct CurlMeter {
    std::int32_t percent = 0;
    std::string timeLeft;
    std::string received;
    // "Time Left: <timeLeft> / Received: <received>B"
    std::string Caption() const;
};

// The meter of one message (the first carriage return already dropped).
CurlMeter ReadCurlMeter(std::string_view message);

struct ShellPoll {
    bool any = false;                     // the poll read something
    std::string message;                  // logged as one entry and shown as the status
    std::optional<std::int32_t> barValue; // curl: the percentage
    std::optional<std::string> leftTime;  // curl: the times caption
};

// One poll's output of a shell step; isCurl when the line's program is curl.
ShellPoll ReadShellOutput(std::string chunk, bool isCurl);

} // namespace engine
