#pragma once
// A sized, zero-filled byte block with a byte-order flag that the multi-byte
// accessors follow. Every access is bounds-checked: an offset or length that
// does not lie inside the block throws fw::OutOfBoundsException.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

class MemoryBlock {
public:
    // A new block of size bytes, all zero. The byte-order flag starts
    // little-endian, the framework's fixed default (never the host's order).
    explicit MemoryBlock(std::size_t size = 0);
    // A block holding a copy of the given bytes.
    static MemoryBlock FromBytes(std::string_view bytes);

    std::size_t Size() const { return bytes_.size(); }
    // Resizes the block; bytes that stay keep their values, new bytes are zero.
    void SetSize(std::size_t size);

    bool LittleEndian() const { return littleEndian_; }
    void SetLittleEndian(bool little) { littleEndian_ = little; }

    // Values at a byte offset, in the block's byte order.
    std::uint8_t UInt8Value(std::int64_t offset) const;
    std::int8_t Int8Value(std::int64_t offset) const;
    std::uint16_t UInt16Value(std::int64_t offset) const;
    std::int16_t Int16Value(std::int64_t offset) const;
    std::uint32_t UInt32Value(std::int64_t offset) const;
    std::int32_t Int32Value(std::int64_t offset) const;
    std::uint64_t UInt64Value(std::int64_t offset) const;
    std::int64_t Int64Value(std::int64_t offset) const;

    void SetUInt8Value(std::int64_t offset, std::uint8_t value);
    void SetInt8Value(std::int64_t offset, std::int8_t value);
    void SetUInt16Value(std::int64_t offset, std::uint16_t value);
    void SetInt16Value(std::int64_t offset, std::int16_t value);
    void SetUInt32Value(std::int64_t offset, std::uint32_t value);
    void SetInt32Value(std::int64_t offset, std::int32_t value);
    void SetUInt64Value(std::int64_t offset, std::uint64_t value);
    void SetInt64Value(std::int64_t offset, std::int64_t value);

    // length bytes from offset, as a byte string (no encoding applied).
    std::string StringValue(std::int64_t offset, std::int64_t length) const;
    // Copies the bytes of value into the block from offset.
    void SetStringValue(std::int64_t offset, std::string_view value);

    // The whole block as a byte string.
    std::string ToString() const { return std::string(bytes_.begin(), bytes_.end()); }

    // Raw access for stream transfers; the pointer is valid until the next SetSize.
    std::uint8_t *Data() { return bytes_.data(); }
    const std::uint8_t *Data() const { return bytes_.data(); }

    // Throws OutOfBoundsException unless [offset, offset + length) lies inside the block.
    void CheckRange(std::int64_t offset, std::int64_t length) const;

private:
    std::uint64_t readUnsigned(std::int64_t offset, int width) const;
    void writeUnsigned(std::int64_t offset, int width, std::uint64_t value);

    std::vector<std::uint8_t> bytes_;
    bool littleEndian_ = true;
};

// The shared handle the program passes around; none is a null pointer.
using MemoryBlockPtr = std::shared_ptr<MemoryBlock>;

} // namespace fw
