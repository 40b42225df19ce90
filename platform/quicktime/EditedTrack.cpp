#include "platform/quicktime/EditedTrack.h"

#include <algorithm>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/quicktime/FormatInput.h"
#include "platform/quicktime/SampleTimes.h"

namespace qt {

namespace {

constexpr AVRational kMicroseconds{1, 1000000};
constexpr int kMaxBadPackets = 1000;
// How many pictures are kept back before they go on, for a decoder that
// hands one over after a later one, at the least; more when the stream's
// showing order departs further from its decoding order (Media::reorder,
// the decoder's own delay), up to kMaxPictureReorder and to what fits in
// kReorderBytes.
constexpr std::size_t kMinReorderPictures = 4;
constexpr std::int64_t kReorderBytes = 256 << 20;
// How many key frames a segment's seek goes back at most to find the
// picture on screen at its start.
constexpr int kMaxSeekRetries = 8;
// A time or length with no end.
constexpr std::int64_t kEndless = INT64_MAX;

struct FreeFrame {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct FreePacket {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using OwnedFrame = std::unique_ptr<AVFrame, FreeFrame>;

// One segment: the media it plays in the stream's time base [from, to), and
// where it plays in movie time (microseconds). One that plays on to the end
// of the media has to = kEndless, and length = kEndless when nothing ends it.
struct Segment {
    bool empty = false;
    bool fresh = false; // reads the input from its start: an endless one that no media segment precedes
    std::int64_t from = 0, to = 0;
    std::int64_t at = 0, length = 0;
    std::int64_t end() const { return length == kEndless ? kEndless : at + length; }
};

// v from time base a to time base b, rounded to the nearest, held to what
// 64 bits hold.
std::int64_t rescaled(std::int64_t v, AVRational a, AVRational b) {
    return TimeScaled(v, std::int64_t{a.num} * b.den, std::int64_t{a.den} * b.num);
}

// A frame's time: the presentation time it carries (the edits' media times
// are presentation times), the decoder's guess only when it carries none. The
// guess follows decoding times once presentation times go back, as they do
// for pictures shown in another order than they are decoded.
std::int64_t timeOf(const AVFrame &frame) {
    return frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
}

// A decoded picture kept back, at its time in the stream's time base.
struct KeptPicture {
    OwnedFrame frame;
    std::int64_t time = 0;
};

} // namespace

struct EditedTrack::Impl {
    std::unique_ptr<FormatInput> input;
    AVCodecContext *decoder = nullptr;
    AVStream *stream = nullptr;
    bool video = false;
    std::int64_t firstTime = AV_NOPTS_VALUE; // the stream's first packet time
    std::vector<Segment> segments;
    std::size_t current = 0;
    bool started = false; // the current segment's seek is done
    bool done = false;    // the current segment needs nothing more
    OwnedFrame held;      // video: the latest picture before the segment
    std::int64_t heldTime = AV_NOPTS_VALUE;
    std::vector<KeptPicture> pending;         // video: pictures of the segment kept back, in time order
    std::size_t pastEnd = 0;                  // video: pictures seen at or past the segment's end
    bool shown = false;                       // video: a picture of the segment went on
    bool firstPicture = true;                 // video: no picture decoded since the seek
    std::int64_t landed = AV_NOPTS_VALUE;     // where the seek put the reading: its first packet's time
    std::int64_t lastLanded = AV_NOPTS_VALUE; // where the seek before it did
    bool seekEarlier = false;                 // the seek landed past the segment's first picture
    int retries = 0;
    bool fromStart = false;                    // the segment's reading went back to the stream's start
    std::size_t reorder = kMinReorderPictures; // video: the pictures kept back
    std::int64_t samples = 0;                  // sound: samples of the segment handed on
    std::int64_t position = 0;
    int badPackets = 0;
    bool fileEnd = false; // the file was read to its end
    OwnedFrame frame;
    std::unique_ptr<AVPacket, FreePacket> packet;

    AVRational sampleBase() const {
        return AVRational{
            1, std::max(decoder->sample_rate > 0 ? decoder->sample_rate : stream->codecpar->sample_rate, 1)};
    }

    // The movie time (microseconds) of stream time t in segment s.
    std::int64_t movieTime(const Segment &s, std::int64_t t) const {
        return TimeSum(s.at, rescaled(TimeSum(t, -s.from), stream->time_base, kMicroseconds));
    }

    // The samples sound segment s plays.
    std::int64_t soundSamples(const Segment &s) const {
        if (s.to != kEndless)
            return rescaled(s.to - s.from, stream->time_base, sampleBase());
        return s.length == kEndless ? kEndless : rescaled(s.length, kMicroseconds, sampleBase());
    }

