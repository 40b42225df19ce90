#pragma once
// Web addresses out of text and link files: Internet shortcuts (".url"), web
// location files (".webloc": an XML or binary property list, or the image of a
// classic resource file) and dropped text.
//
// All of it is plain parsing of bytes that come from outside: every size and
// offset is checked against the bytes there are, a file larger than
// kMaxLinkFileBytes is not looked at, and what cannot be read gives empty text.
// Nothing here opens a window.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace LinkFiles {

// Link files are a few hundred bytes; anything this big is not one.
inline constexpr std::size_t kMaxLinkFileBytes = 1 << 20;

// The one web address that text offers: the first "http://" or "https://"
// (letter case ignored) with the characters that follow it up to the first
// blank, control character, quote or angle bracket, less its invisible format
// characters (direction marks, zero-width characters). The scheme alone counts
// (File > URL offers "http://" for the user to complete). None when the text
// holds no such address or the address is not valid UTF-8.
std::optional<std::string> WebAddress(std::string_view text);

// Internet shortcut: the first line that contains "URL=" (letter case
// ignored), less its first "URL="; empty when no line has it.
std::string InternetShortcutText(std::string_view bytes);

// Web location file, property-list form (XML or binary): the string value of
// the key "URL" of the top dictionary; empty when the bytes are not such a
// property list or the value is missing or not a string.
std::string WebLocationPlistText(std::string_view bytes);

// Web location file, resource-file image: the 32-bit big-endian number at
// offset 0 is the offset D of the resource data area; there each resource's
// data is a 32-bit length and that many bytes; the address is the data of the
// second resource. Empty when any length or offset reaches past the end.
std::string WebLocationResourceImageText(std::string_view bytes);

// Web location file: the property list first, else the resource-file image.
std::string WebLocationText(std::string_view bytes);

// The whole file when it is a readable regular file of at most
// kMaxLinkFileBytes; none otherwise.
std::optional<std::string> ReadLinkFile(const std::string &posixPath);

} // namespace LinkFiles
