#pragma once
// Big-endian fields of atoms held in memory: reading them checked (PayloadView) or
// where the caller has checked the length (ReadU16/32/64), appending and storing them.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mp4 {

// Big-endian fields of a payload held in memory. Reads outside the payload
// throw std::out_of_range; callers check Has() first where a short payload is
// an expected case.
class PayloadView {
public:
    explicit PayloadView(std::string_view bytes) : mBytes(bytes) {}
    std::uint64_t Size() const { return mBytes.size(); }
    bool Has(std::uint64_t offset, std::uint64_t count) const {
        return offset <= mBytes.size() && count <= mBytes.size() - offset;
    }
    std::uint8_t U8(std::uint64_t offset) const { return static_cast<std::uint8_t>(at(offset, 1)[0]); }
    std::uint16_t U16(std::uint64_t offset) const { return static_cast<std::uint16_t>(be(offset, 2)); }
    std::uint32_t U32(std::uint64_t offset) const { return static_cast<std::uint32_t>(be(offset, 4)); }
    std::uint64_t U64(std::uint64_t offset) const { return be(offset, 8); }
    std::string_view Bytes(std::uint64_t offset, std::uint64_t count) const { return at(offset, count); }

private:
    std::string_view at(std::uint64_t offset, std::uint64_t count) const;
    std::uint64_t be(std::uint64_t offset, int width) const;
    std::string_view mBytes;
};

// The field at offset, which the caller has checked lies inside bytes.
inline std::uint16_t ReadU16(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[offset]) << 8) |
                                      static_cast<unsigned char>(bytes[offset + 1]));
}
inline std::uint32_t ReadU32(std::string_view bytes, std::size_t offset) {
    return (std::uint32_t{ReadU16(bytes, offset)} << 16) | ReadU16(bytes, offset + 2);
}
inline std::uint64_t ReadU64(std::string_view bytes, std::size_t offset) {
    return (std::uint64_t{ReadU32(bytes, offset)} << 32) | ReadU32(bytes, offset + 4);
}

// Appending and storing big-endian values in byte texts.
void AppendU16(std::string &bytes, std::uint16_t value);
void AppendU32(std::string &bytes, std::uint32_t value);
void AppendU64(std::string &bytes, std::uint64_t value);
// Stores value over the bytes at offset; throws std::out_of_range outside.
void StoreU32(std::span<char> bytes, std::uint64_t offset, std::uint32_t value);
void StoreU64(std::span<char> bytes, std::uint64_t offset, std::uint64_t value);

} // namespace mp4
