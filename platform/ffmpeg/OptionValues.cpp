#include "platform/ffmpeg/OptionValues.h"

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/parseutils.h>
}

namespace ffmpegdialect {
namespace {

// The text as a C string; none when it holds a NUL, which would cut it short.
std::optional<std::string> cText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(text);
}

// ffmpeg reads -ss and -t with av_parse_time as a duration.
std::optional<std::int64_t> durationMicroseconds(std::string_view text) {
    const std::optional<std::string> c = cText(text);
    std::int64_t us = 0;
    if (!c || av_parse_time(&us, c->c_str(), 1) < 0)
        return std::nullopt;
    return us;
}

} // namespace

bool TakesVideoSize(std::string_view text) {
    const std::optional<std::string> c = cText(text);
    int width = 0, height = 0;
    if (!c || av_parse_video_size(&width, &height, c->c_str()) < 0)
        return false;
    // The check every scaler and encoder makes; its complaint is logged below
    // the level ffmpeg's log shows.
    return av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height),
                               AV_LOG_TRACE - AV_LOG_ERROR, nullptr) >= 0;
}

bool TakesVideoRate(std::string_view text) {
    const std::optional<std::string> c = cText(text);
    AVRational rate{0, 1};
    return c && av_parse_video_rate(&rate, c->c_str()) >= 0;
}

bool TakesStartTime(std::string_view text) {
    return durationMicroseconds(text).has_value();
}

bool TakesDuration(std::string_view text) {
    const std::optional<std::int64_t> us = durationMicroseconds(text);
    return us && *us >= 0;
}

} // namespace ffmpegdialect
