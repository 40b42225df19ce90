#pragma once
// The length of an MP4, QuickTime or 3GPP file and the bit rate and sample
// rate of its first sound track, read from its movie record alone, as FFmpeg
// reckons them (what ffprobe shows): the length from `mvhd`; the sample rate
// from the sound's description in `stsd`; the bit rate from the sample sizes
// of `stsz` (or `stz2`) over the track's duration (`mdhd`, cut to what `stts`
// gives its samples), else as `esds` states it. Nothing of FFmpeg is loaded
// and no index of the samples is made: the sample tables are read in blocks,
// so memory stays the same however many samples a movie holds.
#include <optional>
#include <string>

#include "platform/musiclibrary/TrackProperties.h"

namespace musiclibrary {

// The properties of the file at path from its movie record. None when it is
// no file of the MP4 family, or when FFmpeg's own reading is needed to show
// the values ffprobe shows: a fragmented movie or a compressed record, a
// first sound track that is not AAC or lays its samples out one time unit
// each, a damaged record (an atom past its parent or the file, a table
// larger than its atom, a table FFmpeg repairs or refuses).
std::optional<TrackProperties> ReadIsoTrackProperties(const std::string &path);

} // namespace musiclibrary
