#pragma once
// The nine ffmpeg options that the option editor rewrites in a preset item's
// command text: finding the ffmpeg line, reading each option's value and
// writing the changed ones back.
//
// Each option is an option literal with a blank before and after it
// (" -b "). The video and audio data rates are also recognised in the
// current ffmpeg's spelling (" -b:v ", " -b:a ") when the line lacks the old
// one; a value is then read and written under the spelling the line uses.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace FFmpegOptions {

constexpr int kCount = 9;

struct Option {
    const char *literal;
    const char *alias; // the current spelling, or null
    const char *label; // the caption of its row in the editor
};
// 0 video data rate, 1 frame rate, 2 picture size, 3 audio data rate,
// 4 sample rate, 5 channels, 6 start time, 7 duration, 8 file-size limit.
extern const std::array<Option, kCount> kOptions;

using Values = std::array<std::string, kCount>;
using Ticks = std::array<bool, kCount>;

// The marker of the ffmpeg line: the package's ffmpeg program in a template.
inline constexpr std::string_view kMarker = "<%AppPath%>\\cores\\ffmpeg";
// The input placeholder after which a missing time or size option is inserted.
inline constexpr std::string_view kInputLiteral = " \"<%InputFile%>\"";

// The value after the first occurrence of option in line, up to the next
// blank or the end of the line; empty when the option is not there.
std::string PickupTagData(std::string_view line, std::string_view option);

// The last line of text (lines end in LF) that holds the marker (letter
// case ignored); none when no line does.
std::optional<std::string> FindFFmpegLine(std::string_view text);

// The option literal of index i as the line spells it.
std::string LiteralIn(std::string_view line, int index);

// The values of all nine options in the line.
Values ReadValues(std::string_view line);

// The line with each ticked option rewritten from its old value to its new
// one: options 0-5 are replaced only where the line has them; options 8, 7
// and 6 are inserted after the input placeholder when the line lacks them.
std::string Rewrite(std::string_view line, const Values &old, const Values &now, const Ticks &ticked);

// The first option that the rewrite would write with an empty value (ffmpeg
// would take the next word as its value); none when there is none.
std::optional<int> EmptyValueWritten(std::string_view line, const Values &old, const Values &now,
                                     const Ticks &ticked);

// Whether the rewrite has a place for option i in the line: options 0-5 only
// where the line has them, options 6-8 where the line has them or has the
// input placeholder to insert them after. An empty line has no place.
bool HasPlace(std::string_view line, int index);
// Why option i has no place in the line (a help tag); empty when it has one.
std::string NoPlaceReason(std::string_view line, int index);

// Whether value is a well-formed value of option i: one plain word (no blank,
// quote or shell operator) that ffmpeg takes. The frame rate, the picture
// size, the start time and the duration are read by ffmpeg's own parsers
// (29.97, 30000/1001 or ntsc; 640x480 or qvga; 90, 1.5, 90s or 1:30, the
// duration not below 0); data rates a number with an optional k or M (128,
// 128k, 1.5M), the sample rate and the file-size limit whole numbers (the
// limit with an optional k, M or G), all above 0; channels 1 or 2.
bool WellFormed(int index, std::string_view value);
// What a value of option i looks like, for a message.
const char *ValueForm(int index);

// The first option that the rewrite would write with a value that is not
// well-formed (empty values are EmptyValueWritten's); none when there is none.
std::optional<int> MalformedValueWritten(std::string_view line, const Values &old, const Values &now,
                                         const Ticks &ticked);

} // namespace FFmpegOptions
