/*
 * Yields the addresses of two help pages, each read anew on every call from an environment
 * variable or, failing that, from a built-in constant.
 */
#include "app/HelpPages.h"

#include "platform/desktop/OpenURL.h"

#include <cstdlib>

namespace HelpPages {

namespace {
std::string setting(const char *variable, const char *builtIn) {
    const char *value = std::getenv(variable);
    // A variable that is set but holds no openable address counts as unset.
    if (value && desktop::IsOpenableURL(value))
        return value;
    return builtIn;
}
} // namespace

std::string FFmpegUsage() {
    return setting("VIDMORI_HELP_FFMPEG_URL", kFFmpegUsageURL);
}

std::string PresetCustomizing() {
    return setting("VIDMORI_HELP_PRESET_URL", kPresetCustomizingURL);
}

} // namespace HelpPages
