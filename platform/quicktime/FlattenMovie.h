#pragma once
// Flattening: the movie in an MP4, QuickTime or 3GPP file rewritten into one
// file whose movie record comes before the media data. The media bytes are
// copied unchanged inside the kernel and the chunk offsets of the movie record
// are moved by the distance their data moved, so the streams stay bit for
// bit the same. The output is written to a temporary file beside it and
// renamed into place only on success; a destination that is the input is
// refused. An edited movie's record carries its new edit lists
// (EditListAtoms.h); the media are copied all the same. A fragmented movie
// (its record has movie extends) becomes a plain one: the samples of its
// fragments go into its record's sample tables (PlainRecord.h), its media
// data are copied as they are and its fragments are left out; its record
// carries every track's list and length as the toolbox reads the movie.
#include <string>

#include "platform/quicktime/EditListAtoms.h"
#include "platform/quicktime/MoviesError.h"

namespace qt {

// Flattens inputPath into outputPath. noErr, or: fnfErr (no input),
// noMovieFound (no movie record), invalidMovie (an atom or table that cannot
// be read, a chunk offset or a fragment's samples outside the media data, a
// movie with fragments its record does not announce whose record is not
// already first, an offset that no longer fits its field), movieRecordTooLarge
// (a record past the cap the movie reader has too, atoms::IsMovieRecordTooLarge,
// or a plain record's sample tables past it), fBsyErr (output is the input), ioErr /
// dskFulErr (writing failed), userCanceledErr (the calling thread's stop,
// ThreadStop.h, was requested).
// message gets a line that says what went wrong. edits, when given, go into
// the output's movie record; for a fragmented movie they must cover every
// track (Movie::EditsToRecord), and without them the movie is opened to
// take them.
OSErr FlattenMovieFile(const std::string &inputPath, const std::string &outputPath,
                       std::string *message = nullptr, const RecordEdits *edits = nullptr);

} // namespace qt
