#pragma once
// The movie toolbox's status codes and its last-error state. One state for
// the whole process (per thread), kept in this shared library, so the main
// program and the plug-in see the same value.
#include <cstdint>
#include <string>
#include <vector>

namespace qt {

using OSErr = std::int32_t;

inline constexpr OSErr noErr = 0;
inline constexpr OSErr dskFulErr = -34;
inline constexpr OSErr ioErr = -36;
inline constexpr OSErr fnfErr = -43;
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr userCanceledErr = -128;
inline constexpr OSErr badComponentType = -2005;
inline constexpr OSErr invalidMovie = -2010;
inline constexpr OSErr invalidTrack = -2009;
inline constexpr OSErr noMovieFound = -2048;
// Ours: a movie whose movie record is larger than the toolbox reads
// (atoms::kMaxMovieRecordBytes). It is a movie; it is refused for its size.
inline constexpr OSErr movieRecordTooLarge = -2099;
inline constexpr OSErr couldNotResolveDataRef = -2000;
inline constexpr OSErr codecErr = -8960;
// The destination of a flatten or an export is the source itself.
inline constexpr OSErr fBsyErr = -47;

// The status of the last movie toolbox call on this thread.
OSErr GetMoviesError();
void SetMoviesError(OSErr err);

// Warning lines ("A>..."; settings a container could not give, codecs that
// stand in for missing ones) that the toolbox calls on this thread left since
// they were last taken. Like the last error, one state for the program and
// the plug-in, so a caller of the plug-in's members learns of them too. At
// most kMaxMoviesWarnings are kept; older ones are dropped.
inline constexpr std::size_t kMaxMoviesWarnings = 64;
void AddMoviesWarnings(const std::vector<std::string> &lines);
std::vector<std::string> TakeMoviesWarnings();

} // namespace qt