    // Reads on from the key frame at or before target (the stream's time base);
    // with any, from the packet at or before it, key frame or not.
    bool seek(const Segment &s, std::int64_t target, std::string &why, bool any = false) {
        AVFormatContext *in = input->Context();
        const int flags = AVSEEK_FLAG_BACKWARD | (any ? AVSEEK_FLAG_ANY : 0);
        if (!s.fresh && av_seek_frame(in, stream->index, target, flags) < 0 &&
            avformat_seek_file(in, stream->index, INT64_MIN, target, INT64_MAX, any ? AVSEEK_FLAG_ANY : 0) <
                0) {
            why = "the movie cannot be sought to where its edits lead";
            return false;
        }
        avcodec_flush_buffers(decoder);
        started = true;
        done = false;
        av_frame_unref(held.get());
        heldTime = AV_NOPTS_VALUE;
        pending.clear();
        pastEnd = 0;
        shown = false;
        firstPicture = true;
        landed = AV_NOPTS_VALUE;
        samples = 0;
        return true;
    }

    void show(const AVFrame &f, std::int64_t at, const FrameSink &onFrame) {
        onFrame(f, at, 0, f.nb_samples);
        shown = true;
        position = std::max(position, at);
    }

    // The kept-back pictures beyond the last keep of them go on in time
    // order, the picture on screen at the segment's start before the first.
    void release(std::size_t keep, const Segment &s, const FrameSink &onFrame) {
        std::size_t sent = 0;
        for (; pending.size() - sent > keep; ++sent) {
            const KeptPicture &p = pending[sent];
            if (!shown && held->buf[0] && p.time > s.from)
                show(*held, s.at, onFrame);
            show(*p.frame, movieTime(s, p.time), onFrame);
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(sent));
    }

    // Whether the reading of segment s can go back to the key frame before
    // the one its seek landed on.
    bool canSeekEarlier(const Segment &s) const {
        return !s.fresh && retries < kMaxSeekRetries && landed != AV_NOPTS_VALUE &&
               (firstTime == AV_NOPTS_VALUE || landed > firstTime) &&
               (lastLanded == AV_NOPTS_VALUE || landed < lastLanded);
    }

    void takeVideo(const AVFrame &f, const Segment &s, const FrameSink &onFrame) {
        const std::int64_t t = timeOf(f);
        if (t == AV_NOPTS_VALUE)
            return;
        if (firstPicture) {
            firstPicture = false;
            // A key frame decoded before pictures it precedes: the seek (by
            // decoding time) can land past the pictures the segment starts
            // with. Then back to the key frame before, while that moves.
            if (t > s.from && canSeekEarlier(s)) {
                seekEarlier = true;
                return;
            }
        }
        if (t < s.from) {
            if (heldTime == AV_NOPTS_VALUE || t >= heldTime) {
                av_frame_unref(held.get());
                if (av_frame_ref(held.get(), &f) < 0)
                    throw std::bad_alloc();
                heldTime = t;
            }
            return;
        }
        if (t >= s.to || movieTime(s, t) >= s.end()) {
            if (++pastEnd > reorder)
                done = true;
            return;
        }
        KeptPicture p{OwnedFrame(av_frame_alloc()), t};
        if (!p.frame || av_frame_ref(p.frame.get(), &f) < 0)
            throw std::bad_alloc();
        const auto place =
            std::upper_bound(pending.begin(), pending.end(), t,
                             [](std::int64_t time, const KeptPicture &q) { return time < q.time; });
        pending.insert(place, std::move(p));
        release(reorder, s, onFrame);
    }

