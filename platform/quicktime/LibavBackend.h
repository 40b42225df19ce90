#pragma once
// What needs FFmpeg's libraries (reading movies other than MP4, QuickTime and
// 3GPP, pictures, export, tags, the codec and format components) lives in a
// module of its own, libvm_quicktime_av.so beside this library, loaded the
// first time one of them is needed. Flattening and everything else that works
// on the movie record alone never loads FFmpeg's hundred-odd libraries, so a
// program that only flattens starts as fast as one without them.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/quicktime/Components.h"
#include "platform/quicktime/ExportSettings.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MovieMetadata.h"

namespace qt {

// A movie libavformat reads: its format, duration in milliseconds, the
// tracks of its audio and video streams, and the sample rate (Hz) and bit
// rate (bit/s) of its first audio stream as its headers give them (0 when
// they do not).
struct MovieStreams {
    std::string formatName;
    bool isoMedia = false;
    TimeValue duration = 0;
    std::vector<Track> tracks;
    int soundSampleRate = 0;
    std::int64_t soundBitRate = 0;
};

// The module's functions (each as the function of the same name in
// MovieExport.h, MoviePicture.h and MovieMetadata.h).
struct LibavFunctions {
    std::optional<MovieMetadata> (*readMovieMetadata)(const std::string &path, const OpenLimits &limits);
    std::optional<Picture> (*decodePicture)(const std::string &path, int streamIndex, double seconds);
    OSErr (*exportMovieToFile)(const Movie &movie, const std::string &outputPath,
                               const ExportSettings &settings, std::vector<std::string> &warnings,
                               const std::atomic<bool> *cancel);
    // noErr, fnfErr (no readable file) or noMovieFound.
    OSErr (*readMovieStreams)(const std::string &path, MovieStreams &streams);
    // As readMovieStreams, after libavformat has read what packets it needs
    // to know the streams (an MP3's rates and its length, which its headers
    // alone do not give): the values ffprobe shows. Slower, as ffprobe is.
    OSErr (*probeMovieStreams)(const std::string &path, MovieStreams &streams);
    // The demuxers, video codecs and image codecs as components.
    std::vector<ComponentDescription> (*libraryComponents)();
};

// The module's functions, loaded on the first call; null (with error set to
// why, when given) when the module cannot be loaded.
const LibavFunctions *Libav(std::string *error = nullptr);

// The module's entry point.
using LibavEntry = const LibavFunctions *(*)();
inline constexpr const char *kLibavModule = "libvm_quicktime_av.so";
inline constexpr const char *kLibavEntry = "vm_quicktime_libav";

} // namespace qt
