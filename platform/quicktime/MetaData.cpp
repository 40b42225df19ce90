/*
 * Turns a movie file's tags into metadata records and hands them out as items that answer property
 * requests by four-character code. Opening a movie picks one of two sources for the records, the
 * file's own user data or libavformat's tag list, and wraps the result in a container. Records
 * keep keys in reading order; the switch to the machine's byte order happens only when a property
 * is asked for. The container holds a single walk position, shared by everyone who holds that
 * container.
 */
#include "platform/quicktime/MetaData.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <new>
#include <optional>

#include "platform/framework/Text.h"
#include "platform/quicktime/UserDataAtoms.h"

namespace qt {

namespace {

// The memory image of a 32-bit number in the machine's byte order.
std::string nativeImage(std::uint32_t value) {
    // On a little-endian machine "udta" (0x75647461) comes out as the bytes "atdu"; on a
    // big-endian one it stays "udta".
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i);
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
    }
    return bytes;
}

// Packs the first character into the highest byte, so "trkn" gives 0x74726B6E. The cast to
// unsigned char matters for keys that begin with byte 0xA9: a signed char would extend its sign
// over the bytes already packed.
std::uint32_t readingOrder(std::string_view four) {
    std::uint32_t value = 0;
    for (const char c : four)
        value = (value << 8) | static_cast<unsigned char>(c);
    return value;
}

} // namespace

// Leaves bytes untouched when it returns false, so both callers start from an empty string.
bool StoredMetaDataItem::property(FourCharCode what, std::string &bytes) const {
    switch (what) {
    case kPropertyKeyFormat:
        bytes = nativeImage(record_.keyFormat);
        return true;
    case kPropertyKey:
        // A key of four bytes is a four-character code and comes as one.
        bytes = record_.key.size() == 4 ? nativeImage(readingOrder(record_.key)) : record_.key;
        return true;
    case kPropertyDataType:
        bytes = nativeImage(static_cast<std::uint32_t>(record_.dataType));
        return true;
    case kPropertyValue:
        bytes = record_.value;
        return true;
    case kPropertyLocale:
        bytes = record_.locale;
        return true;
    default:
        return false;
    }
}

// An item whose stored value is empty also returns an empty string; only Lasterror tells that from
// a missing property.
std::string StoredMetaDataItem::GetPropertyString(FourCharCode what) {
    std::string bytes;
    lastError_ = property(what, bytes) ? 0 : kPropertyNotFoundErr;
    return bytes;
}

fw::MemoryBlockPtr StoredMetaDataItem::GetPropertyMemory(FourCharCode what) {
    std::string bytes;
    if (!property(what, bytes)) {
        lastError_ = kPropertyNotFoundErr;
        return nullptr;
    }
    lastError_ = 0;
    return std::make_shared<fw::MemoryBlock>(fw::MemoryBlock::FromBytes(bytes));
}

// Each item holds its own copy of its record, so the container does not depend on the vector
// passed in. Items keep the order of the records.
std::shared_ptr<QTMetaData> QTMetaData::FromRecords(const std::vector<MetaDataRecord> &records) {
    std::vector<std::shared_ptr<QTMetaDataItem>> items;
    items.reserve(records.size());
    for (const MetaDataRecord &record : records)
        items.push_back(std::make_shared<StoredMetaDataItem>(record));
    return std::make_shared<QTMetaData>(std::move(items));
}

std::shared_ptr<QTMetaDataItem> QTMetaData::FirstItem() {
    next_ = 0;
    return NextItem();
}

// At the end the position stays put, so further calls keep returning null until FirstItem is
// called. On a new container this returns the first item.
std::shared_ptr<QTMetaDataItem> QTMetaData::NextItem() {
    if (next_ >= items_.size())
        return nullptr;
    return items_[next_++];
}

namespace {

// Reads a whole decimal number of at most 65535, the most that two bytes hold. Spaces around it
// are dropped and "03" reads as 3, but an empty text, a sign or trailing characters give nothing.
std::optional<std::uint32_t> number(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFF)
        return std::nullopt;
    return value;
}

// "3/12" (or "3" with the count from a separate total) as the eight bytes of a
// "trkn" value: two zero bytes, number, count, two zero bytes.
std::optional<std::string> trackBytes(std::string_view track, std::string_view total) {
    // Without a slash, substr takes the whole text as the number. A count after the slash wins
    // over the separate total; with neither, the count stays 0. "3/" fails as a whole, since its
    // count is empty.
    const std::size_t slash = track.find('/');
    const auto n = number(track.substr(0, slash));
    std::optional<std::uint32_t> count = 0;
    if (slash != std::string_view::npos)
        count = number(track.substr(slash + 1));
    else if (!total.empty())
        count = number(total);
    if (!n || !count)
        return std::nullopt;
    // The braces build the string from eight single characters, zeros included; a C string would
    // end at the first zero. "3/12" gives 0 0 0 3 0 12 0 0, and a number of 300 is stored as 1 44.
    return std::string{'\0',
                       '\0',
                       static_cast<char>(*n >> 8),
                       static_cast<char>(*n & 0xFF),
                       static_cast<char>(*count >> 8),
                       static_cast<char>(*count & 0xFF),
                       '\0',
                       '\0'};
}

