#pragma once
// Bounded reading of MP4/3GPP atoms. Every header, size form and field is
// checked against the enclosing region and the bytes at hand before it is
// used; nothing is allocated for a size that has not been checked.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/framework/BinaryStream.h"

namespace tools {

// A failure a tool foresees; its message is the log line that reports it.
class ToolFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Big-endian fields of a payload held in memory. Reads outside the payload
// throw std::out_of_range; callers check Has() first where a short payload is
// an expected case.
class PayloadView {
public:
    explicit PayloadView(std::string_view bytes) : mBytes(bytes) {}
    std::uint64_t Size() const { return mBytes.size(); }
    bool Has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= mBytes.size() && count <= mBytes.size() - offset;
    }
    std::uint8_t U8(std::uint64_t offset) const { return static_cast<std::uint8_t>(at(offset, 1)[0]); }
    std::uint16_t U16(std::uint64_t offset) const { return static_cast<std::uint16_t>(be(offset, 2)); }
    std::uint32_t U32(std::uint64_t offset) const { return static_cast<std::uint32_t>(be(offset, 4)); }
    std::uint64_t U64(std::uint64_t offset) const { return be(offset, 8); }
    std::string_view Bytes(std::uint64_t offset, std::uint64_t count) const { return at(offset, count); }

private:
    std::string_view at(std::uint64_t offset, std::uint64_t count) const;
    std::uint64_t be(std::uint64_t offset, int width) const;
    std::string_view mBytes;
};

// Appending and storing big-endian values in byte texts.
void AppendU16(std::string &bytes, std::uint16_t value);
void AppendU32(std::string &bytes, std::uint32_t value);
void AppendU64(std::string &bytes, std::uint64_t value);
// Stores value over the bytes at offset; throws std::out_of_range outside.
void StoreU32(std::string &bytes, std::uint64_t offset, std::uint32_t value);
void StoreU64(std::string &bytes, std::uint64_t offset, std::uint64_t value);

// Atom types and container paths compare without regard to ASCII letter case.
bool SameText(std::string_view a, std::string_view b);

struct AtomHeader {
    std::int64_t Start = 0;        // position of the size field
    std::uint64_t Size = 0;        // the whole atom, header included
    std::uint32_t HeaderLength = 8; // 16 for the 64-bit size form
    std::string Type;              // the four type bytes as they stand
    bool ToRegionEnd = false;      // the size field was 0: the atom runs to the region's end
    std::uint64_t PayloadLength() const { return Size - HeaderLength; }
    std::int64_t End() const { return Start + static_cast<std::int64_t>(Size); }
};

enum class HeaderStatus {
    Ok,
    RegionEnd,  // no bytes left in the region
    TooShort,   // fewer bytes left than a header needs
    BadSize,    // a size field of 2 to 7, or a 64-bit size below 16
    PastRegion, // the atom runs past the region's end
};

// Reads the atom header at pos of the region that ends at end. On Ok the
// header is complete; on PastRegion it is filled as read (Size as claimed).
// A short read inside the region (the file shrank) throws ToolFailure.
HeaderStatus ReadAtomHeader(fw::BinaryStream &in, std::int64_t pos, std::int64_t end, AtomHeader &header);

// Exactly count bytes at pos; a short read throws ToolFailure.
std::string ReadExactly(fw::BinaryStream &in, std::int64_t pos, std::uint64_t count);

// The log line for an input that ends before its atoms do.
extern const char *const kTruncatedInputMessage;

} // namespace tools
