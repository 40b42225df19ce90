#pragma once
// The tags the main window asks a movie's metadata reader for, in its order,
// compared and printed as one value.
#include <ostream>
#include <string>

#include "media/QrnQTMetaDataClass.h"

namespace mediatest {

struct Tags {
    std::string title, artist, album, genre, year, track, count;
    friend bool operator==(const Tags &, const Tags &) = default;
};

inline std::ostream &operator<<(std::ostream &out, const Tags &t) {
    return out << "[" << t.title << "|" << t.artist << "|" << t.album << "|" << t.genre << "|" << t.year
               << "|" << t.track << "|" << t.count << "]";
}

inline Tags tagsOf(QrnQTMetaDataClass &r) {
    return {r.GetDisplayName(), r.GetArtist(),      r.GetAlbum(),     r.GetGenre(),
            r.GetYear(),        r.GetTrackNumber(), r.GetTotalTrack()};
}

} // namespace mediatest
