#pragma once
// A file opened for libavformat through our own I/O: libavformat never opens a
// path or a URL itself, so a playlist or a concat list cannot make it read
// other files or the network, and a FIFO or device is refused before anything
// is read. A time limit bounds the open; a demuxer that runs past it is
// interrupted. Used by the metadata reader, the movie reader and export.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;

namespace qt {

class FormatInput {
public:
    enum class Status { Ok, NoFile, NotMovie };

    // How long the movie toolbox lets an open take, and the largest picture
    // width or height it decodes or encodes.
    static constexpr std::chrono::milliseconds kMovieOpenTimeout{10000};
    static constexpr int kMaxPictureDimension = 8192;

    // Opens path within timeout. Ok only when libavformat reads it and it has
    // an audio or video stream (or finds its streams while reading packets).
    // An MP4, QuickTime or 3GPP file's packets carry their media times:
    // libavformat's own edit-list handling, unbounded in time and memory on a
    // long or hostile list, is off, and the movie's edits are applied by the
    // caller from the toolbox's own reading of them (Movie.h).
    static std::unique_ptr<FormatInput> Open(const std::string &path, std::chrono::milliseconds timeout,
                                             Status &status);
    ~FormatInput();
    FormatInput(const FormatInput &) = delete;
    FormatInput &operator=(const FormatInput &) = delete;

    AVFormatContext *Context() const { return context_; }
    // Reading after the open has no time limit (a long export).
    void ClearDeadline();
    bool IsIsoMedia() const;
    std::string FormatName() const;

private:
    FormatInput() = default;
    struct Io;
    std::unique_ptr<Io> io_;
    AVFormatContext *context_ = nullptr;
};

} // namespace qt
