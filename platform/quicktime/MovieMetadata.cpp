/*
 * Opens a movie through FormatInput and turns libavformat's tag dictionaries into one flat list of
 * entries. Read takes the container's tags first, then those of the streams by index, and collect
 * passes each tag to splitLanguage, which moves a language suffix out of the key.
 */
#include "platform/quicktime/MovieMetadata.h"
#include "platform/quicktime/LibavModule.h"

#include <memory>
#include <new>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include "platform/quicktime/FormatInput.h"

namespace qt {

namespace {

// A plain range test, so the program's C locale has no say in it.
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
    // With n > 4 a bare "-jpn" stays whole instead of leaving an empty key. Only the shape is
    // tested, not whether the letters name a language.
    if (n > 4 && entry.key[n - 4] == '-' && isLowerAlpha(entry.key[n - 3]) &&
        isLowerAlpha(entry.key[n - 2]) && isLowerAlpha(entry.key[n - 1])) {
        entry.locale = entry.key.substr(n - 3);
        entry.key.resize(n - 4);
    }
    out.push_back(std::move(entry));
}

void collect(const AVDictionary *dictionary, int stream, std::vector<MetadataEntry> &out) {
    const AVDictionaryEntry *tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every tag; passing the previous one steps to
    // the next.
    while ((tag = av_dict_get(dictionary, "", tag, AV_DICT_IGNORE_SUFFIX)))
        splitLanguage(tag->key, tag->value, stream, out);
}

std::optional<MovieMetadata> read(const std::string &path, const OpenLimits &limits) {
    FormatInput::Status status;
    const std::unique_ptr<FormatInput> input = FormatInput::Open(path, limits.timeout, status);
    if (!input)
        return std::nullopt;
    const AVFormatContext *context = input->Context();
    MovieMetadata result;
    result.formatName = input->FormatName();
    result.isoMedia = input->IsIsoMedia();
    collect(context->metadata, -1, result.entries);
    for (unsigned i = 0; i < context->nb_streams; ++i)
        collect(context->streams[i]->metadata, static_cast<int>(i), result.entries);
    return result;
}

} // namespace

std::optional<MovieMetadata> libav::ReadMovieMetadata(const std::string &path, const OpenLimits &limits) {
    try {
        return read(path, limits);
    } catch (const std::bad_alloc &) {
        // Running out of memory gives the same empty result as a failed open.
        return std::nullopt;
    }
}

} // namespace qt