// The user-data key that stands for a libavformat tag name, or empty ("\251" is
// the byte 0xA9, MacRoman's "©").
std::string userDataKeyFor(std::string_view key) {
    // "date" and "year" share one key, so a file with both yields two records under it. "track" is
    // absent because its value needs the binary form.
    static const struct {
        const char *name;
        const char *key;
    } map[] = {
        {"title", "\251nam"},    {"artist", "\251ART"},  {"album", "\251alb"},     {"genre", "\251gen"},
        {"date", "\251day"},     {"year", "\251day"},    {"author", "\251aut"},    {"comment", "\251cmt"},
        {"composer", "\251wrt"}, {"encoder", "\251too"}, {"copyright", "\251cpy"}, {"description", "\251des"},
    };
    for (const auto &m : map)
        if (fw::TextEquals(key, m.name))
            return m.key;
    return {};
}

// These tags only decide whose tags are used. "encoder" and "comment" do not count, so a container
// that holds nothing else gives way to a stream with a title.
bool isCommonTag(std::string_view key) {
    return fw::TextEquals(key, "track") || fw::TextEquals(key, "title") || fw::TextEquals(key, "artist") ||
           fw::TextEquals(key, "album") || fw::TextEquals(key, "genre") || fw::TextEquals(key, "date") ||
           fw::TextEquals(key, "year");
}

bool isTrackTotal(std::string_view key) {
    return fw::TextEquals(key, "tracktotal") || fw::TextEquals(key, "totaltracks") ||
           fw::TextEquals(key, "track_total");
}

} // namespace

std::vector<MetaDataRecord> RecordsFromEntries(const std::vector<MetadataEntry> &entries) {
    // The container's tags, unless only a stream carries the common ones.
    int chosen = -1;
    const auto hasCommon = [&](int stream) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const MetadataEntry &e) { return e.stream == stream && isCommonTag(e.key); });
    };
    // When no stream has a common tag either, chosen stays -1 and the container's tags are used
    // after all.
    if (!hasCommon(-1)) {
        for (const MetadataEntry &e : entries) {
            if (e.stream >= 0 && hasCommon(e.stream)) {
                chosen = e.stream;
                break;
            }
        }
    }
    // Collected before the main pass because the total may come after the track tag in the list.
    // The first total that is not empty wins, and its entry is still listed as an item of its own.
    std::string total;
    for (const MetadataEntry &e : entries)
        if (e.stream == chosen && isTrackTotal(e.key) && total.empty())
            total = e.value;

    std::vector<MetaDataRecord> records;
    for (const MetadataEntry &e : entries) {
        if (e.stream != chosen || records.size() >= kMaxItems)
            continue;
        // A track text that does not parse, such as "A1", falls through and is kept as text under
        // its own name.
        if (fw::TextEquals(e.key, "track")) {
            if (const auto bytes = trackBytes(e.value, total)) {
                records.push_back({kKeyFormatUserData, "trkn", kDataTypeBinary, *bytes, e.locale});
                continue;
            }
        }
        const std::string key = userDataKeyFor(e.key);
        if (!key.empty())
            records.push_back({kKeyFormatUserData, key, kDataTypeUTF8, e.value, e.locale});
        else
            records.push_back({kKeyFormatQuickTime, e.key, kDataTypeUTF8, e.value, e.locale});
    }
    return records;
}

std::shared_ptr<MetaDataMovie> MetaDataMovie::Open(const fw::FolderItem &file, const OpenLimits &limits) {
    try {
        const auto movie = ReadMovieMetadata(file.POSIXPath(), limits);
        if (!movie)
            return nullptr;
        // For these files libavformat's entries are set aside and the file is read a second time
        // for its user data.
        const std::vector<MetaDataRecord> records =
            movie->isoMedia ? ReadUserDataRecords(file.POSIXPath()) : RecordsFromEntries(movie->entries);
        return std::make_shared<MetaDataMovie>(movie->formatName, QTMetaData::FromRecords(records));
    } catch (const std::bad_alloc &) {
        // Running out of memory looks to the caller just like a file that cannot be opened.
        return nullptr;
    }
}

} // namespace qt
