#pragma once
// The first sample description of an AAC sound track in an MP4, QuickTime or
// 3GPP movie record (the first entry of its `stsd` atom, an "mp4a" entry),
// read as FFmpeg reads it: the sample rate of its decoder configuration (the
// AudioSpecificConfig in `esds`, directly in the entry or in its `wave`
// atom), with the SBR extension's rate when it signals one, and the average
// bit rate `esds` states. Other codecs are left to FFmpeg: their decoders set
// the rates ffprobe shows.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/quicktime/FourCharCode.h"

namespace musiclibrary {

struct SoundDescription {
    std::int64_t sampleRate = 0;    // Hz
    std::int64_t statedBitRate = 0; // bit/s, as esds states it
};

// The description of the sample entry of that type whose payload (what
// follows its atom header) is held in memory. qtFields: whether the fields of
// a QuickTime version 1 or 2 description are taken as such (FFmpeg does
// unless the file is an ISO file, its `stsd` of version 1 or later and its
// brands do not name QuickTime): they move the entry's atoms. None when it is
// no AAC entry, a field lies outside the entry, or its configuration cannot
// be read or gives no rate.
std::optional<SoundDescription> ReadSoundDescription(qt::FourCharCode type, std::string_view payload,
                                                     bool qtFields);

} // namespace musiclibrary
