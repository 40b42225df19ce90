/*
 * Tests the file stream against real files in a temporary folder: byte order, reads at and past
 * the end, growing and cutting, read-ahead, offsets above 4 GiB and failures. Reads, writes and
 * length changes share one position, and the tests pin down how each moves it or leaves it.
 * Running out of data is not an error: it gives a short result and sets the end-of-file state. A
 * request that cannot be met throws and leaves position and contents alone. Several results are
 * also compared with the bytes on disk, not only with what the stream reads back.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/framework/BinaryStream.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/FolderItem.h"
#include "platform/framework/MemoryBlock.h"
#include "tests/support/TempFolder.h"

using fw::BinaryStream;
using fw::FolderItem;

namespace {

// GoogleTest builds a new fixture for each test, so each has its own folder and names such as
// "data" cannot clash.
class BinaryStreamTest : public ::testing::Test {
protected:
    FolderItem file(const std::string &name) { return *FolderItem::FromPath(temp / name); }
    // Replaces the file "data" with these bytes and opens it; pass false to get a stream that
    // refuses writes.
    std::shared_ptr<BinaryStream> withBytes(const std::string &bytes, bool writable = true) {
        vmtest::writeFile(temp / "data", bytes);
        return file("data").OpenAsBinaryFile(writable);
    }
    vmtest::TempFolder temp;
};

} // namespace

TEST_F(BinaryStreamTest, ValuesUseTheStreamByteOrderBigEndianByDefault) {
    struct Case {
        const char *what;
        std::function<void(BinaryStream &)> write;
        std::function<std::uint64_t(BinaryStream &)> read;
        std::uint64_t value;
        std::string bigEndian;
    };
    // Values in this table must hold no zero byte, because a string made from a literal ends at
    // the first one. The case of -2 checks the sign: widened to 64 bits it must be
    // 0xFFFFFFFFFFFFFFFE, not 0x00000000FFFFFFFE.
    const std::vector<Case> cases = {
        {"8", [](BinaryStream &s) { s.WriteUInt8(0x81); }, [](BinaryStream &s) { return s.ReadUInt8(); },
         0x81, "\x81"},
        {"16", [](BinaryStream &s) { s.WriteUInt16(0x0102); }, [](BinaryStream &s) { return s.ReadUInt16(); },
         0x0102, "\x01\x02"},
        {"32", [](BinaryStream &s) { s.WriteUInt32(0x6D6F6F76); },
         [](BinaryStream &s) { return s.ReadUInt32(); }, 0x6D6F6F76, "moov"},
        {"64", [](BinaryStream &s) { s.WriteUInt64(0x0102030405060708ULL); },
         [](BinaryStream &s) { return s.ReadUInt64(); }, 0x0102030405060708ULL,
         "\x01\x02\x03\x04\x05\x06\x07\x08"},
        {"Int32 -2", [](BinaryStream &s) { s.WriteInt32(-2); },
         [](BinaryStream &s) { return static_cast<std::uint64_t>(s.ReadInt32()); },
         static_cast<std::uint64_t>(std::int64_t{-2}), "\xff\xff\xff\xfe"},
    };
    for (const Case &c : cases) {
        for (bool little : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (little ? " little" : " big"));
            auto stream = file("v").CreateBinaryFile();
            ASSERT_TRUE(stream);
            // Each new stream starts big-endian, whatever the previous one was set to.
            EXPECT_FALSE(stream->LittleEndian());
            stream->SetLittleEndian(little);
            c.write(*stream);
            EXPECT_EQ(stream->Position(), c.bigEndian.size());
            stream->SetPosition(0);
            EXPECT_EQ(c.read(*stream), c.value);
            // Closed first, so that all bytes are in the file before it is read by another way.
            stream->Close();
            // Little-endian is the same bytes in reverse: 0x0102 is stored as 02 01, and a single
            // byte is unchanged.
            const std::string expected =
                little ? std::string(c.bigEndian.rbegin(), c.bigEndian.rend()) : c.bigEndian;
            EXPECT_EQ(vmtest::readFile(temp / "v"), expected);
        }
    }
}

TEST_F(BinaryStreamTest, ReadsPastTheEndGiveWhatIsThereAndSetEndOfFile) {
    auto stream = withBytes("\x01\x02\x03\x04\x05\x06", false);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->EndOfFile());
    EXPECT_EQ(stream->Read(4), "\x01\x02\x03\x04");
    EXPECT_EQ(stream->ReadUInt32(), 0x05060000u); // the two missing bytes count as zero
    EXPECT_TRUE(stream->EndOfFile());
    // The position counts only bytes that were there: it moves from 4 to 6, not to 8.
    EXPECT_EQ(stream->Position(), 6u);
    EXPECT_EQ(stream->Read(100), "");
    // A position past the end is allowed. Reads there give nothing or zero, and ReadError stays
    // false.
    stream->SetPosition(1000);
    EXPECT_EQ(stream->Read(10), "");
    EXPECT_EQ(stream->ReadUInt8(), 0u);
    EXPECT_TRUE(stream->EndOfFile());
    EXPECT_FALSE(stream->ReadError());
    stream->SetPosition(2);
    EXPECT_EQ(stream->Read(std::size_t{1} << 40), "\x03\x04\x05\x06"); // a huge count allocates by the file
}

TEST_F(BinaryStreamTest, ReadIntoABlockIsCheckedBeforeReading) {
    auto stream = withBytes("abcdefgh");
    fw::MemoryBlock block(4);
    // Offset 1 plus 4 bytes would need a block of 5, so the call throws before it takes anything
    // from the stream.
    EXPECT_THROW(stream->ReadInto(block, 1, 4), fw::OutOfBoundsException);
    EXPECT_EQ(stream->Position(), 0u);
    EXPECT_EQ(stream->ReadInto(block, 1, 3), 3u);
    // The length is given because the text starts with a zero byte, the block's untouched first
    // one.
    EXPECT_EQ(block.ToString(), std::string("\0abc", 4));
    stream->SetPosition(6);
    // Only 2 of the 8 bytes are left. Too little data shortens the count, whereas too little room
    // in the block throws.
    EXPECT_EQ(stream->ReadInto(block, 0, 4), 2u);
    EXPECT_EQ(block.StringValue(0, 2), "gh");
    EXPECT_THROW(stream->Write(block, 2, 3), fw::OutOfBoundsException);
}

TEST_F(BinaryStreamTest, WritesPastTheEndExtendWithZerosAndLengthCanBeSet) {
    auto stream = withBytes("abcd");
    // Four bytes beyond the end: the gap from 4 to 7 is filled with zeros, which makes the length
    // 8 + 2 = 10.
    stream->SetPosition(8);
    stream->Write("XY");
    EXPECT_EQ(stream->Length(), 10u);
    stream->SetPosition(0);
    EXPECT_EQ(stream->Read(10), std::string("abcd\0\0\0\0XY", 10));

    stream->SetPosition(3);
    stream->SetLength(2);
    EXPECT_EQ(stream->Position(), 3u); // the position stays
    EXPECT_TRUE(stream->EndOfFile());
    // Growing again must not bring back the old "cd"; the three added bytes are zeros.
    stream->SetLength(5);
    stream->SetPosition(0);
    EXPECT_EQ(stream->Read(10), std::string("ab\0\0\0", 5));
}

TEST_F(BinaryStreamTest, ReadAheadNeverHidesAWrite) {
    std::string pattern;
    // The pattern repeats every 251 bytes, a prime, so data taken from a wrong buffer offset is
    // unlikely to match by chance.
    for (int i = 0; i < 300000; ++i)
        pattern += static_cast<char>(i * 7 % 251);
    auto stream = withBytes(pattern);
    // Odd chunk sizes cross the read-ahead boundary in every way.
    std::string back;
    // The chunks add up to 336537, more than the 300000 there are, so the last read is cut to
    // 63462 bytes.
    for (std::size_t chunk : {1u, 1000u, 65535u, 2u, 100000u, 70000u, 99999u})
        back += stream->Read(chunk);
    EXPECT_EQ(back.size(), 300000u);
    EXPECT_EQ(back, pattern);

    stream->SetPosition(10);
    EXPECT_EQ(stream->Read(4), pattern.substr(10, 4)); // now buffered
    stream->SetPosition(12);
    // These two bytes lie inside the range just read, so a stale buffer would return the old ones.
    stream->Write("ZZ");
    stream->SetPosition(10);
    EXPECT_EQ(stream->Read(6), pattern.substr(10, 2) + "ZZ" + pattern.substr(14, 2));
    // Only byte 10 is left of the range; buffered bytes past the new end must go too.
    stream->SetLength(11);
    stream->SetPosition(10);
    EXPECT_EQ(stream->Read(6), pattern.substr(10, 1));
}

TEST_F(BinaryStreamTest, PositionsBeyondFourGiBWork) {
    // An offset cut to 32 bits would land near the start of the file: this one would become 10.
    const std::uint64_t big = (std::uint64_t{1} << 32) + 10; // sparse: no disk space used
    auto stream = file("big").CreateBinaryFile();
    ASSERT_TRUE(stream);
    stream->SetLength(big);
    EXPECT_EQ(stream->Length(), big);
    EXPECT_EQ(file("big").Length(), static_cast<std::int64_t>(big));
    stream->SetPosition(big - 4);
    stream->WriteUInt32(0xCAFEBABE);
    EXPECT_EQ(stream->Position(), big);
    EXPECT_TRUE(stream->EndOfFile());
    // Starts two bytes before the number, so the first read sees the zeros of the hole and the
    // second the value.
    stream->SetPosition(big - 6);
    EXPECT_EQ(stream->ReadUInt16(), 0u);
    EXPECT_EQ(stream->ReadUInt32(), 0xCAFEBABEu);
    // Writing one byte at big + 4 leaves four zeros between and gives a length of big + 5.
    stream->SetPosition(big + 4);
    stream->Write("!");
    EXPECT_EQ(stream->Length(), big + 5);
}

TEST_F(BinaryStreamTest, FailuresThrowAndLeaveTheStreamAsItWas) {
    auto stream = withBytes("abcd", false);
    stream->SetPosition(2);
    EXPECT_THROW(stream->SetPosition(BinaryStream::kMaxPosition + 1), fw::IOException);
    EXPECT_EQ(stream->Position(), 2u);
    EXPECT_THROW(stream->Write("x"), fw::IOException);
    EXPECT_TRUE(stream->WriteError());
    EXPECT_THROW(stream->SetLength(0), fw::IOException);
    EXPECT_EQ(vmtest::readFile(temp / "data"), "abcd");

    auto writable = file("w").CreateBinaryFile();
    // Standing here is allowed; it is the three bytes of the write that would end past the limit.
    writable->SetPosition(BinaryStream::kMaxPosition - 1);
    EXPECT_THROW(writable->Write("xyz"), fw::IOException); // would pass the largest position
    EXPECT_THROW(writable->SetLength(BinaryStream::kMaxPosition + 1), fw::IOException);
    // The refused write must leave nothing waiting to be stored, so flushing succeeds.
    writable->Flush();

    stream->Close();
    EXPECT_FALSE(stream->IsOpen());
    // Closing twice is harmless, while other use of a closed stream throws.
    EXPECT_NO_THROW(stream->Close());
    EXPECT_THROW(stream->Read(1), fw::IOException);
    EXPECT_THROW(stream->Length(), fw::IOException);
    EXPECT_THROW(stream->SetPosition(0), fw::IOException);
}
