// The one atom header reader: each size form against the bytes left in its region.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/atoms/AtomHeader.h"

namespace {

std::string u32(std::uint32_t v) {
    std::string s;
    mp4::AppendU32(s, v);
    return s;
}
std::string u64(std::uint64_t v) {
    std::string s;
    mp4::AppendU64(s, v);
    return s;
}

// `toRegionEnd` marks an atom whose size field is 0, where `size` is worked out from the region
// instead of being read.
struct HeaderCase {
    const char *name;
    std::string bytes; // the region, starting with the header
    mp4::HeaderStatus status;
    std::uint64_t size; // as read (claimed size on PastRegion and BadSize)
    std::uint32_t headerLength;
    bool toRegionEnd;
};

TEST(AtomHeaderTest, EachSizeFormIsBoundedByItsRegion) {
    using S = mp4::HeaderStatus;
    // Sizes include the header. A size of 0 becomes 8 + 10 = 18 for the ten digits, and the 64-bit
    // form has a 16-byte header, so 20 leaves four bytes of payload and 15 is too small. The huge
    // 64-bit size would overflow if it were added to a position, so it must be compared with the
    // bytes that are left.
    const HeaderCase cases[] = {
        {"plain", u32(12) + "free" + "abcd" + "rest", S::Ok, 12, 8, false},
        {"header only", u32(8) + "skip", S::Ok, 8, 8, false},
        {"size 0 runs to the region's end", u32(0) + "mdat" + "0123456789", S::Ok, 18, 8, true},
        {"64-bit form", u32(1) + "mdat" + u64(20) + "1234", S::Ok, 20, 16, false},
        {"64-bit size below its header", u32(1) + "mdat" + u64(15) + "1234567", S::BadSize, 15, 16, false},
        {"64-bit form with no room for the size", u32(1) + "mdat" + "1234", S::TooShort, 0, 8, false},
        {"sizes 2 to 7 are bad", u32(7) + "free", S::BadSize, 7, 8, false},
        {"past the region", u32(100) + "moov" + "abc", S::PastRegion, 100, 8, false},
        {"64-bit size past the region", u32(1) + "mdat" + u64(0xFFFFFFFFFFFFFFF0u), S::PastRegion,
         0xFFFFFFFFFFFFFFF0u, 16, false},
        {"fewer than eight bytes", std::string("\0\0\0", 3), S::TooShort, 0, 8, false},
        {"nothing left", "", S::RegionEnd, 0, 8, false},
    };
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        mp4::AtomHeader h;
        ASSERT_EQ(mp4::ReadAtomHeader(c.bytes, 0, h), c.status);
        // TooShort and RegionEnd give no complete header, so the fields are not compared for those
        // rows.
        if (c.status == S::Ok || c.status == S::BadSize || c.status == S::PastRegion) {
            EXPECT_EQ(h.Size, c.size);
            EXPECT_EQ(h.HeaderLength, c.headerLength);
            EXPECT_EQ(h.ToRegionEnd, c.toRegionEnd);
            EXPECT_EQ(h.Type, c.bytes.substr(4, 4));
        }
    }
}

TEST(AtomHeaderTest, ASourceThatEndsEarlyIsUnreadableNotAnAtom) {
    // The region promises more than the source holds (a file that shrank).
    const std::string bytes = u32(1) + "mdat" + "12";
    // The start is held to the length because substr throws beyond the end; like a short read, the
    // source then returns fewer bytes than asked for, or none.
    const auto shortSource = [&bytes](std::int64_t at, std::size_t count) {
        return bytes.substr(std::min<std::size_t>(static_cast<std::size_t>(at), bytes.size()), count);
    };
    mp4::AtomHeader h;
    // The first eight bytes can be read, but size 1 calls for eight more and only two are there.
    // The region claims 1000 bytes, so the fault lies with the source and the result is not
    // TooShort.
    EXPECT_EQ(mp4::ReadAtomHeader(shortSource, 0, 1000, h), mp4::HeaderStatus::Unreadable);
    EXPECT_EQ(mp4::ReadAtomHeader(shortSource, 10, 1000, h), mp4::HeaderStatus::Unreadable);
}

TEST(AtomHeaderTest, AHeaderInsideARegionIsReadAtItsPosition) {
    // The first atom fills bytes 0 to 7. The second starts at 8 with size 9, so it has one byte of
    // payload and ends at 17, the length of the region.
    const std::string region = u32(8) + "free" + u32(9) + "skip" + "x";
    mp4::AtomHeader h;
    ASSERT_EQ(mp4::ReadAtomHeader(region, 8, h), mp4::HeaderStatus::Ok);
    EXPECT_EQ(h.Start, 8);
    EXPECT_EQ(h.End(), 17);
    EXPECT_EQ(h.PayloadLength(), 1u);
    EXPECT_EQ(mp4::TypeCode(h), 0x736B6970u); // "skip"
    // Reading at the end of the last atom gives RegionEnd and not an error, so a loop that moves
    // on by End() can stop there.
    EXPECT_EQ(mp4::ReadAtomHeader(region, 17, h), mp4::HeaderStatus::RegionEnd);
}

} // namespace
