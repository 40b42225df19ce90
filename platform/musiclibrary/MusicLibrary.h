#pragma once
// The music library the finished files are added to: the user's local library
// (a folder under the Music folder with an SQLite index of its tracks) and the
// iPods mounted as disks, each a source known by its display name.
//
// Callers go through library(), which answers the system backend unless a
// test has installed another one (FakeMusicLibrary).
//
// Tracks are known by 32-bit ids greater than 0. Adding answers the new
// track's id, 0 when nothing was added and -1 when the library or the named
// source could not be reached at all, with the reason in words when nothing
// was added.
#include <cstdint>
#include <memory>
#include <string>

namespace musiclibrary {

// The tags written into a track. An empty text leaves the track's value as
// it is. videoKind is "Movie", "Music Video", "TV Show" or empty.
struct TrackData {
    std::string name;
    std::string artist;
    std::string album;
    std::string genre;
    std::string year;
    std::string trackNumber;
    std::string trackCount;
    std::string videoKind;

    friend bool operator==(const TrackData &, const TrackData &) = default;
};

// What an add did: the new track's id, 0 or -1 (see above), and why nothing
// was added (a Japanese sentence naming the library folder or the iPod's
// mount point; empty when the track was added).
struct AddResult {
    std::int32_t id = 0;
    std::string failure;
};

class MusicLibrary {
public:
    virtual ~MusicLibrary() = default;
    // Makes the library ready to take files; false when it cannot be reached.
    virtual bool Launch() = 0;
    // Adds a copy of the file at path to the local library (empty source) or
    // to the first playlist of the named source; the new track's id, 0 or -1
    // and the reason (see above). A file added twice becomes two tracks with
    // two copies.
    virtual AddResult AddFile(const std::string &path, const std::string &source) = 0;
    // Writes the tags of track id in the library (empty source) or the named
    // source; false when the track was not found or nothing could be written.
    virtual bool WriteTrackData(std::int32_t id, const std::string &source, const TrackData &data) = 0;
};

// The backend every caller uses.
MusicLibrary &library();
// Installs another backend (a fake in tests); none goes back to the system's.
void setLibrary(std::shared_ptr<MusicLibrary> backend);

// The system backend: the local library in LocalLibrary::DefaultFolder() and
// the iPods among the mounted volumes (iPodVolumes).
class SystemMusicLibrary : public MusicLibrary {
public:
    bool Launch() override;
    AddResult AddFile(const std::string &path, const std::string &source) override;
    bool WriteTrackData(std::int32_t id, const std::string &source, const TrackData &data) override;
};

} // namespace musiclibrary
