#pragma once
// Adding a finished file to the music library or to an iPod, over the music
// library layer (platform/musiclibrary). The routines keep nothing between
// calls; the caller logs by their results.
//
// Results of the two add routines: the new track's id; 0 when no file was
// given or nothing was added; -1 when the library or the source could not be
// reached. Source names are the iPods' display names, compared as UTF-8.
#include <cstdint>
#include <string>

#include "foundation/OrlanLapperPaths.h"

namespace iTunesController {

// Makes the library ready; true when it can be reached.
bool LaunchiTunes();
// failure, when given, receives why nothing was added (see MusicLibrary.h).
std::int32_t AddFileToLibrary(const OrlanLapper::Item &file, std::string *failure = nullptr);
std::int32_t AddFileToSource(const OrlanLapper::Item &file, const std::string &sourceName,
                             std::string *failure = nullptr);

} // namespace iTunesController
