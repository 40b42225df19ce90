/*
 * Opens a local file and hands it to libavformat through read, seek and interrupt callbacks. Open
 * builds the layers from the bottom up: the file, the I/O context over it, then the format context
 * over that. The callbacks share one Io, which holds the read position and the deadline, so the Io
 * has to stay at the same address and outlive the format context. A failed open gives null, and
 * the status tells how far it came.
 */
#include "platform/quicktime/FormatInput.h"

#include <cerrno>
#include <cstdio>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "platform/quicktime/ReadOnlyFile.h"

namespace qt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIoBufferSize = 64 * 1024;

// Demuxers that would open further files (playlists, concat lists, DASH
// manifests) go through this hook; nothing beyond the given file is read.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
}

} // namespace

struct FormatInput::Io {
    explicit Io(const std::string &path) : file(path) {}
    ReadOnlyFile file;
    std::int64_t position = 0;
    // The largest time point means no limit, since the clock never passes it.
    Clock::time_point deadline = Clock::time_point::max();
    AVIOContext *avio = nullptr;

    bool expired() const { return Clock::now() > deadline; }

    static int readPacket(void *opaque, std::uint8_t *buffer, int size) {
        auto *io = static_cast<Io *>(opaque);
        if (io->expired())
            return AVERROR_EXIT;
        // A read may give fewer bytes than asked; the position moves by what was read, so the next
        // call carries on from there.
        const std::int64_t n = io->file.ReadAt(io->position, buffer, static_cast<std::size_t>(size));
        if (n < 0)
            return AVERROR(EIO);
        if (n == 0)
            return AVERROR_EOF;
        io->position += n;
        return static_cast<int>(n);
    }

    static std::int64_t seekTo(void *opaque, std::int64_t offset, int whence) {
        auto *io = static_cast<Io *>(opaque);
        const std::int64_t size = io->file.Size();
        // AVSEEK_FORCE is a hint that may be set along with the mode, so it is masked off before
        // the mode is compared.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += io->position;
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (offset < 0)
            return AVERROR(EINVAL);
        // An offset past the end is accepted here; only a negative one is refused.
        io->position = offset;
        return offset;
    }

    static int interrupted(void *opaque) { return static_cast<Io *>(opaque)->expired() ? 1 : 0; }

    ~Io() {
        if (avio) {
            // The buffer is freed through the context because libavformat may have replaced the
            // one allocated in Open, and avio_context_free leaves it alone.
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
    }
};

std::unique_ptr<FormatInput> FormatInput::Open(const std::string &path, std::chrono::milliseconds timeout,
                                               Status &status) {
    // The status is set ahead of the step it describes, so the early returns and the bad_alloc
    // handler need not set it.
    status = Status::NoFile;
    try {
        std::unique_ptr<FormatInput> input(new FormatInput);
        input->io_ = std::make_unique<Io>(path);
        Io &io = *input->io_;
        if (!io.file.IsOpen())
            return nullptr;
        status = Status::NotMovie;
        if (io.file.Size() == 0)
            return nullptr;
        // The time limit starts here, once the file is open and known not to be empty.
        io.deadline = Clock::now() + timeout;
        auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
        if (!buffer)
            return nullptr;
        io.avio = avio_alloc_context(buffer, kIoBufferSize, 0, &io, Io::readPacket, nullptr, Io::seekTo);
        if (!io.avio) {
            // Without an I/O context nothing else owns the buffer yet.
            av_free(buffer);
            return nullptr;
        }
        AVFormatContext *raw = avformat_alloc_context();
        if (!raw)
            return nullptr;
        raw->pb = io.avio;
        // With this flag avformat_close_input leaves pb alone, and the Io destructor frees it.
        raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        raw->io_open = refuseNestedOpen;
        raw->interrupt_callback.callback = Io::interrupted;
        raw->interrupt_callback.opaque = &io;
        // On failure avformat_open_input frees the context itself.
        AVDictionary *options = nullptr;
        if (av_dict_set(&options, "ignore_editlist", "1", 0) < 0) {
            avformat_free_context(raw);
            return nullptr;
        }
        const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &options);
        // Entries the demuxer did not take are still in the dictionary, as happens with a format
        // that has no such option.
        av_dict_free(&options);
        if (opened < 0)
            return nullptr;
        // From here the destructor closes the context, also on the null return below.
        input->context_ = raw;

        bool audioOrVideo = false;
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            const AVMediaType type = raw->streams[i]->codecpar->codec_type;
            audioOrVideo = audioOrVideo || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
        }
        // Program and transport streams find their streams while reading packets.
        const bool streamsLater = (raw->ctx_flags & AVFMTCTX_NOHEADER) != 0;
        if ((!audioOrVideo && !streamsLater) || io.expired())
            return nullptr;
        status = Status::Ok;
        return input;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// The context is closed in the body, before the io_ member it reads through is destroyed.
FormatInput::~FormatInput() {
    if (context_)
        avformat_close_input(&context_);
}

// The limit set in Open stays in force after it returns; reads past it fail with AVERROR_EXIT
// until this is called.
void FormatInput::ClearDeadline() {
    io_->deadline = Clock::time_point::max();
}

std::string FormatInput::FormatName() const {
    return context_ && context_->iformat && context_->iformat->name ? context_->iformat->name : "";
}

bool FormatInput::IsIsoMedia() const {
    return FormatName().rfind("mov,", 0) == 0;
}

} // namespace qt
