#pragma once
// What the music library records of a file besides its tags: its length and
// the sample rate and bit rate of its sound, as ffprobe shows them. The local
// library and the iPods take them from this one reading.
#include <cstdint>
#include <string>

namespace musiclibrary {

// Each 0 when the file does not tell it.
struct TrackProperties {
    std::int64_t lengthMs = 0;    // the file's length in milliseconds
    std::int64_t bitRateKbps = 0; // the first sound stream's, in whole kbit/s (KilobitsPerSecond)
    std::int64_t sampleRate = 0;  // the first sound stream's, in Hz

    friend bool operator==(const TrackProperties &, const TrackProperties &) = default;
};

// The properties of the file at path; all 0 when it cannot be read as a
// movie (missing, not a regular file, not a format FFmpeg reads, or the
// FFmpeg module cannot be loaded). A file of the MP4 family is read from its
// movie record (IsoTrackProperties.h) without loading FFmpeg; any other file
// (MP3 among them), and one whose values only FFmpeg's reading gives,
// through the movie toolbox's FFmpeg module, which reads what packets it needs
// to know the length and rates, as ffprobe does, bounded in time by the
// toolbox.
TrackProperties ReadTrackProperties(const std::string &path);

// A bit rate in bit/s as whole kbit/s, rounded to the nearest as ffprobe shows
// them (127,900 bit/s is 128 kbit/s); 0 for none.
std::int64_t KilobitsPerSecond(std::int64_t bitsPerSecond);

} // namespace musiclibrary
