/*
 * Rewrites preset text and checks its characters; the functions share no state, and each builds
 * its result from a view it only reads. ReNumbering jumps from header to header through findHeader
 * and rebuilds the text block by block. ToCRLF works byte by byte, while CharactersNotInShiftJIS
 * steps by whole UTF-8 sequences and tries each one in a converter.
 */
#include "settingsui/logic/PresetText.h"

#include <algorithm>

#include "platform/framework/Text.h"
#include "platform/framework/TextEncoding.h"

namespace PresetText {

namespace {
constexpr std::string_view kHeader = "[Item";

// Byte position of the next "[Item" (letter case ignored) at or after from.
std::size_t findHeader(std::string_view text, std::size_t from) {
    // The bound is tested before substr, so a from at or past the end yields npos.
    for (std::size_t i = from; i + kHeader.size() <= text.size(); ++i)
        if (fw::TextEquals(text.substr(i, kHeader.size()), kHeader))
            return i;
    return std::string_view::npos;
}
} // namespace

std::string ReNumbering(std::string_view text) {
    std::size_t at = findHeader(text, 0);
    if (at == std::string_view::npos)
        return std::string(text);
    std::string out(text.substr(0, at));
    int k = 0;
    while (at != std::string_view::npos) {
        const std::size_t next = findHeader(text, at + kHeader.size());
        // The block ends where the next header starts, so a "]" belonging to a later block is
        // never taken for this one.
        const std::string_view part =
            text.substr(at, (next == std::string_view::npos ? text.size() : next) - at);
        const std::size_t close = part.find(']', kHeader.size());
        if (close == std::string_view::npos) {
            out += part;
        } else {
            out += kHeader;
            // "[item7]a[ITEM]b" becomes "[Item0]a[Item1]b": the prefix is rewritten in kHeader's
            // spelling, and k advances just for blocks that have a "]".
            out += std::to_string(k++);
            out += part.substr(close);
        }
        at = next;
    }
    return out;
}

std::string ToCRLF(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a CRLF pair, which would otherwise give a second line end; "\r\r\n"
            // still counts as two.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> CharactersNotInShiftJIS(std::string_view text) {
    std::vector<std::string> found;
    const auto converter = fw::GetTextConverter(fw::Encodings::UTF8, fw::Encodings::ShiftJIS);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = fw::UTF8SequenceLength(text, i);
        // A length of 0 would stall the loop, so such a byte is taken as a character of its own.
        if (n == 0)
            n = 1;
        const std::string_view ch = text.substr(i, n);
        i += n;
        if (static_cast<unsigned char>(ch[0]) < 0x80)
            continue;
        // Without a converter every non-ASCII character is reported.
        if (converter && converter->Convert(ch).ok())
            continue;
        if (std::find(found.begin(), found.end(), ch) == found.end())
            found.emplace_back(ch);
    }
    return found;
}

} // namespace PresetText
