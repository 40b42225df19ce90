/*
 * Stores bytes in a zero-filled vector and turns runs of them into integers and back. The typed
 * getters and setters only choose a width and cast; the byte order is handled in readUnsigned and
 * writeUnsigned. Those two, like the string accessors, pass through CheckRange before they form a
 * pointer. The byte-order flag is consulted on each access, so changing it reinterprets the stored
 * bytes without moving them.
 */
#include "platform/framework/MemoryBlock.h"

#include <cstring>

#include "platform/framework/Exceptions.h"

namespace fw {

MemoryBlock::MemoryBlock(std::size_t size) : bytes_(size, 0) {}

MemoryBlock MemoryBlock::FromBytes(std::string_view bytes) {
    MemoryBlock block(bytes.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(block.bytes_.data(), bytes.data(), bytes.size());
    return block;
}

void MemoryBlock::SetSize(std::size_t size) {
    bytes_.resize(size, 0);
}

void MemoryBlock::CheckRange(std::int64_t offset, std::int64_t length) const {
    const auto size = static_cast<std::uint64_t>(bytes_.size());
    // Negatives are refused before the casts, and offset is compared first so that size - offset
    // cannot wrap. In a block of 10, offset 8 with length 3 throws because 3 > 2, while offset 10
    // with length 0 passes.
    if (offset < 0 || length < 0 || static_cast<std::uint64_t>(offset) > size ||
        static_cast<std::uint64_t>(length) > size - static_cast<std::uint64_t>(offset))
        throw OutOfBoundsException("MemoryBlock: " + std::to_string(length) + " bytes at offset " +
                                   std::to_string(offset) + " outside a block of " + std::to_string(size));
}

std::uint64_t MemoryBlock::readUnsigned(std::int64_t offset, int width) const {
    CheckRange(offset, width);
    const std::uint8_t *p = bytes_.data() + offset;
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        // The most significant byte is taken first. Bytes 34 12 (hex) at width 2 give 0x1234 in
        // little-endian order, as index 1 is read before index 0, and 0x3412 otherwise.
        const int index = littleEndian_ ? width - 1 - i : i;
        value = (value << 8) | p[index];
    }
    return value;
}

void MemoryBlock::writeUnsigned(std::int64_t offset, int width, std::uint64_t value) {
    CheckRange(offset, width);
    std::uint8_t *p = bytes_.data() + offset;
    for (int i = 0; i < width; ++i) {
        // Mirror of readUnsigned: the lowest byte leaves value first, so it goes to the front in
        // little-endian order and to the back otherwise.
        const int index = littleEndian_ ? i : width - 1 - i;
        p[index] = static_cast<std::uint8_t>(value & 0xff);
        value >>= 8;
    }
}

std::uint8_t MemoryBlock::UInt8Value(std::int64_t offset) const {
    return static_cast<std::uint8_t>(readUnsigned(offset, 1));
}
std::int8_t MemoryBlock::Int8Value(std::int64_t offset) const {
    // The cast keeps the bit pattern, so a stored 0xFF reads as -1.
    return static_cast<std::int8_t>(readUnsigned(offset, 1));
}
std::uint16_t MemoryBlock::UInt16Value(std::int64_t offset) const {
    return static_cast<std::uint16_t>(readUnsigned(offset, 2));
}
std::int16_t MemoryBlock::Int16Value(std::int64_t offset) const {
    return static_cast<std::int16_t>(readUnsigned(offset, 2));
}
std::uint32_t MemoryBlock::UInt32Value(std::int64_t offset) const {
    return static_cast<std::uint32_t>(readUnsigned(offset, 4));
}
std::int32_t MemoryBlock::Int32Value(std::int64_t offset) const {
    return static_cast<std::int32_t>(readUnsigned(offset, 4));
}
std::uint64_t MemoryBlock::UInt64Value(std::int64_t offset) const {
    return readUnsigned(offset, 8);
}
std::int64_t MemoryBlock::Int64Value(std::int64_t offset) const {
    return static_cast<std::int64_t>(readUnsigned(offset, 8));
}

void MemoryBlock::SetUInt8Value(std::int64_t offset, std::uint8_t value) {
    writeUnsigned(offset, 1, value);
}
void MemoryBlock::SetInt8Value(std::int64_t offset, std::int8_t value) {
    writeUnsigned(offset, 1, static_cast<std::uint8_t>(value));
}
void MemoryBlock::SetUInt16Value(std::int64_t offset, std::uint16_t value) {
    writeUnsigned(offset, 2, value);
}
void MemoryBlock::SetInt16Value(std::int64_t offset, std::int16_t value) {
    writeUnsigned(offset, 2, static_cast<std::uint16_t>(value));
}
void MemoryBlock::SetUInt32Value(std::int64_t offset, std::uint32_t value) {
    writeUnsigned(offset, 4, value);
}
void MemoryBlock::SetInt32Value(std::int64_t offset, std::int32_t value) {
    writeUnsigned(offset, 4, static_cast<std::uint32_t>(value));
}
void MemoryBlock::SetUInt64Value(std::int64_t offset, std::uint64_t value) {
    writeUnsigned(offset, 8, value);
}
void MemoryBlock::SetInt64Value(std::int64_t offset, std::int64_t value) {
    writeUnsigned(offset, 8, static_cast<std::uint64_t>(value));
}

std::string MemoryBlock::StringValue(std::int64_t offset, std::int64_t length) const {
    CheckRange(offset, length);
    // Built with an explicit length, so zero bytes inside the range are kept.
    return std::string(reinterpret_cast<const char *>(bytes_.data()) + offset,
                       static_cast<std::size_t>(length));
}

void MemoryBlock::SetStringValue(std::int64_t offset, std::string_view value) {
    CheckRange(offset, static_cast<std::int64_t>(value.size()));
    if (!value.empty())
        std::memcpy(bytes_.data() + offset, value.data(), value.size());
}

} // namespace fw
