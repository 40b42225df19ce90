/*
 * Translates between what the framework passes (strings, movies, folder items, seconds as Doubles)
 * and what the toolbox works with, in both directions. Whatever needs the host goes through the
 * HostEntries wrappers, so ResolveHostEntries must have run first; until then those lookups come
 * back null. No state is kept between calls. Pictures are the case where memory changes hands:
 * PictureOf allocates one and gives it to the framework.
 */
#include "reelkit/Conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "reelkit/HostEntries.h"

namespace reelkit {

qt::OSType REALstringToOSType(REALstring text) {
    // The text's bytes start one past mPrivateStringData, and blanks remain where it is shorter
    // than four: "ab" gives 0x61622020.
    unsigned char code[4] = {' ', ' ', ' ', ' '};
    if (text && text->mPrivateStringData && text->mPrivateLength > 0)
        std::memcpy(code, text->mPrivateStringData + 1,
                    std::size_t(std::min<std::intptr_t>(text->mPrivateLength, 4)));
    return (qt::OSType(code[0]) << 24) | (qt::OSType(code[1]) << 16) | (qt::OSType(code[2]) << 8) | code[3];
}

qt::Movie *MovieOf(REALmovie movie) {
    return movie ? static_cast<qt::Movie *>(REALgetMovieMovie(movie)) : nullptr;
}

qt::MovieController *ControllerOf(REALmoviePlayer player) {
    return player ? static_cast<qt::MovieController *>(REALgetMoviePlayerController(player)) : nullptr;
}

std::optional<std::string> PathOf(REALfolderItem item) {
    if (!item)
        return std::nullopt;
    auto spec = std::make_unique<FSSpec>();
    // Emptied first because the call's result is ignored: if nothing is filled in, the path is
    // still empty and the caller gets none.
    spec->path[0] = '\0';
    REALFSSpecFromFolderItem(spec.get(), item);
    spec->path[sizeof spec->path - 1] = '\0';
    if (spec->path[0] == '\0')
        return std::nullopt;
    return std::string(spec->path);
}

qt::TimeValue GetTimeValueFromRealTime(const qt::Movie &movie, double seconds) {
    return movie.TimeValueFromSeconds(seconds);
}

qt::TimeValue SecondsToTime(double seconds, double scale) {
    const double x = std::trunc(seconds * scale);
    // Tested before the clamp, which would let a NaN through to an undefined cast. Infinity times
    // a zero scale also ends here.
    if (std::isnan(x))
        return 0;
    constexpr double kLimit = 9.0e18; // inside the 64-bit range
    return static_cast<qt::TimeValue>(std::clamp(x, -kLimit, kLimit));
}

double TimeToSeconds(qt::TimeValue value, qt::TimeScale scale) {
    return scale == 0 ? 0.0 : static_cast<double>(value) / static_cast<double>(scale);
}

std::int32_t StatusValue(qt::OSErr err) {
    return Low16(err);
}

std::int32_t IntegerOfTime(qt::TimeValue value) {
    // Saturates instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
    return static_cast<std::int32_t>(std::clamp<qt::TimeValue>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

REALpicture PictureOf(const std::optional<qt::Picture> &picture) {
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->rgb.size() < std::size_t(picture->width) * std::size_t(picture->height) * 3)
        return nullptr;
    auto *handle = static_cast<PictureData *>(std::malloc(sizeof(PictureData)));
    if (!handle)
        return nullptr;
    const std::size_t pixels = std::size_t(picture->width) * std::size_t(picture->height);
    handle->width = picture->width;
    handle->height = picture->height;
    handle->rowBytes = picture->width * 4;
    handle->pixels = static_cast<unsigned char *>(std::malloc(pixels * 4));
    if (!handle->pixels) {
        std::free(handle);
        return nullptr;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        // Three bytes widen to four: pixel 1 is read from offset 3, written at offset 4, and its
        // fourth byte, at 7, is set to 0xFF.
        std::memcpy(handle->pixels + i * 4, picture->rgb.data() + i * 3, 3);
        handle->pixels[i * 4 + 3] = 0xFF;
    }
    // Ownership passes here whatever the result, so the handle must not be touched or freed
    // afterwards.
    return REALBuildPictureFromPicHandle(handle, true);
}

REALstring StringOf(const std::string &bytes) {
    return REALBuildString(bytes.data(), std::intptr_t(bytes.size()));
}

} // namespace reelkit
