#pragma once
// Byte builders for the MP4 and QuickTime files the tests make by hand:
// big-endian fields, atoms in their 32-bit, 64-bit and full forms, and the
// reading of a big-endian field back out of such bytes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vmtest {

using Bytes = std::string;

// value as width big-endian bytes (1 to 8).
inline Bytes be(std::uint64_t value, int width) {
    Bytes bytes;
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}
inline Bytes be16(std::uint16_t value) {
    return be(value, 2);
}
inline Bytes be32(std::uint32_t value) {
    return be(value, 4);
}
inline Bytes be64(std::uint64_t value) {
    return be(value, 8);
}

// The width-byte big-endian field at `at`; std::out_of_range past the end.
inline std::uint64_t readBe(const Bytes &bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// An atom: 32-bit size, type, payload.
inline Bytes atom(const Bytes &type, const Bytes &payload) {
    return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
// The 64-bit form: size 1, type, 64-bit size, payload.
inline Bytes atom64(const Bytes &type, const Bytes &payload) {
    return be32(1) + type + be64(16 + payload.size()) + payload;
}
// A full atom: version and flags (zero) before the payload.
inline Bytes fullAtom(const Bytes &type, const Bytes &payload) {
    return atom(type, Bytes(4, '\0') + payload);
}

} // namespace vmtest
