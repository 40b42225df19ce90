#pragma once
// Edit lists written into a movie record for flattening an edited movie: each
// changed track gets an edts atom holding its list, and its track header and
// the movie header the new durations. Every other atom of the record is
// copied byte for byte, the sample tables included, so the media and their
// chunk offsets stay as they were.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quicktime/MovieEdits.h"

namespace qt {

struct TrackEditRecord {
    std::size_t trakIndex = 0; // the track's trak atom, counted from 0 in record order
    EditList edits;            // movie time in the movie header's scale, media time in the media's
    TimeValue duration = 0;
};

struct RecordEdits {
    TimeValue movieDuration = 0;
    std::vector<TrackEditRecord> tracks;
};

// The payload of a movie record (moov) with the listed tracks' edit lists
// and durations in place of their old ones: a track's old edts goes and the
// new one follows its tkhd. An edit list that needs 64-bit fields is written
// in the wide form. False, with why, when a header cannot be read or a
// duration no longer fits its version-0 header.
bool WriteEditsIntoRecord(std::string_view moov, const RecordEdits &edits, std::string &out,
                          std::string &why);

} // namespace qt
