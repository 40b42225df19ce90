/*
 * Converts between codes and their bytes by shifting, so the result does not depend on the
 * machine's byte order: "mp4" gives 0x6D703420.
 */
#include "platform/quicktime/FourCharCode.h"

namespace qt {

std::string FourCCBytes(FourCharCode code) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

FourCharCode OSTypeFromString(std::string_view text) {
    FourCharCode code = 0;
    for (std::size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0x20u);
    return code;
}

} // namespace qt
