#pragma once
// The local music library: a folder that holds a copy of every added file and
// the index "Library.sqlite", one row per track with its 32-bit id, the file's
// place, its tags and its length, bit rate and sample rate (TrackProperties;
// an index made before those were kept gains their columns, 0 for its
// tracks, when it is opened). Every change of the index is one transaction,
// so a crash in the middle of an add leaves the index as it was before (at
// worst a copied file that no track names).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/musiclibrary/MusicLibrary.h"
#include "platform/musiclibrary/TrackProperties.h"

namespace musiclibrary {

class LocalLibrary {
public:
    static constexpr const char *kFolderName = "Vidmori";
    static constexpr const char *kIndexName = "Library.sqlite";

    // The library in folder, which is created when a file is added.
    explicit LocalLibrary(std::string folder);

    // "Vidmori" in the user's Music folder; none when no Music folder can be named.
    static std::optional<std::string> DefaultFolder();

    const std::string &Folder() const { return folder_; }
    std::string IndexPath() const;

    // Copies the file in and makes a track of it named after the file, with
    // the file's properties (0s when they cannot be read): its id; 0 when the
    // file could not be copied or indexed (nothing is left behind then); -1
    // when the library folder cannot be made or its index cannot be opened.
    // failure, when given, receives why nothing was added.
    std::int32_t Add(const std::string &path, std::string *failure = nullptr);
    // Sets the non-empty values of data on track id; false when there is no
    // such track or the index cannot be written.
    bool Write(std::int32_t id, const TrackData &data);

    struct Track {
        std::int32_t id = 0;
        std::string location;
        TrackData data;
        TrackProperties properties;
    };
    // The track of that id as the index holds it.
    std::optional<Track> Find(std::int32_t id) const;

private:
    std::string folder_;
};

} // namespace musiclibrary
