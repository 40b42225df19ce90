#pragma once
// One picture of a movie's video stream, decoded with libavcodec and turned
// into RGB with libswscale.
#include <optional>
#include <string>

#include "platform/quicktime/Movie.h"

namespace qt {

// The frame shown at seconds (the last frame that starts at or before it) of
// stream streamIndex of the file at path, counted from the start of the media
// in an MP4, QuickTime or 3GPP file (its edits are not applied), otherwise
// from the stream's first time; none when it cannot be decoded.
// Frames larger than 8192 x 8192 are refused.
std::optional<Picture> DecodePicture(const std::string &path, int streamIndex, double seconds);

} // namespace qt
