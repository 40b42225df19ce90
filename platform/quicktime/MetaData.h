#pragma once
// The movie toolbox's metadata as the program reads it: a movie opened from a
// file hands out one metadata container, whose items each answer four properties
// (key format, key, data type, value) by four-character property code.
//
// Items deliver what QuickTime delivered: a four-character code (the key format,
// and any key of exactly four bytes) comes as the memory image of a 32-bit number
// in the machine's byte order, so on this little-endian machine its bytes arrive
// in reverse reading order; the data type comes as a 32-bit number in the
// machine's order; the value comes as its stored bytes.
//
// Where the items come from:
// - MP4, QuickTime and 3GPP files: our own bounded reading of the movie record's
//   user data (UserDataAtoms.h), which keeps key formats, data types and the bytes
//   of texts that libavformat would decode or drop. 3GPP asset atoms are listed
//   under the user-data keys that carry the same tag (titl as "©nam", ...).
// - Every other format: libavformat's tag list (MovieMetadata.h), the common
//   tags under the user-data keys ("title" as "©nam", "track" 3/12 as a binary
//   "trkn"), the rest under their own names with key format "mdta".
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/FolderItem.h"
#include "platform/framework/MemoryBlock.h"
#include "platform/quicktime/FourCharCode.h"
#include "platform/quicktime/MovieMetadata.h"

namespace qt {

// Key formats.
inline constexpr FourCharCode kKeyFormatUserData = FourCC("udta");    // classic user data, OSType keys
inline constexpr FourCharCode kKeyFormatQuickTime = FourCC("mdta");   // reverse-DNS text keys
inline constexpr FourCharCode kKeyFormatiTunesShort = FourCC("itsk"); // iTunes list, OSType keys
inline constexpr FourCharCode kKeyFormatiTunesLong = FourCC("itlk");  // iTunes "----" items

// Item properties.
inline constexpr FourCharCode kPropertyKey = FourCC("key ");
inline constexpr FourCharCode kPropertyKeyFormat = FourCC("keyf");
inline constexpr FourCharCode kPropertyDataType = FourCC("dtyp");
inline constexpr FourCharCode kPropertyValue = FourCC("valu");
inline constexpr FourCharCode kPropertyLocale = FourCC("loca");

// Data types, as QuickTime and the iTunes list number them.
enum MetaDataType : std::int32_t {
    kDataTypeBinary = 0,
    kDataTypeUTF8 = 1,
    kDataTypeUTF16BE = 2,
    kDataTypeMacEncodedText = 3, // in iTunes lists: Shift_JIS
    kDataTypeSignedIntegerBE = 21,
    kDataTypeUnsignedIntegerBE = 22,
};

// Lasterror after asking for a property the item does not have.
inline constexpr int kPropertyNotFoundErr = -2195;

// One metadata item as stored: key in reading order (four bytes for OSType keys).
struct MetaDataRecord {
    FourCharCode keyFormat = kKeyFormatUserData;
    std::string key;
    std::int32_t dataType = kDataTypeBinary;
    std::string value;  // the stored bytes
    std::string locale; // ISO 639-2 language ("jpn") when the file names one

    friend bool operator==(const MetaDataRecord &, const MetaDataRecord &) = default;
};

// One item of a metadata container (the plug-in pack's QTMetaDataItemMBS).
class QTMetaDataItem {
public:
    virtual ~QTMetaDataItem() = default;
    // The bytes of the property named by what; empty with Lasterror set when none.
    virtual std::string GetPropertyString(FourCharCode what) = 0;
    // The same bytes as a memory block; null with Lasterror set when none.
    virtual fw::MemoryBlockPtr GetPropertyMemory(FourCharCode what) = 0;
    // The result of the last call: 0 for success.
    virtual int Lasterror() const = 0;
};

// An item over a stored record.
class StoredMetaDataItem : public QTMetaDataItem {
public:
    explicit StoredMetaDataItem(MetaDataRecord record) : record_(std::move(record)) {}
    std::string GetPropertyString(FourCharCode what) override;
    fw::MemoryBlockPtr GetPropertyMemory(FourCharCode what) override;
    int Lasterror() const override { return lastError_; }
    const MetaDataRecord &Record() const { return record_; }

private:
    bool property(FourCharCode what, std::string &bytes) const;
    MetaDataRecord record_;
    int lastError_ = 0;
};

// A movie's metadata container (the plug-in pack's QTMetaDataMBS).
class QTMetaData {
public:
    QTMetaData() = default;
    explicit QTMetaData(std::vector<std::shared_ptr<QTMetaDataItem>> items) : items_(std::move(items)) {}
    static std::shared_ptr<QTMetaData> FromRecords(const std::vector<MetaDataRecord> &records);

    int CountItems() const { return static_cast<int>(items_.size()); }
    // The walk over the items in the container's order; null at the end. The
    // container remembers where the walk stands; FirstItem starts it again.
    std::shared_ptr<QTMetaDataItem> FirstItem();
    std::shared_ptr<QTMetaDataItem> NextItem();

private:
    std::vector<std::shared_ptr<QTMetaDataItem>> items_;
    std::size_t next_ = 0;
};

// A movie file opened for its metadata (what the program got from opening a
// file as an editable movie and asking it for its metadata).
class MetaDataMovie {
public:
    MetaDataMovie(std::string formatName, std::shared_ptr<QTMetaData> metaData)
        : formatName_(std::move(formatName)), metaData_(std::move(metaData)) {}

    // Opens file with libavformat (within limits.timeout) and collects its items.
    // Null when the file is missing, not a regular file, not a movie (nothing
    // libavformat can open with an audio or video stream) or too slow to open.
    // Never throws.
    static std::shared_ptr<MetaDataMovie> Open(const fw::FolderItem &file, const OpenLimits &limits = {});

    // libavformat's name for the container format.
    const std::string &FormatName() const { return formatName_; }
    // The movie's metadata container (every opened movie has one, maybe empty).
    std::shared_ptr<QTMetaData> MetaData() const { return metaData_; }

private:
    std::string formatName_;
    std::shared_ptr<QTMetaData> metaData_;
};

// libavformat's tags as items (see the top of this file): the container's tags,
// or, when those hold none of the common tags, the first stream's that does (Ogg
// keeps its comments on the stream).
std::vector<MetaDataRecord> RecordsFromEntries(const std::vector<MetadataEntry> &entries);

} // namespace qt
