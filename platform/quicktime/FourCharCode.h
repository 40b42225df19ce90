#pragma once
// Four-character codes: a 32-bit number whose most significant byte is the
// first character ("spit", "3gpp", "vide").
#include <cstdint>
#include <string>
#include <string_view>

namespace qt {

using FourCharCode = std::uint32_t;
using OSType = FourCharCode;

// The code of four characters in reading order: FourCC("udta").
constexpr FourCharCode FourCC(const char (&code)[5]) {
    return (FourCharCode(static_cast<unsigned char>(code[0])) << 24) |
           (FourCharCode(static_cast<unsigned char>(code[1])) << 16) |
           (FourCharCode(static_cast<unsigned char>(code[2])) << 8) |
           FourCharCode(static_cast<unsigned char>(code[3]));
}
// The four bytes of a code in reading order.
std::string FourCCBytes(FourCharCode code);
// The code of a text: its first four bytes, padded with blanks when shorter
// ("mp4" gives "mp4 ").
FourCharCode OSTypeFromString(std::string_view text);

} // namespace qt
