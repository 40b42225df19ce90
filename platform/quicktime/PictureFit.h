#pragma once
// Where a picture goes inside an exported frame of a fixed size: as large as
// the frame allows with its shape kept, centred, the rest left black
// (letterboxed or pillarboxed). Offsets and sizes are even, as 4:2:0 video
// needs them.
#include <algorithm>
#include <cstdint>

namespace qt {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureRect &, const PictureRect &) = default;
};

// The place of a width×height picture whose pixels are pixelNum:pixelDen wide
// (0 or less for either: square) inside a frameWidth×frameHeight frame.
inline PictureRect FitPicture(int width, int height, int pixelNum, int pixelDen, int frameWidth,
                              int frameHeight) {
    const PictureRect whole{0, 0, frameWidth, frameHeight};
    if (width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return whole;
    if (pixelNum <= 0 || pixelDen <= 0)
        pixelNum = pixelDen = 1;
    // The shown shape, shownWidth:shownHeight, compared with the frame's.
    const std::int64_t shownWidth = std::int64_t{width} * pixelNum;
    const std::int64_t shownHeight = std::int64_t{height} * pixelDen;
    const std::int64_t across = shownWidth * frameHeight;
    const std::int64_t down = shownHeight * frameWidth;
    auto even = [](std::int64_t v, int limit) {
        return static_cast<int>(std::clamp<std::int64_t>(v & ~1, 2, limit));
    };
    PictureRect r = whole;
    if (across > down) // wider than the frame: bands above and below
        r.height = even((std::int64_t{frameWidth} * shownHeight + shownWidth / 2) / shownWidth, frameHeight);
    else if (across < down) // narrower: bands left and right
        r.width = even((std::int64_t{frameHeight} * shownWidth + shownHeight / 2) / shownHeight, frameWidth);
    r.x = ((frameWidth - r.width) / 2) & ~1;
    r.y = ((frameHeight - r.height) / 2) & ~1;
    return r;
}

} // namespace qt
