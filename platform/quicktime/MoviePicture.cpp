#include "platform/quicktime/MoviePicture.h"

namespace qt {

std::optional<Picture> DecodePicture(const std::string &, int, double) {
    return std::nullopt;
}

} // namespace qt
