/*
 * Checks typed reads and writes on a block of bytes, and the seeded random numbers of the same
 * framework. Values go in through the setters and the whole block is then compared as hex text, so
 * a wrong byte order and a stray write both show. Two tests are tables of lambdas, and each row
 * gets a fresh block, so no row depends on an earlier one. Access outside the block is expected to
 * throw and to leave the bytes as they were.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "platform/framework/Exceptions.h"
#include "platform/framework/MemoryBlock.h"
#include "platform/framework/Random.h"

using fw::MemoryBlock;

namespace {

// Two lower-case digits a byte, high half first. The loop variable is unsigned so that bytes from
// 0x80 up cannot give a negative index: 0xAB gives 10 and 11, hence "ab".
std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

TEST(MemoryBlock, NewBlockIsZeroFilledLittleEndianAndResizesKeepingBytes) {
    MemoryBlock block(6);
    EXPECT_EQ(block.Size(), 6u);
    EXPECT_TRUE(block.LittleEndian());
    EXPECT_EQ(block.ToString(), std::string(6, '\0'));

    block.SetStringValue(0, "abcdef");
    block.SetSize(8);
    // The explicit length keeps the two zero bytes. Made from the literal alone, the string would
    // stop at the first zero and hold six characters.
    EXPECT_EQ(block.ToString(), std::string("abcdef\0\0", 8));
    block.SetSize(3);
    EXPECT_EQ(block.ToString(), "abc");
    EXPECT_EQ(MemoryBlock::FromBytes("xyz").StringValue(1, 2), "yz");
}

TEST(MemoryBlock, ValuesFollowTheByteOrderFlag) {
    struct Case {
        const char *what;
        std::function<void(MemoryBlock &)> write;
        std::function<std::uint64_t(const MemoryBlock &)> read;
        // Results of different widths are widened to 64 bits for one comparison. The signed row is
        // sign-extended on both sides, so -2 is 0xfffffffffffffffe here although only four bytes
        // were stored.
        std::uint64_t value;
        const char *bigEndian;
        const char *littleEndian;
    };
    const std::vector<Case> cases = {
        {"UInt16", [](MemoryBlock &b) { b.SetUInt16Value(1, 0x0102); },
         [](const MemoryBlock &b) { return b.UInt16Value(1); }, 0x0102, "0001020000000000000000",
         "0002010000000000000000"},
        {"UInt32", [](MemoryBlock &b) { b.SetUInt32Value(2, 0x01020304); },
         [](const MemoryBlock &b) { return b.UInt32Value(2); }, 0x01020304, "0000010203040000000000",
         "0000040302010000000000"},
        {"Int32 -2", [](MemoryBlock &b) { b.SetInt32Value(0, -2); },
         [](const MemoryBlock &b) { return static_cast<std::uint64_t>(b.Int32Value(0)); },
         static_cast<std::uint64_t>(std::int64_t{-2}), "fffffffe00000000000000", "feffffff00000000000000"},
        {"UInt64", [](MemoryBlock &b) { b.SetUInt64Value(3, 0x0102030405060708ULL); },
         [](const MemoryBlock &b) { return b.UInt64Value(3); }, 0x0102030405060708ULL,
         "0000000102030405060708", "0000000807060504030201"},
        {"UInt8", [](MemoryBlock &b) { b.SetUInt8Value(10, 0xAB); },
         [](const MemoryBlock &b) { return b.UInt8Value(10); }, 0xAB, "00000000000000000000ab",
         "00000000000000000000ab"},
    };
    for (const Case &c : cases) {
        for (bool little : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (little ? " little" : " big"));
            // Eleven bytes let the eight-byte row end exactly at the block's end (3 + 8 = 11) and
            // put the single byte at the last offset, 10. The odd offsets show that values need no
            // alignment.
            MemoryBlock block(11);
            block.SetLittleEndian(little);
            c.write(block);
            EXPECT_EQ(hex(block.ToString()), little ? c.littleEndian : c.bigEndian);
            EXPECT_EQ(c.read(block), c.value);
        }
    }
}

TEST(MemoryBlock, EveryAccessOutsideTheBlockThrows) {
    // Adding the four bytes of a UInt32 to huge - 1 goes past the largest 64-bit number, so a
    // bounds check that sums offset and width would overflow on that row.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char *what;
        std::function<void(MemoryBlock &)> access;
        bool throws;
    };
    const std::vector<Case> cases = {
        {"UInt8 at last byte", [](MemoryBlock &b) { b.UInt8Value(7); }, false},
        {"UInt8 at size", [](MemoryBlock &b) { b.UInt8Value(8); }, true},
        {"UInt8 negative", [](MemoryBlock &b) { b.SetUInt8Value(-1, 0); }, true},
        {"UInt16 straddling the end", [](MemoryBlock &b) { b.UInt16Value(7); }, true},
        {"UInt32 at 4", [](MemoryBlock &b) { b.SetUInt32Value(4, 1); }, false},
        {"UInt32 at 5", [](MemoryBlock &b) { b.SetUInt32Value(5, 1); }, true},
        {"UInt64 at 0", [](MemoryBlock &b) { b.UInt64Value(0); }, false},
        {"UInt64 at 1", [](MemoryBlock &b) { b.Int64Value(1); }, true},
        {"UInt32 at a huge offset", [huge](MemoryBlock &b) { b.UInt32Value(huge - 1); }, true},
        {"StringValue empty at the end", [](MemoryBlock &b) { b.StringValue(8, 0); }, false},
        {"StringValue past the end", [](MemoryBlock &b) { b.StringValue(6, 3); }, true},
        {"StringValue negative length", [](MemoryBlock &b) { b.StringValue(0, -1); }, true},
        {"StringValue huge length", [huge](MemoryBlock &b) { b.StringValue(1, huge); }, true},
        {"SetStringValue too long", [](MemoryBlock &b) { b.SetStringValue(4, "abcde"); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemoryBlock block(8);
        // Known contents make a partial write visible. Five characters at offset 4 need nine
        // bytes; had the four that fit been copied, the block would read "ABCDabcd".
        block.SetStringValue(0, "ABCDEFGH");
        if (c.throws) {
            EXPECT_THROW(c.access(block), fw::OutOfBoundsException);
            EXPECT_EQ(block.ToString(), "ABCDEFGH"); // a refused write changes nothing
        } else {
            EXPECT_NO_THROW(c.access(block));
        }
    }
    // A default block has size 0, so even offset 0 lies outside it.
    MemoryBlock empty;
    EXPECT_THROW(empty.UInt8Value(0), fw::OutOfBoundsException);
}

TEST(Random, RndStaysInTheHalfOpenUnitRangeAndRepeatsAfterSeeding) {
    fw::SeedRnd(42);
    std::vector<double> first;
    // ASSERT ends the test at the first value out of range instead of reporting thousands. Only
    // the first five values are kept, enough to compare the sequence after seeding again.
    for (int i = 0; i < 10000; ++i) {
        const double r = fw::Rnd();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        if (i < 5)
            first.push_back(r);
    }
    fw::SeedRnd(42);
    for (double expected : first)
        EXPECT_EQ(fw::Rnd(), expected);
}
