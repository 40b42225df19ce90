#include "tools/AtomReader.h"

namespace tools {

const char *const kTruncatedInputMessage = "A>入力ファイルが途中で切れています。";

std::string_view PayloadView::at(std::uint64_t offset, std::uint64_t count) const {
    if (!Has(offset, count))
        throw std::out_of_range("atom field outside its payload");
    return mBytes.substr(offset, count);
}

std::uint64_t PayloadView::be(std::uint64_t offset, int width) const {
    const std::string_view bytes = at(offset, static_cast<std::uint64_t>(width));
    std::uint64_t value = 0;
    for (const char c : bytes)
        value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

namespace {

void appendBE(std::string &bytes, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void storeBE(std::string &bytes, std::uint64_t offset, std::uint64_t value, int width) {
    if (offset > bytes.size() || static_cast<std::uint64_t>(width) > bytes.size() - offset)
        throw std::out_of_range("atom field outside its payload");
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<char>((value >> ((width - 1 - i) * 8)) & 0xFF);
}

char foldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

void AppendU16(std::string &bytes, std::uint16_t value) { appendBE(bytes, value, 2); }
void AppendU32(std::string &bytes, std::uint32_t value) { appendBE(bytes, value, 4); }
void AppendU64(std::string &bytes, std::uint64_t value) { appendBE(bytes, value, 8); }
void StoreU32(std::string &bytes, std::uint64_t offset, std::uint32_t value) { storeBE(bytes, offset, value, 4); }
void StoreU64(std::string &bytes, std::uint64_t offset, std::uint64_t value) { storeBE(bytes, offset, value, 8); }

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldASCII(a[i]) != foldASCII(b[i]))
            return false;
    return true;
}

std::string ReadExactly(fw::BinaryStream &in, std::int64_t pos, std::uint64_t count) {
    in.SetPosition(static_cast<std::uint64_t>(pos));
    std::string bytes = in.Read(static_cast<std::size_t>(count));
    if (bytes.size() != count)
        throw ToolFailure(kTruncatedInputMessage);
    return bytes;
}

HeaderStatus ReadAtomHeader(fw::BinaryStream &in, std::int64_t pos, std::int64_t end, AtomHeader &header) {
    if (pos >= end)
        return HeaderStatus::RegionEnd;
    const std::uint64_t left = static_cast<std::uint64_t>(end - pos);
    if (left < 8)
        return HeaderStatus::TooShort;
    const std::string bytes = ReadExactly(in, pos, 8);
    const PayloadView view(bytes);
    header = AtomHeader{};
    header.Start = pos;
    header.Type = bytes.substr(4, 4);
    const std::uint32_t size32 = view.U32(0);
    if (size32 == 0) {
        header.Size = left;
        header.ToRegionEnd = true;
        return HeaderStatus::Ok;
    }
    if (size32 == 1) {
        if (left < 16)
            return HeaderStatus::TooShort;
        header.HeaderLength = 16;
        header.Size = PayloadView(ReadExactly(in, pos + 8, 8)).U64(0);
        if (header.Size < 16)
            return HeaderStatus::BadSize;
    } else if (size32 < 8) {
        header.Size = size32;
        return HeaderStatus::BadSize;
    } else {
        header.Size = size32;
    }
    return header.Size > left ? HeaderStatus::PastRegion : HeaderStatus::Ok;
}

} // namespace tools
