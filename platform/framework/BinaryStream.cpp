/*
 * Gives random access to a file by keeping the position in the object and handing it to each
 * system call. Reads of every kind end in readAt, which serves small requests from a read-ahead
 * buffer, and writes end in writeAt, which goes straight to the descriptor and drops that buffer.
 * The integer methods build on the same two through readValue and writeValue, which settle the
 * byte order. Failed reads, writes and length changes set their error flag before they throw.
 */
#include "platform/framework/BinaryStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/framework/Exceptions.h"
#include "platform/framework/MemoryBlock.h"

namespace fw {
namespace {

// Both the size of one read-ahead fill and the threshold from which a read bypasses the buffer.
constexpr std::size_t kBufferSize = 64 * 1024;
// One system call moves at most this much; larger reads loop.
constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

std::string systemError(const char *what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

BinaryStream::BinaryStream(FileDescriptor fd, bool writable) : fd_(std::move(fd)), writable_(writable) {}

BinaryStream::~BinaryStream() = default;

void BinaryStream::requireOpen() const {
    if (!fd_.IsOpen())
        throw IOException("BinaryStream: the stream is closed");
}

// Makes no system call and keeps the buffer, so moving within the buffered range costs no new
// read. The limit keeps the later casts to off_t from turning negative and the subtraction in
// writeAt from wrapping.
void BinaryStream::SetPosition(std::uint64_t position) {
    requireOpen();
    if (position > kMaxPosition)
        throw IOException("BinaryStream: position " + std::to_string(position) +
                          " is beyond what a file can hold");
    position_ = position;
}

std::uint64_t BinaryStream::Length() const {
    requireOpen();
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        throw IOException(systemError("BinaryStream: cannot read the length", errno));
    return static_cast<std::uint64_t>(st.st_size);
}

void BinaryStream::SetLength(std::uint64_t length) {
    requireOpen();
    if (!writable_) {
        writeError_ = true;
        throw IOException("BinaryStream: the stream is open for reading only");
    }
    if (length > kMaxPosition) {
        writeError_ = true;
        throw IOException("BinaryStream: length " + std::to_string(length) +
                          " is beyond what a file can hold");
    }
    // Buffered bytes may lie past the new end and must not be served after a truncation.
    buffer_.clear();
    int rc;
    do
        rc = ::ftruncate(fd_.get(), static_cast<off_t>(length));
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        writeError_ = true;
        throw IOException(systemError("BinaryStream: cannot set the length", errno));
    }
}

// Asks for the current length each time, so a file that grows can turn the answer back to false.
bool BinaryStream::EndOfFile() const {
    return position_ >= Length();
}

// Each pass either copies from the buffer or fetches more, until count is met or pread returns 0.
// In a 10-byte file, a first read of 4 fills the buffer with 10 bytes and copies 4; a following
// read of 8 copies the other 6, gets 0 from pread at position 10 and returns 6.
std::size_t BinaryStream::readAt(std::uint8_t *dest, std::size_t count) {
    requireOpen();
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t bufferEnd = bufferStart_ + buffer_.size();
        if (position_ >= bufferStart_ && position_ < bufferEnd) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(count - done, bufferEnd - position_));
            std::memcpy(dest + done, buffer_.data() + (position_ - bufferStart_), n);
            position_ += n;
            done += n;
            continue;
        }
        const std::size_t want = count - done;
        // Judged by what is still missing: with 40000 of 100000 bytes already copied from the
        // buffer, the remaining 60000 are below 65536 and go through a refill.
        const bool direct = want >= kBufferSize;
        std::uint8_t *target = dest + done;
        std::size_t size = std::min(want, kMaxChunk);
        if (!direct) {
            buffer_.resize(kBufferSize);
            target = buffer_.data();
            size = kBufferSize;
        }
        ssize_t got;
        do
            got = ::pread(fd_.get(), target, size, static_cast<off_t>(position_));
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            // Saved before the cleanup, which could change errno. The buffer was resized for the
            // fill and holds no valid file bytes now, so it has to be emptied.
            const int error = errno;
            buffer_.clear();
            readError_ = true;
            throw IOException(systemError("BinaryStream: read failed", error));
        }
        if (direct) {
            if (got == 0)
                break;
            position_ += static_cast<std::uint64_t>(got);
            done += static_cast<std::size_t>(got);
        } else {
            // Cut to what arrived, since the buffer's size marks the end of its valid range. At
            // the end of the file it becomes empty, so a later read asks the system again.
            buffer_.resize(static_cast<std::size_t>(got));
            bufferStart_ = position_;
            if (got == 0)
                break;
        }
    }
    return done;
}

