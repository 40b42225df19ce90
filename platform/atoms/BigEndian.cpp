/*
 * Turns integers into big-endian bytes and back, one byte per loop step. Checked reads all pass
 * through at() and stores through storeBE, and both test the whole range before touching a byte,
 * so a failing call changes nothing. Appending needs no such test, as it only grows the string.
 */
#include "platform/atoms/BigEndian.h"

#include <stdexcept>

namespace mp4 {

std::string_view PayloadView::at(std::uint64_t offset, std::uint64_t count) const {
    if (!Has(offset, count))
        throw std::out_of_range("atom field outside its payload");
    return mBytes.substr(offset, count);
}

std::uint64_t PayloadView::be(std::uint64_t offset, int width) const {
    const std::string_view bytes = at(offset, static_cast<std::uint64_t>(width));
    std::uint64_t value = 0;
    // The cast to unsigned keeps a byte such as 0xFF from being sign-extended over the bytes
    // already gathered; 01 02 gives 0x0102.
    for (const char c : bytes)
        value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

namespace {

void appendBE(std::string &bytes, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void storeBE(std::span<char> bytes, std::uint64_t offset, std::uint64_t value, int width) {
    // Subtracting after the first test avoids offset + width, which could wrap round for a huge
    // offset.
    if (offset > bytes.size() || static_cast<std::uint64_t>(width) > bytes.size() - offset)
        throw std::out_of_range("atom field outside its payload");
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<char>((value >> ((width - 1 - i) * 8)) & 0xFF);
}

} // namespace

void AppendU16(std::string &bytes, std::uint16_t value) {
    appendBE(bytes, value, 2);
}
void AppendU32(std::string &bytes, std::uint32_t value) {
    appendBE(bytes, value, 4);
}
void AppendU64(std::string &bytes, std::uint64_t value) {
    appendBE(bytes, value, 8);
}
void StoreU32(std::span<char> bytes, std::uint64_t offset, std::uint32_t value) {
    storeBE(bytes, offset, value, 4);
}
void StoreU64(std::span<char> bytes, std::uint64_t offset, std::uint64_t value) {
    storeBE(bytes, offset, value, 8);
}

} // namespace mp4
