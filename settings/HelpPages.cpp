/*
 * Looks up each help address by its setting name on every call, with the built-in address passed
 * along.
 */
#include "settings/HelpPages.h"

#include "platform/desktop/OpenURL.h"

namespace HelpPages {

std::string FFmpegUsage() {
    return desktop::URLSetting("VIDMORI_HELP_FFMPEG_URL", kFFmpegUsageURL);
}

std::string PresetCustomizing() {
    return desktop::URLSetting("VIDMORI_HELP_PRESET_URL", kPresetCustomizingURL);
}

} // namespace HelpPages
