/*
 * Turns the body of an esds atom into the fields of a record and back into bytes. ParseBody walks
 * the body once through BodyReader, which keeps the position and refuses a read past the end; the
 * first failed check ends the walk. BodyBytes writes the fields in the same order, and BodyLength
 * has to count the same bytes. A field added to one of the three must be added to the others.
 */
#include "tools/EsdsData.h"

namespace tools {

namespace {

constexpr int kMaxLengthWidth = 4;

// Reads the body in order; every read is checked against what is left.
class BodyReader {
public:
    explicit BodyReader(std::string_view body) : mBody(body) {}

    bool Bytes(std::size_t count, std::string_view &out) {
        // mAt never exceeds the body's size, so this subtraction cannot wrap, whereas mAt + count
        // could for a huge count.
        if (count > mBody.size() - mAt)
            return false;
        out = mBody.substr(mAt, count);
        mAt += count;
        return true;
    }
    bool Number(int width, std::int32_t &out) {
        std::string_view bytes;
        if (!Bytes(static_cast<std::size_t>(width), bytes))
            return false;
        // Big-endian: 00 00 FA 00 gives 64000. A four-byte value with its top bit set comes out
        // negative, and BodyBytes casts it back to the same bytes.
        std::uint32_t value = 0;
        for (const char c : bytes)
            value = (value << 8) | static_cast<std::uint8_t>(c);
        out = static_cast<std::int32_t>(value);
        return true;
    }
    // A descriptor length: seven bits a byte, the high bit set on every byte
    // but the last, at most four bytes.
    bool Length(std::int32_t &out, int &width) {
        std::uint32_t value = 0;
        for (width = 1; width <= kMaxLengthWidth; ++width) {
            std::int32_t byte = 0;
            if (!Number(1, byte))
                return false;
            // Each byte adds seven lower bits: 81 05 gives (1 << 7) | 5 = 133 with width 2, and 80
            // 80 80 19 gives 25 with width 4. Four bytes carry 28 bits, so the result is never
            // negative.
            value = (value << 7) | (static_cast<std::uint32_t>(byte) & 0x7f);
            if ((byte & 0x80) == 0) {
                out = static_cast<std::int32_t>(value);
                return true;
            }
        }
        return false;
    }

private:
    std::string_view mBody;
    std::size_t mAt = 0;
};

void appendNumber(std::string &bytes, std::uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xff);
}

// The inverse of BodyReader::Length for the same width. The width must be large enough: 200 in one
// byte would keep just its low seven bits, 72.
void appendLength(std::string &bytes, std::int32_t length, int width) {
    const auto value = static_cast<std::uint32_t>(length);
    for (int group = width - 1; group >= 0; --group) {
        const std::uint32_t bits = (value >> (7 * group)) & 0x7f;
        bytes += static_cast<char>(group > 0 ? (bits | 0x80) : bits);
    }
}

} // namespace

CEsdsData::CEsdsData(const CEsdsData &other) : CEsdsData() {
    *this = other;
    // These lines have to follow the assignment, which would otherwise bring back the other
    // record's tags and flags.
    mEsdsATOM = 0x65736473;
    mESDescTypeTag = 3;
    mDecConfigDescTypeTag = 4;
    mDecSpecificTypeTag = 5;
    mSLconfigDescTypeTag = 6;
    mHasEsds = false;
    mError = false;
}

bool CEsdsData::ParseBody(std::string_view body) {
    BodyReader in(body);
    std::string_view bytes;
    const bool ok = [&] {
        if (!in.Number(4, mVersion))
            return false;
        if (!in.Number(1, mESDescTypeTag) || mESDescTypeTag != 3)
            return false;
        if (!in.Length(mDscType3Len, mDscType3LenWidth))
            return false;
        if (!in.Number(2, mESID) || !in.Number(1, mStreamPrority))
            return false;
        if (!in.Number(1, mDecConfigDescTypeTag) || mDecConfigDescTypeTag != 4)
            return false;
        if (!in.Length(mDscType4Len, mDscType4LenWidth))
            return false;
        if (!in.Number(1, mObjTypeID) || (mObjTypeID != 0x20 && mObjTypeID != 0x40))
            return false;
        if (!in.Number(1, mFlags) || !in.Number(3, mBuffer) || !in.Number(4, mMaxBitRate) ||
            !in.Number(4, mAveBitRate))
            return false;
        if (!in.Number(1, mDecSpecificTypeTag) || mDecSpecificTypeTag != 5)
            return false;
        if (!in.Length(mDscType5Len, mDscType5LenWidth) ||
            !in.Bytes(static_cast<std::uint32_t>(mDscType5Len), bytes))
            return false;
        // The view points into the caller's body, so the record takes its own copy.
        mESHeaderStart.assign(bytes);
        if (!in.Number(1, mSLconfigDescTypeTag) || mSLconfigDescTypeTag != 6)
            return false;
        if (!in.Length(mDscType6Len, mDscType6LenWidth) ||
            !in.Bytes(static_cast<std::uint32_t>(mDscType6Len), bytes))
            return false;
        mSLvalue.assign(bytes);
        return true;
    }();
    mError = !ok;
    return ok;
}

std::string CEsdsData::BodyBytes() const {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(BodyLength()));
    appendNumber(bytes, static_cast<std::uint32_t>(mVersion), 4);
    appendNumber(bytes, static_cast<std::uint32_t>(mESDescTypeTag), 1);
    appendLength(bytes, mDscType3Len, mDscType3LenWidth);
    appendNumber(bytes, static_cast<std::uint32_t>(mESID), 2);
    appendNumber(bytes, static_cast<std::uint32_t>(mStreamPrority), 1);
    appendNumber(bytes, static_cast<std::uint32_t>(mDecConfigDescTypeTag), 1);
    appendLength(bytes, mDscType4Len, mDscType4LenWidth);
    appendNumber(bytes, static_cast<std::uint32_t>(mObjTypeID), 1);
    appendNumber(bytes, static_cast<std::uint32_t>(mFlags), 1);
    appendNumber(bytes, static_cast<std::uint32_t>(mBuffer), 3);
    appendNumber(bytes, static_cast<std::uint32_t>(mMaxBitRate), 4);
    appendNumber(bytes, static_cast<std::uint32_t>(mAveBitRate), 4);
    appendNumber(bytes, static_cast<std::uint32_t>(mDecSpecificTypeTag), 1);
    appendLength(bytes, mDscType5Len, mDscType5LenWidth);
    // These bytes go out with the string's own size, while the length before them comes from
    // mDscType5Len. An edit that changes one must set the other; the same holds for mSLvalue and
    // mDscType6Len.
    bytes += mESHeaderStart;
    appendNumber(bytes, static_cast<std::uint32_t>(mSLconfigDescTypeTag), 1);
    appendLength(bytes, mDscType6Len, mDscType6LenWidth);
    bytes += mSLvalue;
    return bytes;
}

std::int64_t CEsdsData::BodyLength() const {
    // 24 counts the version word (4), four tags (4), ES ID (2), priority, object type and flags
    // (3), buffer size (3) and two bit rates (8). The defaults give 24 + 4 + 2 + 1 = 31, or 39
    // with the atom header.
    return 24 + mDscType3LenWidth + mDscType4LenWidth + mDscType5LenWidth + mDscType6LenWidth +
           static_cast<std::int64_t>(mESHeaderStart.size()) + static_cast<std::int64_t>(mSLvalue.size());
}

} // namespace tools
