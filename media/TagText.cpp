/*
 * Turns raw tag bytes into UTF-8 by trying the strictest reading first and the most forgiving
 * last. Byte input passes through a UTF-8 check, then Japanese guesses, then the caller's fallback
 * encoding; UTF-16 input is brought to big-endian order before conversion. The strict decoders may
 * give no result, in which case control moves on to the next reading.
 */
#include "media/TagText.h"

#include <optional>

namespace media {

namespace {

// The code points of valid UTF-8 as Latin-1 bytes, when all of them are below
// U+0100 and at least one is a C1 control character.
std::optional<std::string> latin1BytesWithC1(std::string_view utf8) {
    // Expects valid UTF-8, since the second byte of a pair is not checked here. C2 83 41 gives the
    // bytes 83 41, which Shift_JIS reads as "ア".
    std::string bytes;
    bool c1 = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
            ++i;
            continue;
        }
        if ((lead & 0xE0) != 0xC0 || lead > 0xC3 || i + 1 >= utf8.size())
            return std::nullopt; // U+0100 or above
        const unsigned cp = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        // In valid UTF-8 a two-byte sequence starts at U+0080, so the upper bound is enough to
        // find a C1 character.
        c1 = c1 || cp <= 0x9F;
        bytes += static_cast<char>(cp);
        i += 2;
    }
    if (!c1)
        return std::nullopt;
    return bytes;
}

std::string lenient(std::string_view bytes, fw::TextEncoding encoding) {
    return fw::TextConverter(encoding, fw::Encodings::UTF8).ConvertLenient(bytes).text;
}

} // namespace

std::string TagTextFromBytes(std::string_view bytes, fw::TextEncoding fallback) {
    if (fw::IsValidUTF8(bytes)) {
        // ISO-2022-JP uses 7-bit bytes and so passes as ASCII; it has to be looked for before the
        // text is returned unchanged.
        if (fw::IsASCII(bytes)) {
            if (fw::GuessJapaneseEncoding(bytes) == fw::Encodings::ISO2022JP)
                if (auto text = fw::DecodeText(bytes, fw::Encodings::ISO2022JP))
                    return *text;
            return std::string(bytes);
        }
        if (const auto latin1 = latin1BytesWithC1(bytes))
            if (auto text = fw::DecodeText(*latin1, fw::Encodings::ShiftJIS))
                return *text;
        return std::string(bytes);
    }
    if (const auto guess = fw::GuessJapaneseEncoding(bytes); guess && *guess != fw::Encodings::UTF8)
        if (auto text = fw::DecodeText(bytes, *guess))
            return *text;
    return lenient(bytes, fallback);
}

std::string TagTextFromUTF16(std::string_view bytes) {
    // Compared as char literals, so the test also holds where char is signed.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        std::string swapped;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            swapped += bytes[i + 1];
            swapped += bytes[i];
        }
        return lenient(swapped, fw::Encodings::UTF16BE);
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
        bytes.remove_prefix(2);
    return lenient(bytes, fw::Encodings::UTF16BE);
}

} // namespace media
