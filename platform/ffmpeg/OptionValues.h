#pragma once
// Whether the system's ffmpeg takes a text as the value of one of its options,
// told by the parsers that ffmpeg itself runs on it (libavutil's), so that a
// value checked here is never refused by ffmpeg for its form, nor the other
// way round. The text is one argument as ffmpeg receives it.
#include <string_view>

namespace ffmpegdialect {

// -s: "640x480", also an abbreviation such as "qvga", "hd720" or "ntsc"; a
// size whose picture ffmpeg could not allocate is refused.
bool TakesVideoSize(std::string_view text);
// -r: "15", "29.97", "30000/1001", also an abbreviation such as "ntsc" or "pal";
// above 0.
bool TakesVideoRate(std::string_view text);
// -ss: seconds ("90", "1.5", "90s", "1500ms") or "[-][HH:]MM:SS[.m...]".
bool TakesStartTime(std::string_view text);
// -t: as -ss, and not below 0.
bool TakesDuration(std::string_view text);

} // namespace ffmpegdialect
