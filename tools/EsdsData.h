#pragma once
// One MPEG-4 elementary stream descriptor (the body of an "esds" atom) as the
// esds patcher reads and writes it: the full-box version and flags, an
// ES_Descriptor without optional fields, its DecoderConfigDescriptor, the
// DecoderSpecificInfo and the SLConfigDescriptor.
//
// Descriptor lengths come in the short form (one byte) or the expandable form
// of up to four bytes (0x80 | bits, ..., bits); ffmpeg always writes four.
// Each length keeps the width it was read with, so writing a record back never
// moves a byte of the file.
#include <cstdint>
#include <string>
#include <string_view>

namespace tools {

class CEsdsData {
public:
    // The defaults describe a complete 39-byte esds atom for AAC audio.
    CEsdsData() = default;
    // A copy of another record for editing: every field is taken over, the
    // atom type and the four descriptor tags are set to their only valid
    // values and the two flags start false.
    CEsdsData(const CEsdsData &other);
    CEsdsData &operator=(const CEsdsData &other) = default;

    // Parses the atom bytes that follow the 8-byte atom header (body holds
    // exactly the atom's remaining size - 8 bytes). Every read is checked
    // against body. On a failed check mError is set, false is returned and the
    // fields read so far stay as they are.
    bool ParseBody(std::string_view body);

    // The bytes ParseBody read, from the version word to the last SL byte,
    // with the current field values: BodyLength() bytes.
    std::string BodyBytes() const;
    std::int64_t BodyLength() const;

    std::int64_t mEsdsLen = 39;          // the atom's size from its header
    std::int32_t mEsdsATOM = 0x65736473; // "esds"
    std::int32_t mVersion = 0;           // version (high byte) and flags
    std::int32_t mESDescTypeTag = 3;
    std::int32_t mDscType3Len = 25;
    std::int32_t mESID = 0;
    std::int32_t mStreamPrority = 0; // dependence, URL and OCR flags, priority
    std::int32_t mDecConfigDescTypeTag = 4;
    std::int32_t mDscType4Len = 17;
    std::int32_t mObjTypeID = 0; // 0x20 visual, 0x40 audio
    std::int32_t mFlags = 0x15;  // stream type, upstream, reserved bit
    std::int32_t mBuffer = 6144; // bufferSizeDB, 24 bits
    std::int32_t mMaxBitRate = 64000;
    std::int32_t mAveBitRate = 64000;
    bool mHasEsds = false;
    bool mError = false;
    std::int64_t mPosition = 0; // file offset of the atom's first byte
    std::int32_t mDecSpecificTypeTag = 5;
    std::int32_t mDscType5Len = 2;
    std::string mESHeaderStart = std::string("\x13\x10", 2);
    std::int32_t mSLconfigDescTypeTag = 6;
    std::int32_t mDscType6Len = 1;
    std::string mSLvalue = std::string("\x02", 1);

    // Bytes each descriptor length occupies in the file (1 to 4).
    int mDscType3LenWidth = 1;
    int mDscType4LenWidth = 1;
    int mDscType5LenWidth = 1;
    int mDscType6LenWidth = 1;
};

} // namespace tools