void BinaryStream::writeAt(const std::uint8_t *src, std::size_t count) {
    requireOpen();
    if (!writable_) {
        writeError_ = true;
        throw IOException("BinaryStream: the stream is open for reading only");
    }
    // Compared by subtraction because position_ + count could wrap around.
    if (count > kMaxPosition - position_) {
        writeError_ = true;
        throw IOException("BinaryStream: a write there would pass what a file can hold");
    }
    buffer_.clear();
    std::size_t done = 0;
    const int error = WriteAllAt(fd_.get(), src, count, position_, &done);
    // Advanced before the error is looked at, so after a partial write the position stands behind
    // the bytes counted as written.
    position_ += done;
    if (error != 0) {
        writeError_ = true;
        throw IOException(systemError("BinaryStream: write failed", error));
    }
}

std::string BinaryStream::Read(std::size_t count) {
    const std::uint64_t length = Length();
    // A position past the end leaves 0; the plain subtraction would wrap to a huge count.
    const std::uint64_t left = length > position_ ? length - position_ : 0;
    // Size the buffer by what the file holds, so a huge count cannot exhaust memory;
    // the loop below still picks up bytes appended meanwhile up to that size.
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, left)), '\0');
    const std::size_t got = readAt(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size());
    bytes.resize(got);
    return bytes;
}

std::size_t BinaryStream::ReadInto(MemoryBlock &block, std::int64_t blockOffset, std::size_t count) {
    block.CheckRange(blockOffset, static_cast<std::int64_t>(count));
    if (count == 0)
        return 0;
    return readAt(block.Data() + blockOffset, count);
}

void BinaryStream::Write(std::string_view bytes) {
    writeAt(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

void BinaryStream::Write(const MemoryBlock &block, std::int64_t blockOffset, std::size_t count) {
    block.CheckRange(blockOffset, static_cast<std::int64_t>(count));
    if (count == 0) {
        requireOpen();
        return;
    }
    writeAt(block.Data() + blockOffset, count);
}

// The array starts zeroed, which is what makes missing bytes count as zero. If only 0x12 is left,
// a 2-byte read gives 0x1200 in big-endian order and 0x0012 in little-endian.
std::uint64_t BinaryStream::readValue(int width) {
    std::uint8_t bytes[8] = {};
    readAt(bytes, static_cast<std::size_t>(width));
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[littleEndian_ ? width - 1 - i : i];
    return value;
}

// Takes the lowest byte first and places it by the byte order: 0x1234 in two bytes is stored as 12
// 34 big-endian, 34 12 little-endian.
void BinaryStream::writeValue(int width, std::uint64_t value) {
    std::uint8_t bytes[8];
    for (int i = 0; i < width; ++i) {
        bytes[littleEndian_ ? i : width - 1 - i] = static_cast<std::uint8_t>(value & 0xff);
        value >>= 8;
    }
    writeAt(bytes, static_cast<std::size_t>(width));
}

std::uint8_t BinaryStream::ReadUInt8() {
    return static_cast<std::uint8_t>(readValue(1));
}
std::uint16_t BinaryStream::ReadUInt16() {
    return static_cast<std::uint16_t>(readValue(2));
}
std::uint32_t BinaryStream::ReadUInt32() {
    return static_cast<std::uint32_t>(readValue(4));
}
std::uint64_t BinaryStream::ReadUInt64() {
    return readValue(8);
}

void BinaryStream::WriteUInt8(std::uint8_t value) {
    writeValue(1, value);
}
void BinaryStream::WriteUInt16(std::uint16_t value) {
    writeValue(2, value);
}
void BinaryStream::WriteUInt32(std::uint32_t value) {
    writeValue(4, value);
}
void BinaryStream::WriteUInt64(std::uint64_t value) {
    writeValue(8, value);
}

void BinaryStream::Flush() {
    requireOpen();
    if (!writable_)
        return;
    // Pipes and some special files cannot be synced; that is no failure of the data.
    if (::fsync(fd_.get()) != 0 && errno != EINVAL && errno != EROFS) {
        writeError_ = true;
        throw IOException(systemError("BinaryStream: flush failed", errno));
    }
}

void BinaryStream::Close() {
    if (!fd_.IsOpen())
        return;
    buffer_.clear();
    // close() may report a write that failed late (network file systems).
    const int error = fd_.Close();
    // An interrupted close is not counted as a failure, and on a read-only stream a close error is
    // ignored because no written data can be lost.
    if (error != 0 && error != EINTR && writable_) {
        writeError_ = true;
        throw IOException(systemError("BinaryStream: close failed", error));
    }
}

} // namespace fw
