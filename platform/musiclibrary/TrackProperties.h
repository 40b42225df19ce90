#pragma once
// What the music library records of a file besides its tags: its length and
// the sample rate and bit rate of its sound, read from the file's headers by
// the movie toolbox's FFmpeg module (loaded on first need). The local library
// and the iPods take them from this one reading.
#include <cstdint>
#include <string>

namespace musiclibrary {

// Each 0 when the file does not tell it.
struct TrackProperties {
    std::int64_t lengthMs = 0;    // the file's length in milliseconds
    std::int64_t bitRateKbps = 0; // the first sound stream's, in whole kbit/s (as FFmpeg shows it)
    std::int64_t sampleRate = 0;  // the first sound stream's, in Hz

    friend bool operator==(const TrackProperties &, const TrackProperties &) = default;
};

// The properties of the file at path; all 0 when it cannot be read as a
// movie (missing, not a regular file, not a format FFmpeg reads, or the
// module cannot be loaded). Reading is bounded in time by the toolbox.
TrackProperties ReadTrackProperties(const std::string &path);

} // namespace musiclibrary
