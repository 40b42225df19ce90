#pragma once
// A fragmented movie's record made plain, for flattening: each track's
// sample tables list all its samples, those the record lists and those of
// the file's movie fragments after them (FragmentRuns.h), one chunk for each
// run of samples; the movie extends atom (mvex) goes, and each media header
// (mdhd) gets the length of its samples. Chunk offsets are where the samples
// lie in the input: flattening moves them with the media data that holds
// them, and the fragments themselves are left out. The tables' data are
// bounded by the cap on a movie record.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/quicktime/EditListAtoms.h"
#include "platform/quicktime/MoviesError.h"

namespace qt {

class ReadOnlyFile;

struct PlainRecord {
    std::string moov; // the payload of the new record
};

// Whether count bytes from offset of the input lie in one of its media data
// atoms.
using MediaDataCheck = std::function<bool(std::uint64_t offset, std::uint64_t count)>;

// The plain record of the fragmented movie whose record payload is moov, in
// file. A sample table starts at decoding time 0 where the fragments started
// a track later: the media times of that track's lists in edits move
// earlier with it (what played before its first sample plays nothing).
// wideOffsets asks for 64-bit chunk offsets. noErr, or the error with a
// line that says why ("A>Flatten: ..."): invalidMovie (a fragment or table
// that cannot be read, samples outside the media data), movieRecordTooLarge
// (tables past the cap).
OSErr MakePlainRecord(const ReadOnlyFile &file, std::string_view moov, const MediaDataCheck &inMediaData,
                      bool wideOffsets, RecordEdits &edits, PlainRecord &out, std::string &why);

} // namespace qt
