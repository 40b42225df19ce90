#include "platform/quicktime/EditedTrack.h"

#include <algorithm>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/quicktime/FormatInput.h"

namespace qt {

namespace {

constexpr AVRational kMicroseconds{1, 1000000};
constexpr int kMaxBadPackets = 1000;

struct FreeFrame {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

// One segment: the media it plays in the stream's time base [from, to), and
// where it plays in movie time (microseconds). An open segment plays the
// stream from `from` to its end, however long that is.
struct Segment {
    bool empty = false;
    bool open = false;
    std::int64_t from = 0, to = 0;
    std::int64_t at = 0, length = 0;
};

// Where the stream's samples end, in its time base; 0 when unknown.
std::int64_t samplesEnd(AVStream &stream) {
    std::int64_t end = std::max<std::int64_t>(stream.duration, 0);
    const int count = avformat_index_get_entries_count(&stream);
    if (const AVIndexEntry *last = count > 0 ? avformat_index_get_entry(&stream, count - 1) : nullptr)
        if (last->timestamp != AV_NOPTS_VALUE && last->timestamp < INT64_MAX)
            end = std::max(end, last->timestamp + 1);
    return end;
}

std::int64_t timeOf(const AVFrame &frame) {
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

} // namespace

struct EditedTrack::Impl {
    std::unique_ptr<FormatInput> input;
    AVCodecContext *decoder = nullptr;
    AVStream *stream = nullptr;
    bool video = false;
    std::vector<Segment> segments;
    std::size_t current = 0;
    bool started = false;                     // the current segment's seek is done
    bool done = false;                        // the current segment needs nothing more
    std::unique_ptr<AVFrame, FreeFrame> held; // video: the last frame before the segment
    bool shown = false;                       // video: a frame of the segment went on
    std::int64_t samples = 0;                 // sound: samples of the segment handed on
    std::int64_t position = 0;
    int badPackets = 0;
    bool fileEnd = false; // the file was read to its end
    std::unique_ptr<AVFrame, FreeFrame> frame;
    std::unique_ptr<AVPacket, FreePacket> packet;

    AVRational sampleBase() const {
        return AVRational{
            1, std::max(decoder->sample_rate > 0 ? decoder->sample_rate : stream->codecpar->sample_rate, 1)};
    }

