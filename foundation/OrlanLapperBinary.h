#pragma once
// File handles, memory buffers and big-endian values in the style of a classic
// runtime library, for the container tools. All multi-byte values here are
// big-endian, whatever a block's own byte-order flag says.
//
// A stream or block of none is a null pointer. Routines given none where they
// need an object throw fw::NilObjectException; offsets and counts outside a
// block throw fw::OutOfBoundsException.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/OrlanLapperPaths.h"
#include "platform/framework/BinaryStream.h"
#include "platform/framework/MemoryBlock.h"

namespace OrlanLapper {

using Stream = fw::BinaryStreamPtr;
using Block = fw::MemoryBlockPtr;

// A new, empty file open for reading and writing at position 0 (a file that is
// there is replaced); none for none or when the file cannot be created.
Stream FileCreate(const Item &item);
// The same for the item path resolves to; missing folders are created.
Stream FileCreate(const std::string &path);
// Mode 0 opens the existing file for reading, mode 1 for reading and writing,
// both at position 0; none for any other mode, for none, or when the file
// cannot be opened.
Stream FileOpen(const Item &item, std::int32_t mode);
// The same for the item path resolves to (no folder is created).
Stream FileOpen(const std::string &path, std::int32_t mode);

// Reads up to count bytes at the stream's position into block from offset 0.
// count <= 0 makes block none and reads nothing. A block of none becomes a new
// block of count bytes; an existing block keeps its size and must hold count
// bytes (else OutOfBoundsException, nothing read). order 1 makes the block
// big-endian, 2 little-endian, anything else leaves it. Reading past the end
// copies what was there.
void FileRead(const Stream &stream, Block &block, std::int32_t count, std::int32_t order);
// Writes the first count bytes of block at the stream's position.
void FileWrite(const Stream &stream, const Block &block, std::int32_t count);
// Moves the position: origin 0 to offset; 1 to the position plus offset
// (unsigned 64-bit, wrapping, so 2^64 - n steps back n bytes); 2 to the length
// minus offset; any other origin to 0. Returns the position afterwards; a
// caller that wants no result ignores it. A target past what a file can hold
// throws fw::IOException and leaves the position.
std::uint64_t FileSeek(const Stream &stream, std::uint64_t offset, std::int32_t origin);
// Closes the stream; nothing for none.
void FileClose(const Stream &stream);

// block becomes a new zero-filled block of size bytes (a negative size throws
// OutOfBoundsException); order 1 big-endian, 2 little-endian, else the default.
void GetMem(Block &block, std::int32_t size, std::int32_t order);
// block becomes none.
void FreeMem(Block &block);

// Resizes an object array to n elements (n <= 0 empties it); new elements are none.
template <typename T> void SetLength(std::vector<T> &array, std::int32_t n) {
    array.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
}
// Number of elements (last index + 1).
template <typename T> std::int32_t Length(const std::vector<T> &array) {
    return static_cast<std::int32_t>(array.size());
}

std::uint32_t GetDWORD(const Block &block, std::int64_t offset);
std::uint32_t GetWORD(const Block &block, std::int64_t offset);
void SetDWORD(const Block &block, std::int64_t offset, std::uint32_t value);
void SetWORD(const Block &block, std::int64_t offset, std::uint16_t value);

// The value's bytes, most significant first, as a byte text.
std::string DWORDStr(std::uint32_t value);
std::string WORDStr(std::uint16_t value);

// The four-character code of value, first character from the most significant byte.
std::string DWORD2FourCC(std::int32_t value);
// The reverse; a text shorter than four bytes counts the missing bytes as 0,
// bytes after the fourth are ignored.
std::int32_t FourCC2DWORD(const std::string &text);

} // namespace OrlanLapper
