#include "platform/quicktime/MovieMetadata.h"

#include <cerrno>
#include <cstdio>
#include <memory>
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

struct Source {
    const ReadOnlyFile *file = nullptr;
    std::int64_t position = 0;
    Clock::time_point deadline;

    bool expired() const { return Clock::now() > deadline; }
};

int readPacket(void *opaque, std::uint8_t *buffer, int size) {
    auto *source = static_cast<Source *>(opaque);
    if (source->expired())
        return AVERROR_EXIT;
    const std::int64_t n = source->file->ReadAt(source->position, buffer, static_cast<std::size_t>(size));
    if (n < 0)
        return AVERROR(EIO);
    if (n == 0)
        return AVERROR_EOF;
    source->position += n;
    return static_cast<int>(n);
}

std::int64_t seekTo(void *opaque, std::int64_t offset, int whence) {
    auto *source = static_cast<Source *>(opaque);
    const std::int64_t size = source->file->Size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += source->position;
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    source->position = offset;
    return offset;
}

int interrupted(void *opaque) {
    return static_cast<Source *>(opaque)->expired() ? 1 : 0;
}

// Demuxers that would open further files (playlists, concat lists, DASH
// manifests) go through this hook; nothing beyond the given file is read.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) {
    return AVERROR(EPERM);
}

struct IoContextDeleter {
    void operator()(AVIOContext *io) const {
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

struct FormatContextDeleter {
    void operator()(AVFormatContext *context) const {
        if (context)
            avformat_close_input(&context);
    }
};

bool isLowerAlpha(char c) {
    return c >= 'a' && c <= 'z';
}

// "title-jpn" -> "title" and "jpn".
void splitLanguage(const char *key, const char *value, int stream, std::vector<MetadataEntry> &out) {
    MetadataEntry entry;
    entry.key = key;
    entry.value = value ? value : "";
    entry.stream = stream;
    const std::size_t n = entry.key.size();
    if (n > 4 && entry.key[n - 4] == '-' && isLowerAlpha(entry.key[n - 3]) &&
        isLowerAlpha(entry.key[n - 2]) && isLowerAlpha(entry.key[n - 1])) {
        entry.locale = entry.key.substr(n - 3);
        entry.key.resize(n - 4);
    }
    out.push_back(std::move(entry));
}

void collect(const AVDictionary *dictionary, int stream, std::vector<MetadataEntry> &out) {
    const AVDictionaryEntry *tag = nullptr;
    while ((tag = av_dict_get(dictionary, "", tag, AV_DICT_IGNORE_SUFFIX)))
        splitLanguage(tag->key, tag->value, stream, out);
}

std::optional<MovieMetadata> read(const std::string &path, const OpenLimits &limits) {
    ReadOnlyFile file(path);
    if (!file.IsOpen() || file.Size() == 0)
        return std::nullopt;

    Source source;
    source.file = &file;
    source.deadline = Clock::now() + limits.timeout;

    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferSize));
    if (!buffer)
        return std::nullopt;
    std::unique_ptr<AVIOContext, IoContextDeleter> io(
        avio_alloc_context(buffer, kIoBufferSize, 0, &source, readPacket, nullptr, seekTo));
    if (!io) {
        av_free(buffer);
        return std::nullopt;
    }

    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return std::nullopt;
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = refuseNestedOpen;
    raw->interrupt_callback.callback = interrupted;
    raw->interrupt_callback.opaque = &source;
    // On failure avformat_open_input frees the context itself.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, FormatContextDeleter> context(raw);

    bool audioOrVideo = false;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVMediaType type = context->streams[i]->codecpar->codec_type;
        audioOrVideo = audioOrVideo || type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_VIDEO;
    }
    // Program and transport streams find their streams while reading packets.
    const bool streamsLater = (context->ctx_flags & AVFMTCTX_NOHEADER) != 0;
    if ((!audioOrVideo && !streamsLater) || source.expired())
        return std::nullopt;

    MovieMetadata result;
    result.formatName = context->iformat && context->iformat->name ? context->iformat->name : "";
    result.isoMedia = result.formatName.rfind("mov,", 0) == 0;
    collect(context->metadata, -1, result.entries);
    for (unsigned i = 0; i < context->nb_streams; ++i)
        collect(context->streams[i]->metadata, static_cast<int>(i), result.entries);
    return result;
}

} // namespace

std::optional<MovieMetadata> ReadMovieMetadata(const std::string &path, const OpenLimits &limits) {
    try {
        return read(path, limits);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

} // namespace qt