    bool seek(const Segment &s, std::string &why) {
        AVFormatContext *in = input->Context();
        std::int64_t target = s.from;
        if (!video) // a little sound before the segment, for decoders that need what came before
            target -= av_rescale_q(1, AVRational{1, 8}, stream->time_base);
        // An open segment is the only one: it reads the fresh input from its start.
        if (!s.open && av_seek_frame(in, stream->index, target, AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(in, stream->index, INT64_MIN, target, INT64_MAX, 0) < 0) {
            why = "the movie cannot be sought to where its edits lead";
            return false;
        }
        avcodec_flush_buffers(decoder);
        started = true;
        done = false;
        av_frame_unref(held.get());
        shown = false;
        samples = 0;
        return true;
    }

    void show(const AVFrame &f, std::int64_t at, const FrameSink &onFrame) {
        onFrame(f, at, 0, f.nb_samples);
        shown = true;
        position = std::max(position, at);
    }

    void takeVideo(const AVFrame &f, const Segment &s, const FrameSink &onFrame) {
        const std::int64_t t = timeOf(f);
        if (t == AV_NOPTS_VALUE)
            return;
        if (t < s.from) {
            av_frame_unref(held.get());
            if (av_frame_ref(held.get(), &f) < 0)
                throw std::bad_alloc();
            return;
        }
        if (t >= s.to) {
            done = true;
            return;
        }
        // The frame on screen when the segment starts is the last one before it.
        if (!shown && held->buf[0] && t > s.from)
            show(*held, s.at, onFrame);
        show(f, s.at + av_rescale_q(t - s.from, stream->time_base, kMicroseconds), onFrame);
    }

    void takeSound(const AVFrame &f, const Segment &s, const FrameSink &onFrame, const GapSink &onGap) {
        const AVRational base = sampleBase();
        const std::int64_t total = s.open ? INT64_MAX : av_rescale_q(s.to - s.from, stream->time_base, base);
        const std::int64_t t = timeOf(f);
        const std::int64_t begin =
            t == AV_NOPTS_VALUE ? samples : av_rescale_q(t - s.from, stream->time_base, base);
        const std::int64_t end = begin + f.nb_samples;
        if (begin >= total) {
            done = true;
            return;
        }
        if (begin > samples) { // the media skip some time: silence keeps the sound in step
            onGap(s.at + av_rescale_q(samples, base, kMicroseconds),
                  av_rescale_q(begin - samples, base, kMicroseconds));
            samples = begin;
        }
        const std::int64_t a = std::max(begin, samples), b = std::min(end, total);
        if (a < b) {
            onFrame(f, s.at + av_rescale_q(a, base, kMicroseconds), static_cast<int>(a - begin),
                    static_cast<int>(b - a));
            samples = b;
            position = std::max(position, s.at + av_rescale_q(b, base, kMicroseconds));
        }
        if (end >= total)
            done = true;
    }

    // Sends packet (null: the end of the file) and takes the frames that come out.
    bool decode(const AVPacket *p, const Segment &s, const FrameSink &onFrame, const GapSink &onGap,
                std::string &why) {
        int r = avcodec_send_packet(decoder, p);
        if (r < 0 && r != AVERROR_EOF && p) {
            if (++badPackets > kMaxBadPackets) {
                why = "the movie's data cannot be decoded";
                return false;
            }
            return true;
        }
        for (;;) {
            r = avcodec_receive_frame(decoder, frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0) {
                if (++badPackets > kMaxBadPackets) {
                    why = "the movie's data cannot be decoded";
                    return false;
                }
                return true;
            }
            if (!done) {
                if (video)
                    takeVideo(*frame, s, onFrame);
                else
                    takeSound(*frame, s, onFrame, onGap);
            }
            av_frame_unref(frame.get());
        }
    }

    // The segment is over: what it still owes goes on, and the next one starts.
    void finish(const Segment &s, const FrameSink &onFrame, const GapSink &onGap) {
        if (video && !shown && held->buf[0])
            show(*held, s.at, onFrame);
        if (!video && !s.open) {
            const AVRational base = sampleBase();
            const std::int64_t total = av_rescale_q(s.to - s.from, stream->time_base, base);
            if (samples < total)
                onGap(s.at + av_rescale_q(samples, base, kMicroseconds),
                      av_rescale_q(total - samples, base, kMicroseconds));
        }
        if (!s.open)
            position = std::max(position, TimeSum(s.at, s.length));
        av_frame_unref(held.get());
        started = false;
        ++current;
    }
};

EditedTrack::EditedTrack(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EditedTrack::~EditedTrack() = default;

std::unique_ptr<EditedTrack> EditedTrack::Open(const Movie &movie, const Track &track,
                                               AVCodecContext &decoder, std::string &why) {
    auto impl = std::make_unique<Impl>();
    impl->frame.reset(av_frame_alloc());
    impl->held.reset(av_frame_alloc());
    impl->packet.reset(av_packet_alloc());
    if (!impl->frame || !impl->held || !impl->packet)
        throw std::bad_alloc();
    FormatInput::Status status;
    impl->input = FormatInput::Open(movie.Path(), FormatInput::kMovieOpenTimeout, status);
    AVFormatContext *in = impl->input ? impl->input->Context() : nullptr;
    if (!in || avformat_find_stream_info(in, nullptr) < 0 || track.streamIndex < 0 ||
        static_cast<unsigned>(track.streamIndex) >= in->nb_streams) {
        why = "the movie cannot be read again for its edits";
        return nullptr;
    }
    impl->input->ClearDeadline();
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (static_cast<int>(i) != track.streamIndex)
            in->streams[i]->discard = AVDISCARD_ALL;
    impl->stream = in->streams[track.streamIndex];
    impl->decoder = &decoder;
    impl->video = impl->stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;

    // Media times count from the start of the media; a format other than
    // MP4, QuickTime and 3GPP gives them from the stream's first time.
    const std::int64_t origin = impl->input->IsIsoMedia() || impl->stream->start_time == AV_NOPTS_VALUE
                                    ? 0
                                    : impl->stream->start_time;
    const EditScales scales{std::max<TimeScale>(movie.GetMovieTimeScale(), 1),
                            std::max<TimeScale>(track.media.timeScale, 1)};
    const AVRational movieBase{1, scales.movie}, mediaBase{1, scales.media};
    if (track.edits.empty() && track.fileEdits.empty()) {
        // A track whose file gives no length (a fragmented movie's) plays all its stream.
        Segment whole;
        whole.open = true;
        whole.from = origin;
        whole.to = INT64_MAX;
        impl->segments.push_back(whole);
        return std::unique_ptr<EditedTrack>(new EditedTrack(std::move(impl)));
    }
    EditList edits = track.edits;
    // The record's lengths can claim more than the samples hold: segments are
    // held to the samples too, so none plays on as silence or a still picture
    // long after the media end.
    if (impl->input->IsIsoMedia())
        if (const std::int64_t end = samplesEnd(*impl->stream); end > 0)
            edits = EditListHeldToMedia(edits, av_rescale_q(end, impl->stream->time_base, mediaBase), scales);
    TimeValue pos = 0;
    for (const Edit &e : edits) {
        Segment s;
        s.empty = e.IsEmpty();
        s.at = av_rescale_q(pos, movieBase, kMicroseconds);
        pos = TimeSum(pos, e.duration);
        s.length = av_rescale_q(pos, movieBase, kMicroseconds) - s.at;
        if (s.at < 0 || s.length < 0)
            break; // past what microseconds hold
        if (!s.empty) {
            Edit normalSpeed = e;
            normalSpeed.rate = 0x10000;
            s.from = origin + av_rescale_q(e.mediaTime, mediaBase, impl->stream->time_base);
            s.to = origin + av_rescale_q(MediaTimeInto(normalSpeed, e.duration, scales), mediaBase,
                                         impl->stream->time_base);
        }
        if (s.length > 0 && (s.empty || s.to > s.from))
            impl->segments.push_back(s);
    }
    return std::unique_ptr<EditedTrack>(new EditedTrack(std::move(impl)));
}

EditedTrack::Step EditedTrack::Next(const FrameSink &onFrame, const GapSink &onGap, std::string &why) {
    Impl &s = *impl_;
    if (s.current >= s.segments.size())
        return Step::Done;
    const Segment &segment = s.segments[s.current];
    if (segment.empty) {
        onGap(segment.at, segment.length);
        s.finish(segment, onFrame, onGap);
        return Step::More;
    }
    if (!s.started && !s.seek(segment, why))
        return Step::Failed;
    AVFormatContext *in = s.input->Context();
    int r = 0;
    while ((r = av_read_frame(in, s.packet.get())) >= 0 && s.packet->stream_index != s.stream->index)
        av_packet_unref(s.packet.get());
    if (r < 0 && r != AVERROR_EOF) {
        why = "the movie cannot be read to its end";
        return Step::Failed;
    }
    const bool end = r == AVERROR_EOF;
    s.fileEnd = s.fileEnd || end;
    const bool decoded = s.decode(end ? nullptr : s.packet.get(), segment, onFrame, onGap, why);
    av_packet_unref(s.packet.get());
    if (!decoded)
        return Step::Failed;
    if (end || s.done)
        s.finish(segment, onFrame, onGap);
    return Step::More;
}

std::int64_t EditedTrack::Position() const {
    return impl_->position;
}

bool EditedTrack::ReadToFileEnd() const {
    return impl_->fileEnd;
}

} // namespace qt
