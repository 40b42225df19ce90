/*
 * Exercises a thin layer of file and memory helpers that pass streams and memory blocks around as
 * shared references. Opening reports failure with a null stream, whereas using a null stream or
 * block, or running past a block's end, throws. A read may create, fill or drop the caller's
 * block, and a seek returns the resulting position, which the tests also use to ask where a stream
 * stands. The block tests then cover byte order, allocation and conversion between four-character
 * codes and numbers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/OrlanLapperBinary.h"
#include "platform/framework/Exceptions.h"
#include "tests/support/TempFolder.h"

using namespace OrlanLapper;

namespace {

// The test framework builds a new fixture for every test, so no test sees another's files. The
// helper rewrites "data" on each call, which lets looped cases start from the same bytes at
// position 0.
class OrlanLapperBinaryTest : public ::testing::Test {
protected:
    Stream open(const std::string &bytes, std::int32_t mode = 1) {
        vmtest::writeFile(temp / "data", bytes);
        return FileOpen(temp / "data", mode);
    }
    vmtest::TempFolder temp;
};

// The flag affects how numbers in the block are read, not the stored bytes, so the same text can
// be compared under either setting.
Block blockOf(const std::string &bytes, bool little) {
    auto block = std::make_shared<fw::MemoryBlock>(fw::MemoryBlock::FromBytes(bytes));
    block->SetLittleEndian(little);
    return block;
}

} // namespace

// Mode 0 opens for reading, mode 1 for reading and writing, and other modes give none. Folders,
// missing files and empty items give none as well, without an exception.
TEST_F(OrlanLapperBinaryTest, FileOpenAndFileCreateGiveNoneWhenTheyCannot) {
    vmtest::writeFile(temp / "file", "content");
    std::filesystem::create_directories(temp / "dir");
    struct Case {
        const char *what;
        // Held as a function so that the open happens inside the loop, under the trace naming its
        // case, and not while the table is built.
        std::function<Stream()> open;
        bool stream, writable;
    };
    const std::vector<Case> cases = {
        {"mode 0", [&] { return FileOpen(temp / "file", 0); }, true, false},
        {"mode 1", [&] { return FileOpen(temp / "file", 1); }, true, true},
        {"mode 2", [&] { return FileOpen(temp / "file", 2); }, false, false},
        {"mode -1", [&] { return FileOpen(temp / "file", -1); }, false, false},
        {"missing file", [&] { return FileOpen(temp / "missing", 0); }, false, false},
        {"missing folders", [&] { return FileOpen(temp / "m/n/file", 1); }, false, false},
        {"folder", [&] { return FileOpen(temp / "dir", 0); }, false, false},
        {"item of none", [] { return FileOpen(Item(), 0); }, false, false},
        {"create of none", [] { return FileCreate(Item()); }, false, false},
        {"create a folder", [&] { return FileCreate(temp / "dir"); }, false, false},
        {"create below a missing top", [] { return FileCreate("/vm-no-such-top/a/b"); }, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Stream s = c.open();
        // Ends the test at the first mismatch. The writable field has meaning only where a stream
        // is expected.
        ASSERT_EQ(s != nullptr, c.stream);
        if (s) {
            EXPECT_EQ(s->Writable(), c.writable);
            EXPECT_EQ(s->Position(), 0u);
        }
    }
    EXPECT_FALSE(vmtest::exists(temp / "m")); // opening creates no folder
}

TEST_F(OrlanLapperBinaryTest, FileCreateReplacesAndMakesMissingFolders) {
    vmtest::writeFile(temp / "old", "old content");
    Stream s = FileCreate(temp / "old");
    ASSERT_TRUE(s);
    // The old content is gone as soon as the file is created, before anything is written.
    EXPECT_EQ(s->Length(), 0u);
    FileWrite(s, blockOf("moov", false), 4);
    FileClose(s);
    // Closing none must do nothing, so callers can close without checking whether the open
    // succeeded.
    FileClose(nullptr);
    // The old text was longer than these four bytes, so any tail left over from it would show
    // here.
    EXPECT_EQ(vmtest::readFile(temp / "old"), "moov");

    Stream fresh = FileCreate(temp / "a/b/out.mp4");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "a/b"));
}

// A count of 0 or less drops the block and leaves the position alone. With no block, one of
// exactly the count is made and zero-filled, so 4 bytes from position 10 of 12 give "CD" and two
// zeros. An existing block keeps its size and whatever bytes the read does not reach. Order 1 sets
// the flag to big-endian, 2 to little-endian, and 0 leaves it as it is.
TEST_F(OrlanLapperBinaryTest, FileReadFollowsItsBlockRules) {
    const std::string bytes("\x00\x00\x01\x02moovABCD", 12);
    struct Case {
        const char *what;
        std::uint64_t start;
        Block block; // before
        std::int32_t count, order;
        std::optional<std::string> contents; // none: the block becomes none
        bool little;
        std::uint64_t positionAfter;
    };
    const std::vector<Case> cases = {
        {"count 0 makes none", 4, blockOf("keep", false), 0, 1, std::nullopt, false, 4},
        {"negative count makes none", 4, nullptr, -3, 1, std::nullopt, false, 4},
        {"new block, big-endian", 0, nullptr, 4, 1, std::string("\x00\x00\x01\x02", 4), false, 4},
        {"new block, little-endian", 4, nullptr, 4, 2, std::string("moov"), true, 8},
        {"order 0 keeps the default", 4, nullptr, 4, 0, std::string("moov"), true, 8},
        {"order 0 keeps the block's flag", 4, blockOf("____", false), 4, 0, std::string("moov"), false, 8},
        {"larger block keeps its size and tail", 4, blockOf("________", true), 4, 1, std::string("moov____"),
         false, 8},
        {"past the end copies what is there", 10, nullptr, 4, 1, std::string("CD\0\0", 4), false, 12},
        {"past the end into a block keeps its tail", 10, blockOf("wxyz", false), 4, 1, std::string("CDyz"),
         false, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Stream s = open(bytes, 0);
        FileSeek(s, c.start, 0);
        // The read may replace or clear this reference, which the constant case does not allow.
        // The copy still points to the same block, so its bytes do change in place.
        Block block = c.block;
        FileRead(s, block, c.count, c.order);
        // Must hold before the contents are compared, because a case that expects none has no
        // contents to read.
        ASSERT_EQ(block != nullptr, c.contents.has_value());
        if (block) {
            EXPECT_EQ(block->ToString(), *c.contents);
            EXPECT_EQ(block->LittleEndian(), c.little);
        }
        EXPECT_EQ(FileSeek(s, 0, 1), c.positionAfter);
    }
}

TEST_F(OrlanLapperBinaryTest, FileReadAndFileWriteNeverPassTheBlock) {
    Stream s = open("0123456789");
    Block small = blockOf("ab", false);
    // The size check comes before any transfer: asking for 4 bytes into a block of 2 throws with
    // both the block and the stream position untouched, instead of reading part of them.
    EXPECT_THROW(FileRead(s, small, 4, 1), fw::OutOfBoundsException);
    EXPECT_EQ(small->ToString(), "ab");
    EXPECT_EQ(s->Position(), 0u);
    // The same holds for writing. Three bytes from a two-byte block write nothing, not even the
    // two that exist.
    EXPECT_THROW(FileWrite(s, small, 3), fw::OutOfBoundsException);
    EXPECT_EQ(vmtest::readFile(temp / "data"), "0123456789");

    Block none;
    // A missing block is fine for a read, which would make one, so it is the missing stream that
    // throws here. For a write both must exist.
    EXPECT_THROW(FileRead(nullptr, none, 4, 1), fw::NilObjectException);
    EXPECT_THROW(FileWrite(s, nullptr, 1), fw::NilObjectException);
    EXPECT_THROW(FileWrite(nullptr, small, 1), fw::NilObjectException);
    EXPECT_THROW(FileSeek(nullptr, 0, 0), fw::NilObjectException);
}

// Origin 0 sets the position, 1 adds the offset to it, 2 subtracts the offset from the file's
// length, and other origins go to 0 whatever the offset. From the end of 16 bytes, offset 8 gives
// 16 - 8 = 8.
TEST_F(OrlanLapperBinaryTest, FileSeekMovesByEveryOrigin) {
    struct Case {
        const char *what;
        std::uint64_t start, offset;
        std::int32_t origin;
        std::uint64_t result;
    };
    // Offsets are unsigned, so a step back is written as its wrapped value: 10 + (2^64 - 4) wraps
    // to 6.
    const std::uint64_t minus4 = ~std::uint64_t{0} - 3; // 2^64 - 4
    for (const Case &c : std::vector<Case>{{"absolute", 3, 7, 0, 7},
                                           {"absolute past the end", 3, 50, 0, 50},
                                           {"relative forward", 3, 4, 1, 7},
                                           {"relative 2^64-4 steps back 4", 10, minus4, 1, 6},
                                           {"relative 0 tells the position", 5, 0, 1, 5},
                                           {"from the end, 0", 3, 0, 2, 16},
                                           {"from the end, 8", 3, 8, 2, 8},
                                           {"origin 3 goes to the start", 9, 5, 3, 0},
                                           {"origin -1 goes to the start", 9, 5, -1, 0}}) {
        SCOPED_TRACE(c.what);
        Stream s = open("0123456789ABCDEF");
        FileSeek(s, c.start, 0);
        EXPECT_EQ(FileSeek(s, c.offset, c.origin), c.result);
        EXPECT_EQ(s->Position(), c.result);
    }

    // A target past what a file can hold fails clearly and leaves the position.
    Stream s = open("0123456789ABCDEF");
    // From position 2, four back would be -2, and 17 before the end of 16 bytes would be -1. Both
    // must throw instead of wrapping into huge positions.
    FileSeek(s, 2, 0);
    EXPECT_THROW(FileSeek(s, minus4, 1), fw::IOException); // before the start
    EXPECT_THROW(FileSeek(s, 17, 2), fw::IOException);     // before the start, from the end
    EXPECT_THROW(FileSeek(s, minus4, 0), fw::IOException); // absolute, too far
    EXPECT_EQ(s->Position(), 2u);
}

TEST_F(OrlanLapperBinaryTest, FilesBeyondFourGiBKeepTheirPositions) {
    // Just above 2^32, so a position cut to 32 bits anywhere would show up as 8.
    const std::uint64_t big = (std::uint64_t{1} << 32) + 8;
    Stream s = FileCreate(temp / "big.mp4");
    ASSERT_TRUE(s);
    s->SetLength(big); // sparse
    EXPECT_EQ(FileSeek(s, 0, 2), big);
    FileWrite(s, blockOf("mdat", false), 4);
    // The write ended at big + 4, so four back is where "mdat" starts. This checks the wrapped
    // step above 4 GiB as well.
    EXPECT_EQ(FileSeek(s, ~std::uint64_t{0} - 3, 1), big); // 4 back
    Block block;
    // Reaches the same place from the other side, as the file is now big + 4 long and the offset
    // counts back from its end.
    FileSeek(s, 4, 2);
    FileRead(s, block, 4, 1);
    EXPECT_EQ(block->ToString(), "mdat");
    EXPECT_EQ(FileSeek(s, 0, 1), big + 4);
}

// Numbers are stored high byte first whatever the block's own flag says, and the flag is left
// alone. Bytes 00 00 01 02 read as 1 * 256 + 2 = 258, both as four bytes at 0 and as two bytes at
// 2.
TEST(OrlanLapperBlocks, BigEndianAccessorsIgnoreTheBlockFlag) {
    for (bool little : {false, true}) {
        SCOPED_TRACE(little ? "little-endian block" : "big-endian block");
        Block block = blockOf(std::string("\x00\x00\x01\x02\x00\x00\x00\x00", 8), little);
        EXPECT_EQ(GetDWORD(block, 0), 258u);
        EXPECT_EQ(GetWORD(block, 2), 258u);
        SetDWORD(block, 4, 1);
        EXPECT_EQ(block->StringValue(4, 4), std::string("\x00\x00\x00\x01", 4));
        SetWORD(block, 0, 0xABCD);
        EXPECT_EQ(block->StringValue(0, 2), "\xAB\xCD");
        EXPECT_EQ(block->LittleEndian(), little);
    }

    struct Case {
        const char *what;
        std::function<void(const Block &)> access;
    };
    // The whole width must fit, not only the first byte: four bytes at 5 would need byte 8 of a
    // block that ends at 7. A refused write leaves the block as it was.
    for (const Case &c :
         std::vector<Case>{{"GetDWORD straddling", [](const Block &b) { GetDWORD(b, 5); }},
                           {"GetWORD at size", [](const Block &b) { GetWORD(b, 8); }},
                           {"SetDWORD negative", [](const Block &b) { SetDWORD(b, -1, 0); }},
                           {"SetWORD straddling", [](const Block &b) { SetWORD(b, 7, 0); }}}) {
        SCOPED_TRACE(c.what);
        Block block = blockOf("12345678", true);
        EXPECT_THROW(c.access(block), fw::OutOfBoundsException);
        EXPECT_EQ(block->ToString(), "12345678");
    }
    EXPECT_THROW(GetDWORD(nullptr, 0), fw::NilObjectException);
    EXPECT_THROW(SetWORD(nullptr, 0, 1), fw::NilObjectException);
}

TEST(OrlanLapperBlocks, GetMemAndFreeMemReplaceTheReference) {
    Block block = blockOf("old", false);
    // A second reference to the old block shows that GetMem swaps the caller's reference and does
    // not resize in place. Other holders keep the old bytes, even after FreeMem.
    Block held = block;
    GetMem(block, 6, 0);
    EXPECT_NE(block, held);
    EXPECT_EQ(block->ToString(), std::string(6, '\0'));
    EXPECT_TRUE(block->LittleEndian()); // the framework's default
    GetMem(block, 2, 1);
    EXPECT_FALSE(block->LittleEndian());
    // Size 0 gives an empty block and not none, unlike a read with count 0. The last argument
    // follows the same byte order numbers as FileRead.
    GetMem(block, 0, 2);
    EXPECT_EQ(block->Size(), 0u);
    EXPECT_TRUE(block->LittleEndian());
    EXPECT_THROW(GetMem(block, -1, 0), fw::OutOfBoundsException);
    FreeMem(block);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(held->ToString(), "old");
}

// The first character becomes the highest byte, so "moov" is 0x6D6F6F76. Codes are signed, hence a
// first byte of 0x80 or more gives a negative number, and the conversion back must still restore
// all four bytes, zeros included.
TEST(OrlanLapperBlocks, WordsAndFourCharacterCodes) {
    EXPECT_EQ(DWORDStr(0x6D6F6F76), "moov");
    EXPECT_EQ(WORDStr(1), std::string("\x00\x01", 2));
    EXPECT_EQ(DWORDStr(0x00FF0001), std::string("\x00\xFF\x00\x01", 4));
    struct Case {
        std::string text;
        std::int32_t code;
    };
    for (const Case &c : std::vector<Case>{{"moov", 0x6D6F6F76},
                                           {"drm ", 0x64726D20},
                                           {"\xA9nam", static_cast<std::int32_t>(0xA96E616DU)},
                                           {"\xFF\xFF\xFF\xFF", -1}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FourCC2DWORD(c.text), c.code);
        EXPECT_EQ(DWORD2FourCC(c.code), c.text);
    }
    // Short text is filled up with zero bytes on the right, and only the first four characters of
    // longer text count.
    EXPECT_EQ(FourCC2DWORD("ab"), 0x61620000);
    EXPECT_EQ(FourCC2DWORD("moovXX"), 0x6D6F6F76);
}

// Growing adds null references, shrinking keeps the elements at the front, and a negative length
// empties the list like 0 does.
TEST(OrlanLapperArrays, SetLengthAndLength) {
    std::vector<Block> blocks;
    EXPECT_EQ(Length(blocks), 0);
    SetLength(blocks, 3);
    EXPECT_EQ(Length(blocks), 3);
    EXPECT_EQ(blocks[2], nullptr);
    blocks[0] = blockOf("x", false);
    SetLength(blocks, 1);
    EXPECT_EQ(blocks[0]->ToString(), "x");
    SetLength(blocks, 0);
    EXPECT_EQ(Length(blocks), 0);
    SetLength(blocks, -1);
    EXPECT_EQ(Length(blocks), 0);
}
