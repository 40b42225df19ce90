/*
 * Wraps binary streams and memory blocks in routines that take shared pointers and report a
 * missing one by the routine's name. Opening or creating gives a null stream when there is no
 * item, and the null surfaces as an exception at the first real read, write or seek; FileClose
 * accepts it. The word routines work on raw bytes and are big-endian whatever byte order
 * applyOrder has set on the block.
 */
#include "foundation/OrlanLapperBinary.h"

#include "platform/framework/Exceptions.h"

namespace OrlanLapper {
namespace {

fw::BinaryStream &requireStream(const Stream &stream, const char *routine) {
    if (!stream)
        throw fw::NilObjectException(std::string(routine) + ": no stream");
    return *stream;
}

fw::MemoryBlock &requireBlock(const Block &block, const char *routine) {
    if (!block)
        throw fw::NilObjectException(std::string(routine) + ": no block");
    return *block;
}

// 1 selects big-endian and 2 little-endian; any other order leaves the block's setting as it is.
void applyOrder(fw::MemoryBlock &block, std::int32_t order) {
    if (order == 1)
        block.SetLittleEndian(false);
    else if (order == 2)
        block.SetLittleEndian(true);
}

std::uint32_t readBigEndian(const Block &block, std::int64_t offset, int width, const char *routine) {
    const fw::MemoryBlock &b = requireBlock(block, routine);
    // The range is checked before the loop because Data() is indexed directly. Bytes 12 34 (hex)
    // with width 2 give 0x1234.
    b.CheckRange(offset, width);
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | b.Data()[offset + i];
    return value;
}

void writeBigEndian(const Block &block, std::int64_t offset, int width, std::uint32_t value,
                    const char *routine) {
    fw::MemoryBlock &b = requireBlock(block, routine);
    b.CheckRange(offset, width);
    // Filled from the last byte back, taking the lowest eight bits each time; bits above the width
    // are dropped.
    for (int i = width - 1; i >= 0; --i) {
        b.Data()[offset + i] = static_cast<std::uint8_t>(value & 0xff);
        value >>= 8;
    }
}

// The value 258 with width 4 gives the bytes 00 00 01 02.
std::string bigEndianBytes(std::uint32_t value, int width) {
    std::string bytes(static_cast<std::size_t>(width), '\0');
    for (int i = width - 1; i >= 0; --i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
    return bytes;
}

} // namespace

Stream FileCreate(const Item &item) {
    return item ? item->CreateBinaryFile(false) : nullptr;
}

Stream FileCreate(const std::string &path) {
    return FileCreate(QrnPathToFolderItem(path, true));
}

Stream FileOpen(const Item &item, std::int32_t mode) {
    if (!item || (mode != 0 && mode != 1))
        return nullptr;
    return item->OpenAsBinaryFile(mode == 1);
}

Stream FileOpen(const std::string &path, std::int32_t mode) {
    // Tested here as well, so that a bad mode returns before the path is resolved.
    if (mode != 0 && mode != 1)
        return nullptr;
    return FileOpen(QrnPathResolve(path), mode);
}

void FileRead(const Stream &stream, Block &block, std::int32_t count, std::int32_t order) {
    // A count of zero or less empties the caller's block and returns before the stream is checked,
    // so a null stream does not throw here.
    if (count <= 0) {
        block.reset();
        return;
    }
    fw::BinaryStream &s = requireStream(stream, "FileRead");
    const auto size = static_cast<std::size_t>(count);
    // A given block is reused and never enlarged. It may be larger than count; the read targets
    // its first count bytes.
    if (block && block->Size() < size)
        throw fw::OutOfBoundsException("FileRead: " + std::to_string(count) +
                                       " bytes do not fit a block of " + std::to_string(block->Size()));
    // A new block is filled first and handed over only when the read succeeded.
    Block target = block ? block : std::make_shared<fw::MemoryBlock>(size);
    s.ReadInto(*target, 0, size);
    applyOrder(*target, order);
    block = target;
}

void FileWrite(const Stream &stream, const Block &block, std::int32_t count) {
    // Unlike in FileRead, stream and block are checked before the count, so a null one throws even
    // when nothing is to be written.
    fw::BinaryStream &s = requireStream(stream, "FileWrite");
    const fw::MemoryBlock &b = requireBlock(block, "FileWrite");
    if (count <= 0)
        return;
    s.Write(b, 0, static_cast<std::size_t>(count));
}

std::uint64_t FileSeek(const Stream &stream, std::uint64_t offset, std::int32_t origin) {
    fw::BinaryStream &s = requireStream(stream, "FileSeek");
    std::uint64_t target = 0;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = s.Position() + offset; // wraps: 2^64 - n steps back n bytes
        break;
    case 2:
        // With a length of 100, an offset of 4 goes to 96.
        target = s.Length() - offset; // counted back from the end
        break;
    default:
        target = 0;
        break;
    }
    s.SetPosition(target);
    // Asks the stream again instead of returning target, so the caller learns where it really
    // stands.
    return s.Position();
}

void FileClose(const Stream &stream) {
    if (stream)
        stream->Close();
}

void GetMem(Block &block, std::int32_t size, std::int32_t order) {
    if (size < 0)
        throw fw::OutOfBoundsException("GetMem: negative size " + std::to_string(size));
    // Always a new block: other holders of the previous one keep it unchanged. Size 0 gives an
    // empty block, not null.
    block = std::make_shared<fw::MemoryBlock>(static_cast<std::size_t>(size));
    applyOrder(*block, order);
}

void FreeMem(Block &block) {
    // Drops this reference alone; the memory is released when the last holder lets go.
    block.reset();
}

std::uint32_t GetDWORD(const Block &block, std::int64_t offset) {
    return readBigEndian(block, offset, 4, "GetDWORD");
}

std::uint32_t GetWORD(const Block &block, std::int64_t offset) {
    return readBigEndian(block, offset, 2, "GetWORD");
}

void SetDWORD(const Block &block, std::int64_t offset, std::uint32_t value) {
    writeBigEndian(block, offset, 4, value, "SetDWORD");
}

void SetWORD(const Block &block, std::int64_t offset, std::uint16_t value) {
    writeBigEndian(block, offset, 2, value, "SetWORD");
}

std::string DWORDStr(std::uint32_t value) {
    return bigEndianBytes(value, 4);
}

std::string WORDStr(std::uint16_t value) {
    return bigEndianBytes(value, 2);
}

// The inverse of FourCC2DWORD for texts of four bytes. The cast to unsigned keeps the bit pattern
// of negative values, so their bytes come back unchanged.
std::string DWORD2FourCC(std::int32_t value) {
    return bigEndianBytes(static_cast<std::uint32_t>(value), 4);
}

std::int32_t FourCC2DWORD(const std::string &text) {
    std::uint32_t value = 0;
    // A short text is filled up with zero bytes at the end, and bytes after the fourth are
    // ignored: "moov" gives 0x6D6F6F76, "ab" gives 0x61620000. A first byte of 0x80 or more makes
    // the result negative.
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return static_cast<std::int32_t>(value);
}

} // namespace OrlanLapper
