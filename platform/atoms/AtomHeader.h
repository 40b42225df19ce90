#pragma once
// The one reader of MP4 / QuickTime / 3GPP atom headers, for every walker of atoms
// in the program (the container tools, the movie toolbox, the title tool). Each
// header is checked against the bytes left in its region before it is used:
// - a size of 0 runs to the end of the region (ToRegionEnd);
// - a size of 1 is the 64-bit form: the size follows the type, the header is 16 bytes;
// - a size of 2 to 7, or a 64-bit size below 16, is bad;
// - an atom that runs past the region's end is reported as such, with Size as claimed.
// Nothing past the header is read, so nothing is allocated for an unchecked size.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/atoms/BigEndian.h"

namespace mp4 {

struct AtomHeader {
    std::int64_t Start = 0;         // position of the size field
    std::uint64_t Size = 0;         // the whole atom, header included
    std::uint32_t HeaderLength = 8; // 16 for the 64-bit size form
    std::string Type;               // the four type bytes as they stand
    bool ToRegionEnd = false;       // the size field was 0: the atom runs to the region's end
    std::uint64_t PayloadLength() const { return Size - HeaderLength; }
    std::int64_t End() const { return Start + static_cast<std::int64_t>(Size); }
};

enum class HeaderStatus {
    Ok,
    RegionEnd,  // no bytes left in the region
    TooShort,   // fewer bytes left than a header needs
    BadSize,    // a size field of 2 to 7, or a 64-bit size below 16
    PastRegion, // the atom runs past the region's end
    Unreadable, // the source gave fewer bytes than the region promised
};

// Reads the atom header at pos of the region that ends at end. read(offset, count)
// answers the count bytes at offset as a std::string (fewer when the source ends
// first; it may also throw). On Ok the header is complete; on PastRegion and
// BadSize it is filled as read.
template <class Read>
requires std::invocable<Read &, std::int64_t, std::size_t>
    HeaderStatus ReadAtomHeader(Read &&read, std::int64_t pos, std::int64_t end, AtomHeader &header) {
    if (pos >= end)
        return HeaderStatus::RegionEnd;
    const std::uint64_t left = static_cast<std::uint64_t>(end - pos);
    if (left < 8)
        return HeaderStatus::TooShort;
    const std::string head = read(pos, std::size_t{8});
    if (head.size() != 8)
        return HeaderStatus::Unreadable;
    header = AtomHeader{};
    header.Start = pos;
    header.Type = head.substr(4, 4);
    const std::uint32_t size32 = ReadU32(head, 0);
    if (size32 == 0) {
        header.Size = left;
        header.ToRegionEnd = true;
        return HeaderStatus::Ok;
    }
    if (size32 == 1) {
        if (left < 16)
            return HeaderStatus::TooShort;
        const std::string large = read(pos + 8, std::size_t{8});
        if (large.size() != 8)
            return HeaderStatus::Unreadable;
        header.HeaderLength = 16;
        header.Size = ReadU64(large, 0);
        if (header.Size < 16)
            return HeaderStatus::BadSize;
    } else if (size32 < 8) {
        header.Size = size32;
        return HeaderStatus::BadSize;
    } else {
        header.Size = size32;
    }
    return header.Size > left ? HeaderStatus::PastRegion : HeaderStatus::Ok;
}

// The header at pos of a region held in memory (the region ends with the bytes).
HeaderStatus ReadAtomHeader(std::string_view region, std::size_t pos, AtomHeader &header);

// The four type bytes as a number, the first in the most significant byte.
inline std::uint32_t TypeCode(const AtomHeader &header) {
    return header.Type.size() == 4 ? ReadU32(header.Type, 0) : 0;
}

} // namespace mp4
