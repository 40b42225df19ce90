#include "platform/musiclibrary/SoundDescription.h"

#include "platform/atoms/AtomHeader.h"
#include "platform/atoms/BigEndian.h"

namespace musiclibrary {

namespace {

using qt::FourCC;
using qt::FourCharCode;

// Where the fields of a sound sample entry lie, counted from the start of
// its payload: six reserved bytes and the data reference index, the version
// (at 8), ..., the 16.16 sample rate, 28 bytes in all; a QuickTime version 1
// entry adds four 32-bit fields, a version 2 entry has 64 bytes of its own.
// The entry's atoms follow.
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kVersion0End = 28;
constexpr std::size_t kVersion1End = 44;
constexpr std::size_t kVersion2End = 64;

// The payload of the first child atom of that type in region; none when there
// is none or a header before it is damaged.
std::optional<std::string_view> childPayload(std::string_view region, FourCharCode type) {
    std::size_t pos = 0;
    for (;;) {
        mp4::AtomHeader h;
        if (mp4::ReadAtomHeader(region, pos, h) != mp4::HeaderStatus::Ok)
            return std::nullopt;
        const std::string_view payload = region.substr(pos + h.HeaderLength, h.PayloadLength());
        if (mp4::TypeCode(h) == type)
            return payload;
        pos += static_cast<std::size_t>(h.Size);
    }
}

// Bits of a byte string, first bit first; past the end they read as 0, as
// FFmpeg's bit reader reads the zero padding after a codec configuration.
class Bits {
public:
    explicit Bits(std::string_view bytes) : bytes_(bytes) {}
    std::uint32_t Read(int count) {
        const std::uint32_t value = Peek(count);
        at_ += static_cast<std::size_t>(count);
        return value;
    }
    std::uint32_t Peek(int count) const {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t bit = at_ + static_cast<std::size_t>(i);
            const bool set =
                bit / 8 < bytes_.size() && (static_cast<unsigned char>(bytes_[bit / 8]) >> (7 - bit % 8)) & 1;
            value = (value << 1) | (set ? 1 : 0);
        }
        return value;
    }
    std::int64_t Left() const {
        return static_cast<std::int64_t>(bytes_.size() * 8) - static_cast<std::int64_t>(at_);
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// MPEG-4 audio object types the rate depends on.
constexpr std::uint32_t kAotSbr = 5, kAotPs = 29, kAotErBsac = 22, kAotAls = 36;

std::uint32_t objectType(Bits &bits) {
    const std::uint32_t type = bits.Read(5);
    return type == 31 ? 32 + bits.Read(6) : type;
}

std::int64_t samplingRate(Bits &bits, std::uint32_t &index) {
    static constexpr std::int64_t kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                                16000, 12000, 11025, 8000,  7350,  0,     0,     0};
    index = bits.Read(4);
    return index == 0x0F ? bits.Read(24) : kRates[index];
}

// The rate an AAC decoder configuration (AudioSpecificConfig) gives: the SBR
// extension's rate when it signals one, explicitly or by a sync extension
// after the core configuration, else the core rate. None when it is not one
// FFmpeg reads as AAC (a channel configuration past the table, ALS, or the
// old MP3-on-MP4 form).
std::optional<std::int64_t> aacRate(std::string_view config) {
    if (config.empty())
        return std::nullopt;
    Bits bits(config);
    std::uint32_t type = objectType(bits), index = 0, extensionIndex = 0;
    const std::int64_t rate = samplingRate(bits, index);
    if (bits.Read(4) > 13) // channel configuration
        return std::nullopt;
    std::int64_t extensionRate = 0;
    bool sbr = false;
    if (type == kAotSbr || (type == kAotPs && !((bits.Peek(3) & 0x03) && !(bits.Peek(9) & 0x3F)))) {
        sbr = true;
        extensionRate = samplingRate(bits, extensionIndex);
        type = objectType(bits);
        if (type == kAotErBsac)
            bits.Read(4);
    }
    if (type == kAotAls)
        return std::nullopt;
    if (!sbr) {
        while (bits.Left() > 15) {
            if (bits.Peek(11) != 0x2B7) {
                bits.Read(1);
                continue;
            }
            bits.Read(11);
            if (objectType(bits) == kAotSbr && bits.Read(1) == 1)
                extensionRate = samplingRate(bits, extensionIndex);
            break;
        }
    }
    if (type == kAotPs && index < 3)
        return std::nullopt;
    return extensionRate ? extensionRate : rate;
}

// An MPEG-4 descriptor's tag and length (one to four bytes of seven bits);
// false when the bytes end first.
bool readDescriptor(const mp4::PayloadView &view, std::size_t &at, std::uint32_t &tag,
                    std::uint64_t &length) {
    if (!view.Has(at, 1))
        return false;
    tag = view.U8(at++);
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (!view.Has(at, 1))
            return false;
        const std::uint8_t c = view.U8(at++);
        length = (length << 7) | (c & 0x7F);
        if (!(c & 0x80))
            break;
    }
    return true;
}

// What an esds atom's payload tells of an AAC stream: the stated average bit
// rate and the rate of its decoder configuration. None when it is no AAC
// stream, a field lies past the atom or the configuration gives no rate.
std::optional<SoundDescription> readEsds(std::string_view esds) {
    const mp4::PayloadView view(esds);
    std::size_t at = 4; // version and flags
    std::uint32_t tag = 0;
    std::uint64_t length = 0;
    if (!readDescriptor(view, at, tag, length))
        return std::nullopt;
    if (tag == 0x03) { // ES_Descriptor: its id, flags and the optional fields they announce
        if (!view.Has(at, 3))
            return std::nullopt;
        const std::uint8_t flags = view.U8(at + 2);
        at += 3;
        if (flags & 0x80)
            at += 2;
        if (flags & 0x40) {
            if (!view.Has(at, 1))
                return std::nullopt;
            at += 1 + view.U8(at);
        }
        if (flags & 0x20)
            at += 2;
    } else {
        at += 2;
    }
    if (!readDescriptor(view, at, tag, length) || tag != 0x04 || !view.Has(at, 13))
        return std::nullopt;
    const std::uint8_t objectTypeId = view.U8(at);
    if (objectTypeId != 0x40 && objectTypeId != 0x66 && objectTypeId != 0x67 && objectTypeId != 0x68)
        return std::nullopt;
    SoundDescription d;
    d.statedBitRate = view.U32(at + 9);
    at += 13;
    if (!readDescriptor(view, at, tag, length) || tag != 0x05 || length == 0 || !view.Has(at, length))
        return std::nullopt;
    const std::optional<std::int64_t> rate = aacRate(view.Bytes(at, length));
    if (!rate || *rate <= 0)
        return std::nullopt;
    d.sampleRate = *rate;
    return d;
}

} // namespace

std::optional<SoundDescription> ReadSoundDescription(FourCharCode type, std::string_view payload,
                                                     bool qtFields) {
    const mp4::PayloadView view(payload);
    if (type != FourCC("mp4a") || !view.Has(0, kVersion0End))
        return std::nullopt;
    std::size_t childrenAt = kVersion0End;
    const std::uint16_t version = qtFields ? view.U16(kVersionAt) : 0;
    if (version == 1)
        childrenAt = kVersion1End;
    else if (version == 2)
        childrenAt = kVersion2End;
    if (!view.Has(0, childrenAt))
        return std::nullopt;
    const std::string_view children = payload.substr(childrenAt);
    std::optional<std::string_view> esds = childPayload(children, FourCC("esds"));
    if (!esds)
        if (const auto wave = childPayload(children, FourCC("wave")))
            esds = childPayload(*wave, FourCC("esds"));
    return esds ? readEsds(*esds) : std::nullopt;
}

} // namespace musiclibrary
