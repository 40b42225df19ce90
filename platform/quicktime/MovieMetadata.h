#pragma once
// A movie file's tags as libavformat reads them.
//
// The file is read through our own I/O: libavformat never opens a path or a URL
// itself, so a playlist or a concat list cannot make it read other files or the
// network, and a FIFO or device is refused before anything is read. A time limit
// bounds the whole open; a demuxer that runs past it is interrupted.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qt {

struct OpenLimits {
    std::chrono::milliseconds timeout{5000};
};

// One tag. libavformat adds a language-tagged copy of some tags ("title-jpn");
// that copy comes as key "title" with locale "jpn".
struct MetadataEntry {
    std::string key;
    std::string value;  // the bytes libavformat holds (UTF-8 for the formats it decodes)
    std::string locale; // ISO 639-2 language, or empty
    int stream = -1;    // -1 for the container's tags, else the stream's index

    friend bool operator==(const MetadataEntry &, const MetadataEntry &) = default;
};

struct MovieMetadata {
    std::string formatName;             // libavformat's demuxer name
    bool isoMedia = false;              // the MP4 / QuickTime / 3GPP family
    std::vector<MetadataEntry> entries; // the container's tags, then each stream's
};

// The tags of the movie at path; none when it is not a readable regular file,
// libavformat cannot open it, it has no audio or video stream, or the time limit
// runs out. Never throws.
std::optional<MovieMetadata> ReadMovieMetadata(const std::string &path, const OpenLimits &limits = {});

} // namespace qt
