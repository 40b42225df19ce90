#pragma once
// The tags a metadata reader gives for a movie, read in the order the main
// window asks for them, so the reader's tests compare them in one line.
#include "media/QrnQTMetaDataClass.h"

#include <ostream>
#include <string>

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
    Tags t;
    t.title = r.GetDisplayName();
    t.artist = r.GetArtist();
    t.album = r.GetAlbum();
    t.genre = r.GetGenre();
    t.year = r.GetYear();
    t.track = r.GetTrackNumber();
    t.count = r.GetTotalTrack();
    return t;
}

} // namespace mediatest
