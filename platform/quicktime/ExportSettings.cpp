/*
 * Turns an exporter's settings into a tree of atoms and reads such a tree back. Reading starts
 * from a complete set of defaults for the subtype and lays over it what the container's video and
 * audio groups hold, so a partial container still gives usable settings. Both directions have to
 * agree on the atom types, the nesting and the four-byte big-endian form of each value.
 */
#include "platform/quicktime/ExportSettings.h"

#include <algorithm>

#include "platform/atoms/BigEndian.h"

namespace qt {

namespace {

std::string bytes32(std::uint32_t v) {
    std::string bytes;
    mp4::AppendU32(bytes, v);
    return bytes;
}

// Takes the first child of the type, whatever its id. A missing atom and one whose data is not
// exactly four bytes both give nullopt, which the Reader takes as not stored: the default stays
// and no warning is made.
std::optional<std::uint32_t> leafValue(const QTAtomContainer &c, QTAtom parent, OSType type) {
    const QTAtom atom = c.QTFindChildByIndex(parent, type, 1);
    if (!atom)
        return std::nullopt;
    const auto data = c.QTGetAtomDataPtr(atom);
    if (!data || data->size() != 4)
        return std::nullopt;
    std::uint32_t v = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed: 00 00 00 B0
    // must give 176, not 0xFFFFFFB0.
    for (char ch : *data)
        v = (v << 8) | static_cast<unsigned char>(ch);
    return v;
}

// Holds references only, so the container and the warnings must outlive it.
struct Reader {
    const QTAtomContainer &c;
    std::vector<std::string> &warnings;

    void number(QTAtom parent, OSType type, std::int32_t &field, std::int32_t lo, std::int32_t hi,
                const char *what) {
        const auto v = leafValue(c, parent, type);
        if (!v)
            return;
        // Read as signed, so a stored 0xFFFFFFFF is -1 and is raised to lo; a width of 5000
        // becomes 4096. The warning shows the raw number, for a frame rate its 16.16 form.
        const auto value = static_cast<std::int32_t>(*v);
        field = std::clamp(value, lo, hi);
        if (field != value)
            warnings.push_back(std::string("A>Export settings: ") + what + " " + std::to_string(value) +
                               " out of range, " + std::to_string(field) + " used");
    }
    // A code has no nearest valid value to clamp to, so an unknown one leaves field at its
    // default. The allowed list also keeps the kinds apart: "samr" in the video group is refused.
    void code(QTAtom parent, std::uint32_t &field, std::initializer_list<OSType> allowed, const char *what) {
        const auto v = leafValue(c, parent, kExportCodecAtom);
        if (!v)
            return;
        if (std::find(allowed.begin(), allowed.end(), *v) == allowed.end()) {
            warnings.push_back(std::string("A>Export settings: unknown ") + what + " codec \"" +
                               FourCCBytes(*v) + "\", " + FourCCBytes(field) + " used");
            return;
        }
        field = *v;
    }
};

} // namespace

// A subtype without a branch here keeps the values the struct starts with, under its own format
// code. The codecs start the same for every subtype.
ExportSettings DefaultExportSettings(OSType subType) {
    ExportSettings s;
    s.format = subType;
    if (subType == FourCC("mpg4")) {
        s.width = 320;
        s.height = 240;
        // 16.16 fixed point: 30 << 16 is 1966080.
        s.frameRate = 30 << 16;
        s.videoBitRate = 512000;
        s.sampleRate = 44100;
        s.channels = 2;
        s.audioBitRate = 128000;
    } else if (subType == FourCC("MooV")) {
        s.width = 0; // the source's size and rate
        s.height = 0;
        s.frameRate = 0;
        s.videoBitRate = 2000000;
        s.sampleRate = 44100;
        s.channels = 2;
        s.audioBitRate = 128000;
    }
    return s;
}

QTAtomContainer SettingsToAtomContainer(const ExportSettings &s) {
    QTAtomContainer c;
    c.QTInsertChild(0, kExportFormatAtom, 1, 0, bytes32(s.format));
    // A group has no data of its own; it is inserted before its leaves because they need the
    // returned atom as their parent.
    const QTAtom video = c.QTInsertChild(0, kExportVideoAtom, 1, 0, std::nullopt);
    c.QTInsertChild(video, kExportCodecAtom, 1, 0, bytes32(s.videoCodec));
    c.QTInsertChild(video, kExportWidthAtom, 1, 0, bytes32(static_cast<std::uint32_t>(s.width)));
    c.QTInsertChild(video, kExportHeightAtom, 1, 0, bytes32(static_cast<std::uint32_t>(s.height)));
    c.QTInsertChild(video, kExportRateAtom, 1, 0, bytes32(static_cast<std::uint32_t>(s.frameRate)));
    c.QTInsertChild(video, kExportBitRateAtom, 1, 0, bytes32(static_cast<std::uint32_t>(s.videoBitRate)));
    const QTAtom audio = c.QTInsertChild(0, kExportAudioAtom, 1, 0, std::nullopt);
    c.QTInsertChild(audio, kExportCodecAtom, 1, 0, bytes32(s.audioCodec));
    // The same atom type as the video frame rate; only the parent tells the two apart.
    c.QTInsertChild(audio, kExportRateAtom, 1, 0, bytes32(static_cast<std::uint32_t>(s.sampleRate)));
    c.QTInsertChild(audio, kExportChannelsAtom, 1, 0, bytes32(static_cast<std::uint32_t>(s.channels)));
    c.QTInsertChild(audio, kExportBitRateAtom, 1, 0, bytes32(static_cast<std::uint32_t>(s.audioBitRate)));
    return c;
}

ExportSettings SettingsFromAtomContainer(const QTAtomContainer &c, OSType subType,
                                         std::vector<std::string> &warnings) {
    ExportSettings s = DefaultExportSettings(subType);
    const QTAtom video = c.QTFindChildByIndex(0, kExportVideoAtom, 1);
    const QTAtom audio = c.QTFindChildByIndex(0, kExportAudioAtom, 1);
    // A format atom alone marks the container as ours, so it gives the defaults without a warning.
    const bool format = c.QTFindChildByIndex(0, kExportFormatAtom, 1) != 0;
    if (!video && !audio && !format) {
        warnings.push_back("A>Export settings: no settings of this exporter, its defaults are used");
        return s;
    }
    Reader r{c, warnings};
    // The exporter decides the container format; a stored format only
    // documents which exporter wrote the settings.
    if (video) {
        r.code(video, s.videoCodec, {kVideoCodecMpeg4, kVideoCodecH264, kVideoCodecH263, kCodecNone},
               "video");
        // Zero must stay within the range here, as it stands for the source's size.
        r.number(video, kExportWidthAtom, s.width, 0, 4096, "width");
        r.number(video, kExportHeightAtom, s.height, 0, 4096, "height");
        r.number(video, kExportRateAtom, s.frameRate, 0, 120 << 16, "frame rate");
        r.number(video, kExportBitRateAtom, s.videoBitRate, 8000, 100000000, "video bit rate");
    }
    if (audio) {
        r.code(audio, s.audioCodec, {kAudioCodecAAC, kAudioCodecAMR, kCodecNone}, "audio");
        r.number(audio, kExportRateAtom, s.sampleRate, 8000, 96000, "sample rate");
        r.number(audio, kExportChannelsAtom, s.channels, 1, 2, "channels");
        r.number(audio, kExportBitRateAtom, s.audioBitRate, 4000, 512000, "audio bit rate");
    }
    return s;
}

} // namespace qt
