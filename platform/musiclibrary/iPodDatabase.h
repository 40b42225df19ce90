#pragma once
// Tracks on an iPod mounted as a disk, through its iTunesDB (libgpod): a file
// is copied into the iPod's music folders and becomes a track of the master
// playlist, the iPod's first playlist.
#include <cstdint>
#include <string>

#include "platform/musiclibrary/MusicLibrary.h"

namespace musiclibrary::ipod {

// Copies the file onto the iPod mounted at mountPoint and adds its track,
// named after the file, with the file's size, length, bit rate and sample
// rate (TrackProperties; a value the database cannot hold, such as a sample
// rate above 65535 Hz, or one the file does not tell is 0, and the track is
// added all the same); the track's id (above 0), 0 when nothing was added
// (the database unreadable or unwritable, the file unreadable, or 4 GiB or
// more, which the database cannot describe). The copy goes into one of the
// iPod's music folders as the folder resolves, links followed, and only when
// that lies inside the mount point: a folder that leads off the device adds
// nothing. failure, when given, receives why nothing was added.
std::int32_t AddTrack(const std::string &mountPoint, const std::string &path, std::string *failure = nullptr);

// Sets the non-empty values of data on the iPod's track id and writes the
// database; false when there is no such track or the database cannot be
// read or written. The video kind sets the track's media type.
bool WriteTrack(const std::string &mountPoint, std::int32_t id, const TrackData &data);

} // namespace musiclibrary::ipod
