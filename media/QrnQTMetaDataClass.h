#pragma once
// The tags of a movie file, read through the movie toolbox stand-in's metadata.
//
// A reader is made for one file. Nothing is opened until the first question;
// then the movie is opened, its metadata container taken and its items listed
// once, and every answer comes from those. A missing file, a file that is not a
// movie (or is broken, or too slow to open) and a movie without tags answer every
// question with empty text. The file is opened at most once per reader: a file
// that failed to open is not tried again, so a bad file costs one time-limited
// attempt, not one per question. No exception leaves the reader.
//
// The main window makes one reader per added file, asks the seven getters and
// copies each non-empty answer into the job.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/QrnQTMetaDataItemMBS.h"
#include "platform/framework/FolderItem.h"
#include "platform/quicktime/MetaData.h"

class QrnQTMetaDataClass {
public:
    // How a file becomes a movie; the default opens it with libavformat. Tests
    // pass their own to hand the reader a prepared container.
    using MovieOpener = std::function<std::shared_ptr<qt::MetaDataMovie>(const fw::FolderItem &)>;

    // Remembers the file; opens nothing.
    explicit QrnQTMetaDataClass(std::optional<fw::FolderItem> file, MovieOpener opener = {});

    // The movie, opened on first use; null when the file is none or not a movie.
    std::shared_ptr<qt::MetaDataMovie> mMovie();
    // The movie's metadata container, taken on first use; null when there is none.
    std::shared_ptr<qt::QTMetaData> mMetaData();
    // The number of items the container reports; 0 without a container.
    int CountItems();

    // Item 1 to CountItems in the container's order; null for 0, a negative index,
    // one above CountItems, or when there is no container.
    std::shared_ptr<QrnQTMetaDataItemMBS> Item(int index);
    // The Key or Value of Item(index); empty text when that is null.
    std::string Key(int index);
    std::string Value(int index);
    // The first index, counting from 1, whose Key equals key (ASCII letter case
    // ignored); 0 when none does.
    int FindKey(std::string_view key);
    // The value of the first item whose key is key1; failing that, when key2 is
    // not empty, of the first whose key is key2; else empty text. An item with
    // key1 wins wherever it stands and even when its value is empty.
    std::string GetValue(std::string_view key1, std::string_view key2);

    // The tags a new job takes; empty text when the movie does not have the tag.
    std::string GetDisplayName(); // "com.apple.quicktime.displayname", then "©nam"
    std::string GetArtist();      // "com.apple.quicktime.artist", then "©ART"
    std::string GetAlbum();       // "com.apple.quicktime.album", then "©alb"
    std::string GetGenre();       // "©gen" only
    std::string GetYear();        // "©day" only
    // From the "trkn" value: the unsigned big-endian 16-bit number at byte 2
    // (track number) or byte 4 (track count) as decimal text; empty when there is
    // no "trkn" value or it ends before those two bytes.
    std::string GetTrackNumber();
    std::string GetTotalTrack();

    std::optional<fw::FolderItem> mFile;

private:
    std::string tagText(std::string_view key1, std::string_view key2);
    std::string trackField(std::size_t offset);

    MovieOpener mOpener;
    bool mOpenTried = false;
    std::shared_ptr<qt::MetaDataMovie> mMmovie;
    std::shared_ptr<qt::QTMetaData> mMmetadata;
    // Index 0 stays null; items go to 1 to N.
    std::vector<std::shared_ptr<QrnQTMetaDataItemMBS>> mItem{nullptr};
};
