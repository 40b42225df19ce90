// The FFmpeg module's entry point, and the movie streams and components it
// reads from FFmpeg's libraries.
#include "platform/quicktime/LibavModule.h"

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/quicktime/FormatInput.h"

namespace qt {

namespace {

// Takes the first four bytes, so the code need not be unique: "mpeg1video" and "mpeg2video" both
// give "mpeg". A short name is padded with blanks, and a null one gives four blanks.
OSType codeOfName(const char *name) {
    return OSTypeFromString(name ? std::string_view(name).substr(0, 4) : std::string_view());
}

// The streams of the movie at path; with probe, after libavformat has read
// the packets it needs to know them, within the open's time limit.
OSErr readStreams(const std::string &path, bool probe, MovieStreams &streams) {
    FormatInput::Status status;
    const std::unique_ptr<FormatInput> input =
        FormatInput::Open(path, FormatInput::kMovieOpenTimeout, status);
    // An open that ran out of time or memory after the file was found also ends up as
    // noMovieFound.
    if (!input)
        return status == FormatInput::Status::NoFile ? fnfErr : noMovieFound;
    // The deadline set by the open is not cleared, so reading these packets counts against the
    // same time limit.
    if (probe && avformat_find_stream_info(input->Context(), nullptr) < 0)
        return noMovieFound;
    const AVFormatContext &context = *input->Context();
    streams.formatName = input->FormatName();
    streams.isoMedia = input->IsIsoMedia();
    constexpr TimeScale kScale = 1000; // the movie's time scale: milliseconds
    // libavformat counts in microseconds, so 2500000 becomes 2500; an unknown duration is negative
    // and becomes 0.
    streams.duration = context.duration > 0 ? av_rescale(context.duration, kScale, AV_TIME_BASE) : 0;
    std::int32_t nextID = 1;
    bool soundSeen = false;
    for (unsigned i = 0; i < context.nb_streams && i < 1024; ++i) {
        const AVStream &st = *context.streams[i];
        const AVMediaType kind = st.codecpar->codec_type;
        if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO)
            continue;
        Track t;
        // Track IDs count the audio and video streams alone, while streamIndex keeps libavformat's
        // number. Video, subtitle and audio streams give IDs 1 and 2 with indexes 0 and 2.
        t.trackID = nextID++;
        t.streamIndex = static_cast<int>(i);
        t.media.type = kind == AVMEDIA_TYPE_VIDEO ? VideoMediaType : SoundMediaType;
        // A time base of 1/n keeps n as the media time scale. One that is no such fraction goes to
        // 90000: 300 units of 1001/30000 s are 10.01 s, so the media duration is 900900 and the
        // track's is 10010.
        t.media.timeScale = st.time_base.num == 1 && st.time_base.den > 0 ? st.time_base.den : 90000;
        if (st.duration > 0)
            t.media.duration = av_rescale_q(st.duration, st.time_base, AVRational{1, t.media.timeScale});
        t.duration = av_rescale(t.media.duration, kScale, t.media.timeScale);
        if (kind == AVMEDIA_TYPE_VIDEO) {
            // The size is 16.16 fixed point; the clamp keeps the whole part within the 15 bits a
            // signed value has for it.
            t.width = static_cast<Fixed>(std::clamp(st.codecpar->width, 0, 32767)) << 16;
            t.height = static_cast<Fixed>(std::clamp(st.codecpar->height, 0, 32767)) << 16;
        } else {
            t.volume = 256;
            if (!soundSeen) {
                // Set even when the first audio stream gives no rates, so a later stream never
                // fills them in.
                soundSeen = true;
                streams.soundSampleRate = std::max(st.codecpar->sample_rate, 0);
                streams.soundBitRate = std::max<std::int64_t>(st.codecpar->bit_rate, 0);
            }
        }
        // Appended without clearing first, so the caller should pass an empty MovieStreams.
        streams.tracks.push_back(t);
    }
    return noErr;
}

} // namespace

OSErr libav::ReadMovieStreams(const std::string &path, MovieStreams &streams) {
    return readStreams(path, false, streams);
}

OSErr libav::ProbeMovieStreams(const std::string &path, MovieStreams &streams) {
    return readStreams(path, true, streams);
}

std::vector<ComponentDescription> libav::LibraryComponents() {
    std::vector<ComponentDescription> list;
    const OSType lavf = FourCC("lavf");
    const OSType lavc = FourCC("lavc");
    void *state = nullptr;
    while (const AVInputFormat *format = av_demuxer_iterate(&state))
        list.push_back({MovieImportType, codeOfName(format->name), lavf, format->name ? format->name : "",
                        format->long_name ? format->long_name : ""});
    // The iterator's state belongs to one list and must start from null for the next.
    state = nullptr;
    while (const AVCodec *codec = av_codec_iterate(&state)) {
        // Encoders and decoders come as separate entries, so one format can be listed in both
        // roles.
        if (codec->type != AVMEDIA_TYPE_VIDEO)
            continue;
        const bool image =
            codec->capabilities & AV_CODEC_CAP_DR1 &&
            (codec->id == AV_CODEC_ID_PNG || codec->id == AV_CODEC_ID_MJPEG || codec->id == AV_CODEC_ID_BMP ||
             codec->id == AV_CODEC_ID_TIFF || codec->id == AV_CODEC_ID_GIF);
        const bool encoder = av_codec_is_encoder(codec);
        const std::string longName = codec->long_name ? codec->long_name : "";
        list.push_back({encoder ? compressorComponentType : decompressorComponentType,
                        codeOfName(codec->name), lavc, codec->name, longName});
        // An image codec is listed a second time, as a graphics exporter or importer, beside its
        // compressor or decompressor entry.
        if (image)
            list.push_back({encoder ? GraphicsExporterComponentType : GraphicsImporterComponentType,
                            codeOfName(codec->name), lavc, codec->name, longName});
    }
    return list;
}

} // namespace qt

// C linkage and default visibility keep the plain name findable by dlsym; it has to match
// kLibavEntry, and the signature has to match LibavEntry.
extern "C" __attribute__((visibility("default"))) const qt::LibavFunctions *vm_quicktime_libav() {
    // Filled by position, so the order must follow the fields of LibavFunctions. ReadMovieStreams
    // and ProbeMovieStreams have the same type, and the compiler would not notice if they were
    // swapped.
    static const qt::LibavFunctions functions{&qt::libav::ReadMovieMetadata, &qt::libav::DecodePicture,
                                              &qt::libav::ExportMovieToFile, &qt::libav::ReadMovieStreams,
                                              &qt::libav::ProbeMovieStreams, &qt::libav::LibraryComponents};
    return &functions;
}
