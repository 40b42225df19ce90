#pragma once
// The addresses of the two help pages of the main window's help menu: how to
// use ffmpeg, and how to write the command lines of a preset file. They are
// settings: VIDMORI_HELP_FFMPEG_URL and VIDMORI_HELP_PRESET_URL replace the
// built-in addresses when they hold an address the desktop may open.
#include <string>

namespace HelpPages {

inline constexpr const char *kFFmpegUsageURL = "https://ffmpeg.org/ffmpeg.html";
inline constexpr const char *kPresetCustomizingURL = "https://ffmpeg.org/ffmpeg.html#Main-options";

std::string FFmpegUsage();
std::string PresetCustomizing();

} // namespace HelpPages
