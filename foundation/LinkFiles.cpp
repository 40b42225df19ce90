/*
 * Extracts address text from the bytes of link files and finds the web address in a text. The
 * readers for shortcuts and web locations return raw text without checking that it is an address;
 * WebAddress is the step that looks for a scheme, cuts the address out and validates it. No state
 * is kept between calls, and unusable input gives an empty string or nullopt.
 */
#include "foundation/LinkFiles.h"

#include "platform/framework/RegularFile.h"
#include "platform/framework/Text.h"
#include "platform/framework/TextEncoding.h"

#include <plist/plist.h>

#include <cstdint>
#include <memory>

namespace LinkFiles {

namespace {

// The parameter is unsigned so that bytes from 0x80 up, the parts of non-ASCII UTF-8 characters,
// do not compare as negative and end the address.
bool endsAddress(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>';
}

// The position of the first "http://" or "https://" (case ignored), and the
// length of that scheme part; npos when neither is there.
std::pair<std::size_t, std::size_t> findScheme(std::string_view text) {
    const std::size_t http = fw::FindText(text, "http://");
    const std::size_t https = fw::FindText(text, "https://");
    if (http == std::string::npos && https == std::string::npos)
        return {std::string::npos, 0};
    if (https != std::string::npos && (http == std::string::npos || https < http))
        return {https, 8};
    return {http, 7};
}

// The big-endian 32-bit number at offset, when four bytes are there.
std::optional<std::uint64_t> bigEndian32(std::string_view bytes, std::uint64_t offset) {
    // The offset is compared first; otherwise the unsigned subtraction would wrap for an offset
    // past the end.
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : bytes.substr(static_cast<std::size_t>(offset), 4))
        v = (v << 8) | static_cast<unsigned char>(c);
    return v;
}

struct PlistDeleter {
    void operator()(void *p) const { plist_free(static_cast<plist_t>(p)); }
};

} // namespace

std::optional<std::string> WebAddress(std::string_view text) {
    const auto [start, schemeLength] = findScheme(text);
    if (start == std::string::npos)
        return std::nullopt;
    std::size_t end = start + schemeLength;
    while (end < text.size() && !endsAddress(static_cast<unsigned char>(text[end])))
        ++end;
    const std::string_view address = text.substr(start, end - start);
    if (!fw::IsValidUTF8(address))
        return std::nullopt;
    // Invisible direction and zero-width characters would make the address
    // shown differ from the address fetched.
    return fw::RemoveFormatCharacters(address);
}

std::string InternetShortcutText(std::string_view bytes) {
    std::size_t lineStart = 0;
    while (lineStart <= bytes.size()) {
        // Either character ends a line, so a CR LF pair yields an extra empty line, which matches
        // nothing.
        std::size_t lineEnd = bytes.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = bytes.size();
        const std::string_view line = bytes.substr(lineStart, lineEnd - lineStart);
        const std::size_t key = fw::FindText(line, "url=");
        if (key != std::string::npos)
            return std::string(line.substr(0, key)) + std::string(line.substr(key + 4));
        if (lineEnd == bytes.size())
            break;
        lineStart = lineEnd + 1;
    }
    return {};
}

std::string WebLocationPlistText(std::string_view bytes) {
    // The size limit also makes the narrowing to 32 bits below lossless.
    if (bytes.empty() || bytes.size() > kMaxLinkFileBytes)
        return {};
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    // Owns the whole tree on every return path. The value and its characters belong to that tree,
    // so the text is copied out before it is freed.
    const std::unique_ptr<void, PlistDeleter> root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return {};
    plist_t value = plist_dict_get_item(parsed, "URL");
    if (!value || plist_get_node_type(value) != PLIST_STRING)
        return {};
    std::uint64_t length = 0;
    const char *text = plist_get_string_ptr(value, &length);
    return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::string WebLocationResourceImageText(std::string_view bytes) {
    const auto dataArea = bigEndian32(bytes, 0);
    if (!dataArea)
        return {};
    const auto firstLength = bigEndian32(bytes, *dataArea);
    if (!firstLength)
        return {};
    // With a data area at 256 and a first length of 10, the second length is read at 270 and its
    // data starts at 274.
    const std::uint64_t second = *dataArea + 4 + *firstLength; // at most about 2^33: no overflow
    const auto secondLength = bigEndian32(bytes, second);
    if (!secondLength)
        return {};
    const std::uint64_t start = second + 4;
    // The subtraction cannot wrap: reading the second length proved that start is within the
    // bytes.
    if (*secondLength > bytes.size() - start)
        return {};
    return std::string(
        bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(*secondLength)));
}

std::string WebLocationText(std::string_view bytes) {
    std::string text = WebLocationPlistText(bytes);
    // Also reached for a property list without a usable URL. Its first four bytes, such as "<?xm",
    // then read as an offset of about a billion, past the end of any file within
    // kMaxLinkFileBytes.
    if (text.empty())
        text = WebLocationResourceImageText(bytes);
    return text;
}

std::optional<std::string> ReadLinkFile(const std::string &posixPath) {
    return fw::ReadRegularFile(posixPath, kMaxLinkFileBytes).Bytes;
}

} // namespace LinkFiles
