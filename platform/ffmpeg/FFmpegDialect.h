#pragma once
// The package's presets were written for an older ffmpeg than the one this system
// ships. This layer translates their argument vectors before they run and reads the
// current ffmpeg's output in the terms the engine expects (progress seconds, the six
// error phrases, the overwrite prompt).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ffmpegdialect {

struct Translation {
    std::vector<std::string> argv;  // ready to run
    std::vector<std::string> notes; // one line per option changed, for the log
};

// argv[0] is the program; the rest are ffmpeg's arguments as the template gave them.
Translation TranslateArguments(const std::vector<std::string> &argv);

// Seconds of a "time=" value in either form: "12.34" or "00:00:12.34" (also with a
// leading "-", which ffmpeg prints before the first timestamp is known: 0).
// Text without a leading number gives 0.
double TimeValueSeconds(std::string_view text);

// The "time=" value of a progress report ("frame=… time=00:00:03.01 bitrate=…").
// None when the report holds no "time=".
std::optional<double> ProgressSeconds(std::string_view report);

// A line holding "size=", "time=" and "bitrate=" (letter case ignored).
bool IsProgressLine(std::string_view line);

struct ErrorPhrase {
    int number;       // 101 to 106
    std::string text; // the job's ErrStr
};

// The error phrase one line of ffmpeg's output stands for: the six phrases of the old
// ffmpeg, then the current ffmpeg's wording of the same failures. Letter case ignored.
std::optional<ErrorPhrase> MatchErrorPhrase(std::string_view line);

// ffmpeg asks "File '…' already exists. Overwrite? [y/N]" and waits on its standard input.
bool IsOverwritePrompt(std::string_view output);
inline constexpr std::string_view kOverwriteAnswer = "N\n";

} // namespace ffmpegdialect