    void takeSound(const AVFrame &f, const Segment &s, const FrameSink &onFrame, const GapSink &onGap) {
        const AVRational base = sampleBase();
        const std::int64_t total = soundSamples(s);
        const std::int64_t t = timeOf(f);
        const std::int64_t begin =
            t == AV_NOPTS_VALUE ? samples : rescaled(TimeSum(t, -s.from), stream->time_base, base);
        const std::int64_t end = TimeSum(begin, f.nb_samples);
        if (begin >= total) {
            done = true;
            return;
        }
        if (begin > samples) { // the media skip some time: silence keeps the sound in step
            onGap(TimeSum(s.at, rescaled(samples, base, kMicroseconds)),
                  rescaled(begin - samples, base, kMicroseconds));
            samples = begin;
        }
        const std::int64_t a = std::max(begin, samples), b = std::min(end, total);
        if (a < b) {
            onFrame(f, TimeSum(s.at, rescaled(a, base, kMicroseconds)), static_cast<int>(a - begin),
                    static_cast<int>(b - a));
            samples = b;
            position = std::max(position, TimeSum(s.at, rescaled(b, base, kMicroseconds)));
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
            if (!done && !seekEarlier) {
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
        if (video) {
            release(0, s, onFrame);
            if (!shown && held->buf[0])
                show(*held, s.at, onFrame);
        }
        if (!video && s.to != kEndless) {
            const AVRational base = sampleBase();
            const std::int64_t total = soundSamples(s);
            if (samples < total)
                onGap(TimeSum(s.at, rescaled(samples, base, kMicroseconds)),
                      rescaled(total - samples, base, kMicroseconds));
        }
        if (s.length != kEndless)
            position = std::max(position, s.end());
        av_frame_unref(held.get());
        pending.clear();
        started = false;
        retries = 0;
        fromStart = false;
        lastLanded = AV_NOPTS_VALUE;
        ++current;
    }
};

EditedTrack::EditedTrack(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EditedTrack::~EditedTrack() = default;

std::unique_ptr<EditedTrack> EditedTrack::Open(const Movie &movie, const Track &track,
                                               AVCodecContext &decoder, TimeValue end, std::string &why) {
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
    AVStream &stream = *in->streams[track.streamIndex];
    impl->stream = &stream;
    impl->decoder = &decoder;
    impl->video = stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (const AVIndexEntry *first =
            avformat_index_get_entries_count(&stream) > 0 ? avformat_index_get_entry(&stream, 0) : nullptr)
        impl->firstTime = first->timestamp;
    else
        impl->firstTime = stream.start_time;
    if (impl->video) {
        // As many pictures kept back as the stream reorders them, as far as
        // the cap and the memory they hold allow.
        const std::int64_t bytes =
            std::int64_t{std::max(stream.codecpar->width, 1)} * std::max(stream.codecpar->height, 1) * 3;
        const auto fit = static_cast<std::size_t>(kReorderBytes / bytes);
        const std::size_t wanted =
            std::max({kMinReorderPictures, static_cast<std::size_t>(std::max(track.media.reorder, 0)),
                      static_cast<std::size_t>(std::max(decoder.has_b_frames, 0))});
        impl->reorder = std::max(kMinReorderPictures,
                                 std::min({wanted, static_cast<std::size_t>(kMaxPictureReorder), fit}));
    }

    // Media times count from the start of the media; a format other than
    // MP4, QuickTime and 3GPP gives them from the stream's first time.
    const std::int64_t origin =
        impl->input->IsIsoMedia() || stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    const EditScales scales{std::max<TimeScale>(movie.GetMovieTimeScale(), 1),
                            std::max<TimeScale>(track.media.timeScale, 1)};
    const auto microseconds = [&](TimeValue v) { return TimeScaled(v, 1000000, scales.movie); };
    const auto streamTime = [&](TimeValue media) {
        return TimeSum(origin, rescaled(media, AVRational{1, scales.media}, stream.time_base));
    };
    TimeValue pos = 0;
    bool media = false; // a segment that shows media came before
    for (const Edit &e : track.edits) {
        if (pos >= end)
            break;
        const TimeValue duration = std::min(e.duration, end - pos);
        Segment s;
        s.empty = e.IsEmpty();
        s.at = microseconds(pos);
        pos = TimeSum(pos, duration);
        s.length = microseconds(pos) - s.at;
        if (!s.empty) {
            s.from = streamTime(e.mediaTime);
            s.to = streamTime(MediaTimeInto(Edit{duration, e.mediaTime, 0x10000}, duration, scales));
        }
        if (s.length > 0 && (s.empty || s.to > s.from)) {
            impl->segments.push_back(s);
            media = media || !s.empty;
        }
    }
    if (track.openFrom >= 0 && pos < end) {
        Segment s;
        s.fresh = !media;
        s.at = microseconds(pos);
        s.length = end == kNoEnd ? kEndless : microseconds(end) - s.at;
        s.from = streamTime(track.openFrom);
        s.to = kEndless;
        if (s.length > 0)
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
    // A little sound before the segment, for decoders that need what came before.
    const std::int64_t lead = s.video ? 0 : rescaled(1, AVRational{1, 8}, s.stream->time_base);
    if (!s.started && !s.seek(segment, TimeSum(segment.from, -lead), why))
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
    if (!end && s.landed == AV_NOPTS_VALUE)
        s.landed = s.packet->dts != AV_NOPTS_VALUE ? s.packet->dts : s.packet->pts;
    const bool decoded = s.decode(end ? nullptr : s.packet.get(), segment, onFrame, onGap, why);
    av_packet_unref(s.packet.get());
    if (!decoded)
        return Step::Failed;
    if (end && s.video && s.firstPicture && !s.seekEarlier) {
        // Not one picture from where the seek put the reading on to the end
        // of the file (it landed on a sample marked as a key frame that is
        // none): back to the key frame before, and at last to the stream's
        // start. A track that gives no picture even from there has none to
        // export.
        if (s.canSeekEarlier(segment)) {
            s.seekEarlier = true;
        } else if (!s.fromStart && !segment.fresh) {
            s.fromStart = true;
            const std::int64_t first = s.firstTime != AV_NOPTS_VALUE ? s.firstTime : 0;
            return s.seek(segment, first, why, true) ? Step::More : Step::Failed;
        } else {
            why = "no picture of the movie's video can be decoded where its edits lead";
            return Step::Failed;
        }
    }
    if (s.seekEarlier) {
        s.seekEarlier = false;
        ++s.retries;
        s.lastLanded = s.landed;
        return s.seek(segment, s.landed - 1, why) ? Step::More : Step::Failed;
    }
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
