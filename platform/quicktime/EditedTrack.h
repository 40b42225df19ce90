#pragma once
// One track of a movie read for export, in movie time order: each segment
// of its edit list (as the movie reads it, Movie.h) from a seek of its own,
// decoded, and what falls inside the segment handed on with the movie time
// it plays at, up to the export's end and no further. Each track reads from
// an input of its own (the movie's file opened once more, with media times),
// so the video and the sound of one export can each be where their segments
// lead. Only the edited time is decoded, from the key frame before each
// segment on: from an earlier one when the pictures from there do not reach
// back to the segment's start (a key frame decoded before pictures it
// precedes), or when the decoder gives no picture at all from there to the
// end of the file (a sample marked as a key frame that is none), and at
// last from the stream's start; a segment that even so gets no picture ends
// the reading with an error. A segment's pictures go on in time order,
// however the decoder hands them over (kept back as deep as the stream
// reorders them), the picture on screen at its start first. A track
// without a length (Track::openFrom) plays its media on to their end after
// its list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/quicktime/Movie.h"

struct AVCodecContext;
struct AVFrame;

namespace qt {

class EditedTrack {
public:
    // A decoded frame that plays at movieTime (microseconds); for sound, the
    // samples from firstSample on, count of them, are the ones inside the
    // segment.
    using FrameSink =
        std::function<void(const AVFrame &frame, std::int64_t movieTime, int firstSample, int count)>;
    // Movie time where the track plays nothing (an empty segment, or sound
    // the media lack): its start and length, microseconds.
    using GapSink = std::function<void(std::int64_t movieTime, std::int64_t duration)>;

    // Reads track of movie through decoder (opened for the track's stream)
    // up to movie time end (the movie's time scale; kNoEnd: to the end of
    // what the track plays). None, with why, when the file cannot be opened
    // again.
    static constexpr TimeValue kNoEnd = INT64_MAX;
    static std::unique_ptr<EditedTrack> Open(const Movie &movie, const Track &track, AVCodecContext &decoder,
                                             TimeValue end, std::string &why);
    ~EditedTrack();
    EditedTrack(const EditedTrack &) = delete;
    EditedTrack &operator=(const EditedTrack &) = delete;

    enum class Step { More, Done, Failed };
    // Reads one packet, or passes one empty segment, and hands on what falls
    // inside the segment. Failed, with why, when the file cannot be read or
    // sought, or too much of it cannot be decoded.
    Step Next(const FrameSink &onFrame, const GapSink &onGap, std::string &why);
    // The movie time handed on so far, microseconds.
    std::int64_t Position() const;
    // Whether a segment read on to the end of the file.
    bool ReadToFileEnd() const;

private:
    struct Impl;
    explicit EditedTrack(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace qt
