#pragma once
// The settings of our movie exporters and their form in an atom container.
//
// Atom types of our own, each a leaf with a 32-bit big-endian value unless
// noted:
//   "vmfm"  the exporter's subtype ("3gpp", "mpg4", "MooV"), four bytes
//   "vmvi"  video settings, children:
//     "codc" codec ("mp4v" MPEG-4 part 2, "avc1" H.264, "s263" H.263,
//            "none" no video)
//     "wdth", "hght"  frame size in pixels (0: the source's)
//     "rate"  frames per second, 16.16 (0: the source's)
//     "bitr"  bit rate in bit/s
//   "vmau"  audio settings, children:
//     "codc" codec ("mp4a" AAC, "samr" AMR narrowband, "none" no audio)
//     "rate"  sample rate in Hz
//     "chan"  channels
//     "bitr"  bit rate in bit/s
// Every atom has id 1. Reading a container fills what it holds and keeps the
// exporter's defaults for the rest; values out of range are clamped.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/quicktime/AtomContainer.h"
#include "platform/quicktime/FourCharCode.h"

namespace qt {

inline constexpr OSType kExportFormatAtom = FourCC("vmfm");
inline constexpr OSType kExportVideoAtom = FourCC("vmvi");
inline constexpr OSType kExportAudioAtom = FourCC("vmau");
inline constexpr OSType kExportCodecAtom = FourCC("codc");
inline constexpr OSType kExportWidthAtom = FourCC("wdth");
inline constexpr OSType kExportHeightAtom = FourCC("hght");
inline constexpr OSType kExportRateAtom = FourCC("rate");
inline constexpr OSType kExportBitRateAtom = FourCC("bitr");
inline constexpr OSType kExportChannelsAtom = FourCC("chan");

inline constexpr OSType kVideoCodecMpeg4 = FourCC("mp4v");
inline constexpr OSType kVideoCodecH264 = FourCC("avc1");
inline constexpr OSType kVideoCodecH263 = FourCC("s263");
inline constexpr OSType kAudioCodecAAC = FourCC("mp4a");
inline constexpr OSType kAudioCodecAMR = FourCC("samr");
inline constexpr OSType kCodecNone = FourCC("none");

struct ExportSettings {
    OSType format = FourCC("3gpp");
    OSType videoCodec = kVideoCodecMpeg4;
    std::int32_t width = 176;
    std::int32_t height = 144;
    std::int32_t frameRate = 15 << 16;
    std::int32_t videoBitRate = 128000;
    OSType audioCodec = kAudioCodecAAC;
    std::int32_t sampleRate = 22050;
    std::int32_t channels = 1;
    std::int32_t audioBitRate = 32000;

    friend bool operator==(const ExportSettings &, const ExportSettings &) = default;
};

// The defaults of the exporter of subType ("3gpp", "mpg4", "MooV").
ExportSettings DefaultExportSettings(OSType subType);

// The settings as a new atom container.
QTAtomContainer SettingsToAtomContainer(const ExportSettings &settings);
// The settings a container holds over the defaults of subType. warnings gets
// a line for a container without our atoms and for each value that was out
// of range.
ExportSettings SettingsFromAtomContainer(const QTAtomContainer &container, OSType subType,
                                         std::vector<std::string> &warnings);

} // namespace qt
