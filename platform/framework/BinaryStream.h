#pragma once
// A binary file stream over a POSIX file descriptor with 64-bit positions.
// The stream owns its descriptor and closes it when destroyed.
//
// Reads take what is there: a read past the end returns fewer bytes (or none)
// and leaves EndOfFile() true (not EOF(), which the C library owns as a macro).
// Failures of the system (an I/O error, writing to a read-only stream, using a
// closed stream, a position the file cannot hold) throw fw::IOException and
// set ReadError()/WriteError().
// Multi-byte values follow the stream's own byte-order flag, big-endian by
// default; the host's byte order never matters.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/FileDescriptor.h"

namespace fw {

class MemoryBlock;

class BinaryStream {
public:
    // Takes over an open descriptor. writable says whether it was opened
    // for writing; writes to a stream that is not throw IOException.
    BinaryStream(FileDescriptor fd, bool writable);
    ~BinaryStream();
    BinaryStream(const BinaryStream &) = delete;
    BinaryStream &operator=(const BinaryStream &) = delete;

    // The largest position a stream accepts (the file system's signed 64-bit offset).
    static constexpr std::uint64_t kMaxPosition = 0x7fffffffffffffffULL;

    std::uint64_t Position() const { return position_; }
    // Any position up to kMaxPosition, also past the end (a write there extends
    // the file); a larger one throws IOException and leaves the position.
    void SetPosition(std::uint64_t position);

    std::uint64_t Length() const;
    // Truncates or extends (with zero bytes) the file; the position is kept.
    void SetLength(std::uint64_t length);

    // True when the position is at or past the end of the file.
    bool EndOfFile() const;

    bool LittleEndian() const { return littleEndian_; }
    void SetLittleEndian(bool little) { littleEndian_ = little; }

    // Up to count bytes from the position; fewer at the end of the file.
    std::string Read(std::size_t count);
    // Up to count bytes into block from blockOffset (checked against the block
    // before anything is read); returns the number of bytes read.
    std::size_t ReadInto(MemoryBlock &block, std::int64_t blockOffset, std::size_t count);

    void Write(std::string_view bytes);
    // count bytes of block from blockOffset (checked against the block).
    void Write(const MemoryBlock &block, std::int64_t blockOffset, std::size_t count);

    // Values in the stream's byte order. A read that finds too few bytes
    // counts the missing bytes as zero and leaves EndOfFile() true.
    std::uint8_t ReadUInt8();
    std::uint16_t ReadUInt16();
    std::uint32_t ReadUInt32();
    std::uint64_t ReadUInt64();
    std::int8_t ReadInt8() { return static_cast<std::int8_t>(ReadUInt8()); }
    std::int16_t ReadInt16() { return static_cast<std::int16_t>(ReadUInt16()); }
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    std::int64_t ReadInt64() { return static_cast<std::int64_t>(ReadUInt64()); }

    void WriteUInt8(std::uint8_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteUInt64(std::uint64_t value);
    void WriteInt8(std::int8_t value) { WriteUInt8(static_cast<std::uint8_t>(value)); }
    void WriteInt16(std::int16_t value) { WriteUInt16(static_cast<std::uint16_t>(value)); }
    void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
    void WriteInt64(std::int64_t value) { WriteUInt64(static_cast<std::uint64_t>(value)); }

    // Pushes written data to the disk (fsync).
    void Flush();
    // Closes the descriptor; later operations throw IOException. Closing twice is harmless.
    void Close();
    bool IsOpen() const { return fd_.IsOpen(); }
    bool Writable() const { return writable_; }

    bool ReadError() const { return readError_; }
    bool WriteError() const { return writeError_; }

private:
    void requireOpen() const;
    std::size_t readAt(std::uint8_t *dest, std::size_t count);
    void writeAt(const std::uint8_t *src, std::size_t count);
    std::uint64_t readValue(int width);
    void writeValue(int width, std::uint64_t value);

    FileDescriptor fd_;
    bool writable_;
    bool littleEndian_ = false;
    bool readError_ = false;
    bool writeError_ = false;
    std::uint64_t position_ = 0;
    // Read-ahead buffer: bytes of the file from bufferStart_; any write or
    // change of length through this stream drops it. Writes through another
    // stream on the same file are seen only after this stream's next write,
    // SetLength or a read outside the buffered range.
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferStart_ = 0;
};

using BinaryStreamPtr = std::shared_ptr<BinaryStream>;

} // namespace fw
