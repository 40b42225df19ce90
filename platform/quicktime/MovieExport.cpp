/*
 * Transcodes a movie into an MP4, QuickTime or 3GPP file with libav. ExportMovieToFile turns the
 * exceptions thrown below it into an error code and a warning; Exporter::run does the work in a
 * fixed order: open the input, choose streams, set up decoders and encoders, write the header,
 * pump the media, write the trailer and put the file in place. Pictures go from decoder through
 * scaler to encoder. Sound goes through a resampler into a FIFO that cuts it into encoder-sized
 * frames. Both end in encode, which hands packets to the shared muxer.
 */
#include "platform/quicktime/MovieExport.h"
#include "platform/quicktime/LibavModule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/quicktime/EditedTrack.h"
#include "platform/quicktime/FormatInput.h"
#include "platform/quicktime/OutputFile.h"
#include "platform/quicktime/PictureFit.h"

namespace qt {

namespace {

// Thrown by fail from any depth of the export and caught in ExportMovieToFile, where err becomes
// the result and message a warning. Running out of memory travels separately as std::bad_alloc.
struct Failure {
    OSErr err;
    std::string message;
};

[[noreturn]] void fail(OSErr err, const std::string &what) {
    throw Failure{err, "A>Export: " + what};
}

// The libav functions that take a pointer to a pointer clear it after freeing; here that is the
// deleter's own parameter, which does no harm because unique_ptr has already let go of it.
struct CodecDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
struct OutputDeleter {
    void operator()(AVFormatContext *c) const {
        // avformat_free_context does not close the file behind pb. A successful run has closed it
        // already, which leaves pb null, so this serves exports that stop halfway.
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

FramePtr newFrame() {
    FramePtr f(av_frame_alloc());
    if (!f)
        throw std::bad_alloc();
    return f;
}

PacketPtr newPacket() {
    PacketPtr p(av_packet_alloc());
    if (!p)
        throw std::bad_alloc();
    return p;
}

const char *muxerName(OSType format) {
    if (format == FourCC("mpg4"))
        return "mp4";
    if (format == FourCC("MooV"))
        return "mov";
    // Any format other than the two above is written as 3GPP.
    return "3gp";
}

CodecPtr openDecoder(const AVStream &stream) {
    const AVCodec *codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        fail(codecErr,
             "no decoder for the input's " +
                 std::string(stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? "video" : "audio"));
    CodecPtr c(avcodec_alloc_context3(codec));
    if (!c || avcodec_parameters_to_context(c.get(), stream.codecpar) < 0)
        fail(codecErr, "cannot set up a decoder");
    // Zero lets libavcodec choose the number of threads.
    c->thread_count = 0;
    // Tells the decoder the unit of the packets' timestamps, which it cannot learn from the codec
    // parameters.
    c->pkt_timebase = stream.time_base;
    if (avcodec_open2(c.get(), codec, nullptr) < 0)
        fail(codecErr, "cannot open a decoder");
    return c;
}

// One output stream: its encoder and the stream it writes into.
struct Output {
    CodecPtr encoder;
    // Belongs to the muxer context in out_, which frees it.
    AVStream *stream = nullptr;
};

// Carries out one export: the positions, counters and contexts below start fresh with the object
// and are not reset by run. The movie, settings, warnings and cancel flag are held by reference or
// pointer and must outlive it.
class Exporter {
public:
    Exporter(const Movie &movie, const ExportSettings &settings, std::vector<std::string> &warnings,
             const std::atomic<bool> *cancel)
        : movie_(movie), settings_(settings), warnings_(warnings), cancel_(cancel) {}

    // Returns normally only when the finished file is in place; any failure leaves through fail or
    // std::bad_alloc, and the members' deleters release what was set up until then.
    void run(const std::string &outputPath) {
        checkCancel();
        if (!movie_.HasWholeEditLists())
            fail(invalidMovie,
                 "a track's edit list is longer than " + std::to_string(kMaxTrackEdits) + " segments");
        FormatInput::Status status;
        input_ = FormatInput::Open(movie_.Path(), FormatInput::kMovieOpenTimeout, status);
        if (!input_)
            fail(status == FormatInput::Status::NoFile ? fnfErr : noMovieFound, "the movie cannot be read");
        AVFormatContext *in = input_->Context();
        if (avformat_find_stream_info(in, nullptr) < 0)
            fail(invalidMovie, "the movie's streams cannot be read");
        // The time limit given at opening has covered the opening and the stream probing; decoding
        // and encoding a long movie may take much longer.
        input_->ClearDeadline();
        pickStreams();
        if (videoIn_ < 0 && audioIn_ < 0)
            fail(invalidMovie, "nothing to export: no video or audio to write");

        // Opened after the streams are chosen, so a movie with nothing to export fails before an
        // output is created. The data goes to a temporary path until Commit.
        OutputFile file(outputPath);
        if (!file.IsOpen())
            fail(ioErr, "cannot create the output beside " + outputPath);
        AVFormatContext *raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, muxerName(settings_.format), nullptr) < 0 || !raw)
            fail(codecErr, "no muxer for the format");
        // From here on out_ owns the context. It must exist before the set-up calls, which read
        // the container's flags and add streams to it.
        out_.reset(raw);
        if (videoIn_ >= 0)
            setUpVideo();
        if (audioIn_ >= 0)
            setUpAudio();
        // The movie's name as the container's title (3GPP "titl", MP4 and QuickTime "\xA9nam").
        if (!movie_.GetMovieName().empty())
            av_dict_set(&out_->metadata, "title", movie_.GetMovieName().c_str(), 0);
        // The "file:" prefix makes libavformat take the rest as a plain path, even if it contains
        // a colon.
        if (avio_open(&out_->pb, ("file:" + file.TemporaryPath()).c_str(), AVIO_FLAG_WRITE) < 0)
            fail(ioErr, "cannot write the output");
        // Needs the streams and their codec parameters in place, hence after both set-ups. The
        // muxer may change a stream's time base here, which is why encode rescales packet times.
        if (avformat_write_header(out_.get(), nullptr) < 0)
            fail(codecErr, "the format does not take these settings");
        pump();
        if (av_write_trailer(out_.get()) < 0)
            fail(ioErr, "cannot finish the output");
        // Closing flushes what is still buffered, so a write error can first show up here. It has
        // to come before Commit, or an incomplete file could be put in place.
        if (avio_closep(&out_->pb) < 0)
            fail(dskFulErr, "cannot write the output");
        const OSErr err = file.Commit();
        if (err != noErr)
            fail(err, "cannot put the output in place: " + outputPath);
    }

private:
    // Sets videoIn_ and audioIn_ to the first enabled track of their kind. If there is none,
    // libavformat's best stream is taken; -1 means that kind is not exported.
    void pickStreams() {
        AVFormatContext *in = input_->Context();
        for (const Track &t : movie_.Tracks()) {
            if (!t.enabled || t.streamIndex < 0 || static_cast<unsigned>(t.streamIndex) >= in->nb_streams)
                continue;
            const AVMediaType type = in->streams[t.streamIndex]->codecpar->codec_type;
            if (type == AVMEDIA_TYPE_VIDEO && videoIn_ < 0)
                videoIn_ = t.streamIndex;
            if (type == AVMEDIA_TYPE_AUDIO && audioIn_ < 0)
                audioIn_ = t.streamIndex;
        }
        // av_find_best_stream reports a missing stream as a negative error code; max folds these
        // into -1.
        if (videoIn_ < 0)
            videoIn_ = std::max(-1, av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
        if (audioIn_ < 0)
            audioIn_ = std::max(-1, av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0));
        // An attached picture is cover art stored as a video stream, a single still and not the
        // movie's video.
        if (videoIn_ >= 0 && (in->streams[videoIn_]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            videoIn_ = -1;
        // Applied after the search, as otherwise the fallback above would bring back a stream the
        // settings turn off.
        if (settings_.videoCodec == kCodecNone)
            videoIn_ = -1;
        if (settings_.audioCodec == kCodecNone)
            audioIn_ = -1;
    }

    // The encoder must be open by now, because opening fills in the codec's global header, which
    // is copied into the stream with the other parameters.
    AVStream *newStream(AVCodecContext &encoder) {
        AVStream *s = avformat_new_stream(out_.get(), nullptr);
        if (!s || avcodec_parameters_from_context(s->codecpar, &encoder) < 0)
            fail(codecErr, "cannot add a stream");
        s->time_base = encoder.time_base;
        return s;
    }

    // Opens the video decoder and then the encoder, in that order because the source size stands
    // in for a width or height that the settings leave at zero.
    void setUpVideo() {
        const AVStream &in = *input_->Context()->streams[videoIn_];
        videoDecoder_ = openDecoder(in);
        // MPEG-4 serves for any codec setting that is not H.264 or H.263.
        AVCodecID id = AV_CODEC_ID_MPEG4;
        if (settings_.videoCodec == kVideoCodecH264)
            id = AV_CODEC_ID_H264;
        else if (settings_.videoCodec == kVideoCodecH263)
            id = AV_CODEC_ID_H263;
        const AVCodec *codec = avcodec_find_encoder(id);
        if (!codec)
            fail(codecErr, std::string("no encoder for ") + avcodec_get_name(id));
        int width = settings_.width > 0 ? settings_.width : videoDecoder_->width;
        int height = settings_.height > 0 ? settings_.height : videoDecoder_->height;
        if (id == AV_CODEC_ID_H263) {
            static const int sizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
            const bool fits = std::any_of(std::begin(sizes), std::end(sizes),
                                          [&](const int *s) { return s[0] == width && s[1] == height; });
            if (!fits) {
                warnings_.push_back("A>Export: H.263 takes only its fixed sizes, 176x144 is used");
                width = 176;
                height = 144;
            }
        }
        // Makes both sides even, since 4:2:0 chroma has half the width and height: 321 becomes
        // 320, and 1 becomes 0 and is then raised to 2.
        width = std::clamp(width & ~1, 2, FormatInput::kMaxPictureDimension);
        height = std::clamp(height & ~1, 2, FormatInput::kMaxPictureDimension);
        // The setting is 16.16 fixed point, so 983040 ÷ 65536 gives 15 frames a second. Without
        // one the input's own rate is guessed.
        AVRational rate = settings_.frameRate > 0
                              ? av_d2q(settings_.frameRate / 65536.0, 100000)
                              : av_guess_frame_rate(input_->Context(), const_cast<AVStream *>(&in), nullptr);
        // Catches a rate that is unknown or implausibly high; 25 frames a second is used then.
        if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 240)
            rate = AVRational{25, 1};
        // 120000/1001, for example, has too large a numerator and is replaced by a close fraction
        // whose two parts fit.
        if (id == AV_CODEC_ID_MPEG4 && rate.num > 65535) // the codec's time base is 16 bits
            rate = av_d2q(av_q2d(rate), 65535);
        frameRate_ = rate;

        CodecPtr enc(avcodec_alloc_context3(codec));
        if (!enc)
            throw std::bad_alloc();
        enc->width = width;
        enc->height = height;
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, so a video pts is a frame number; encodeVideo relies on this when
        // it adds 1 to find the next free one.
        enc->time_base = av_inv_q(rate);
        enc->framerate = rate;
        enc->bit_rate = settings_.videoBitRate;
        // The output has square pixels; encodeVideo allows for the input's pixel shape when it
        // fits the picture.
        enc->sample_aspect_ratio = AVRational{1, 1};
        enc->thread_count = 0;
        // Containers with this flag keep the codec's parameters in the file header and not in the
        // packets, so the encoder has to produce them when it is opened.
        if (out_->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc.get(), codec, nullptr) < 0)
            fail(codecErr, "the video encoder does not take these settings");
        // Stored once it is open, so a non-null encoder tells the pump functions that there is a
        // stream to finish.
        video_.encoder = std::move(enc);
        video_.stream = newStream(*video_.encoder);
        video_.stream->avg_frame_rate = rate;
    }

    // Builds the sound path from its two ends: the decoder gives the resampler's input form and
    // the opened encoder its output form, so both must be open before the resampler is made.
    void setUpAudio() {
        const AVStream &in = *input_->Context()->streams[audioIn_];
        audioDecoder_ = openDecoder(in);
        if (settings_.audioCodec == kAudioCodecAMR)
            warnings_.push_back("A>Export: no AMR encoder on this system, AAC is used instead");
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            fail(codecErr, "no AAC encoder");
        CodecPtr enc(avcodec_alloc_context3(codec));
        if (!enc)
            throw std::bad_alloc();
        // Planar float is the sample format libavcodec's own AAC encoder takes.
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        enc->sample_rate = settings_.sampleRate;
        av_channel_layout_default(&enc->ch_layout, settings_.channels);
        enc->bit_rate = settings_.audioBitRate;
        // One tick is one sample, which lets drainFifo use its running sample count as the pts.
        enc->time_base = AVRational{1, settings_.sampleRate};
        if (out_->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc.get(), codec, nullptr) < 0)
            fail(codecErr, "the audio encoder does not take these settings");
        audio_.encoder = std::move(enc);
        audio_.stream = newStream(*audio_.encoder);

        SwrContext *swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &audio_.encoder->ch_layout, audio_.encoder->sample_fmt,
                                audio_.encoder->sample_rate, &audioDecoder_->ch_layout,
                                audioDecoder_->sample_fmt, audioDecoder_->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            // The raw pointer has no owner yet, so it is freed by hand before fail throws.
            swr_free(&swr);
            fail(codecErr, "cannot convert the input's audio");
        }
        resampler_.reset(swr);
        // Room for four encoder frames to begin with, 4096 samples for AAC's usual 1024; the FIFO
        // grows by itself when more is written.
        fifo_.reset(
            av_audio_fifo_alloc(audio_.encoder->sample_fmt, audio_.encoder->ch_layout.nb_channels,
                                audio_.encoder->frame_size > 0 ? audio_.encoder->frame_size * 4 : 4096));
        if (!fifo_)
            throw std::bad_alloc();
    }

    // Called at the start and inside the long loops. A null cancel pointer means the export cannot
    // be cancelled.
    void checkCancel() const {
        if (cancel_ && cancel_->load())
            fail(userCanceledErr, "cancelled");
    }

    // Chooses between two ways to feed the encoders. Edited movies and ISO media files, which can
    // carry edit lists, go through pumpEdits; anything else is read from front to back here,
    // packet by packet.
    void pump() {
        if (movie_.IsEdited() || input_->IsIsoMedia()) {
            pumpEdits();
            return;
        }
        AVFormatContext *in = input_->Context();
        PacketPtr packet = newPacket();
        FramePtr frame = newFrame();
        for (;;) {
            checkCancel();
            const int r = av_read_frame(in, packet.get());
            // Comes before the plain end-of-file case, because a truncated file reports the same
            // code and would otherwise be exported as if it were whole.
            if (r == AVERROR_EOF && samplesPastTheEnd())
                fail(invalidMovie, "the movie cannot be read to its end: the file is cut short");
            if (r == AVERROR_EOF)
                break;
            if (r < 0)
                fail(invalidMovie, "the movie cannot be read to its end");
            if (packet->stream_index == videoIn_)
                decode(*videoDecoder_, packet.get(), *frame, true);
            else if (packet->stream_index == audioIn_)
                decode(*audioDecoder_, packet.get(), *frame, false);
            av_packet_unref(packet.get());
        }
        // A null packet makes a decoder give out the frames it still holds. The order matters:
        // decoders first, then the resampler, then the encoders, as each stage can pass on data
        // held by the one before.
        if (videoDecoder_)
            decode(*videoDecoder_, nullptr, *frame, true);
        if (audioDecoder_) {
            decode(*audioDecoder_, nullptr, *frame, false);
            flushResampler();
        }
        // A null frame drains the encoder's delayed packets; after it the encoder accepts no more
        // frames.
        if (video_.encoder)
            encode(video_, nullptr);
        if (audio_.encoder)
            encode(audio_, nullptr);
    }

    // A movie with edit lists (an MP4, QuickTime or 3GPP file, or an edited
    // movie) plays its tracks' segments: only those are decoded, each track
    // from its own seeks, the video and the sound handed to the encoders in
    // step by movie time, and every track ends with the movie. Where the
    // video has no segment the picture is black.
    void pumpEdits() {
        const TimeValue end = exportEnd();
        // Null for a kind that is not exported; the loop below then runs with the other track
        // alone.
        std::unique_ptr<EditedTrack> video = editedTrack(videoIn_, videoDecoder_.get(), end);
        std::unique_ptr<EditedTrack> audio = editedTrack(audioIn_, audioDecoder_.get(), end);
        // Movie times arrive in microseconds and become frame numbers: at 25 frames a second
        // 1000000 gives 25, while 1020000 gives 25.5 and rounds to 26. PASS_MINMAX lets the
        // extreme 64-bit values through unscaled.
        const EditedTrack::FrameSink onVideo = [this](const AVFrame &frame, std::int64_t movieTime, int,
                                                      int) {
            encodeVideo(frame,
                        av_rescale_q_rnd(movieTime, AVRational{1, 1000000}, video_.encoder->time_base,
                                         static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX)));
        };
        // The movie time is not used, since sound is placed by counting samples. That is why gaps
        // in the sound have to be filled with silence of the right length.
        const EditedTrack::FrameSink onAudio = [this](const AVFrame &frame, std::int64_t, int first,
                                                      int count) { audioFrame(frame, first, count); };
        // The gap's length is not needed: one black picture lasts until the next picture's pts.
        const EditedTrack::GapSink onBlack = [this](std::int64_t movieTime, std::int64_t) {
            black(av_rescale_q_rnd(movieTime, AVRational{1, 1000000}, video_.encoder->time_base,
                                   static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX)));
        };
        const EditedTrack::GapSink onSilence = [this](std::int64_t, std::int64_t duration) {
            silence(duration);
        };
        std::string why;
        bool fileEnd = false;
        while (video || audio) {
            checkCancel();
            // The track that is behind in movie time goes next, video on a tie. This limits how
            // many packets the interleaving muxer must hold back while it waits for the other
            // stream.
            const bool videoNext = video && (!audio || video->Position() <= audio->Position());
            EditedTrack &track = videoNext ? *video : *audio;
            const EditedTrack::Step step =
                videoNext ? track.Next(onVideo, onBlack, why) : track.Next(onAudio, onSilence, why);
            if (step == EditedTrack::Step::Failed)
                fail(invalidMovie, why);
            if (step == EditedTrack::Step::Done) {
                // Read before the track is destroyed on the next line. The check for a truncated
                // file below is made if at least one track read to the end of the file.
                fileEnd = fileEnd || track.ReadToFileEnd();
                (videoNext ? video : audio).reset();
            }
        }
        if (fileEnd && samplesPastTheEnd())
            fail(invalidMovie, "the movie cannot be read to its end: the file is cut short");
        // The same closing order as in pump: the resampler's remainder has to reach the audio
        // encoder before that is drained.
        if (audioDecoder_)
            flushResampler();
        if (video_.encoder)
            encode(video_, nullptr);
        if (audio_.encoder)
            encode(audio_, nullptr);
    }

    // Where the export ends, in movie time: at the movie's length. A movie
    // whose length its file does not give (a fragmented one without it)
    // ends where its streams end as libavformat reads them, after its edits.
    TimeValue exportEnd() const {
        if (movie_.HasKnownLength())
            return movie_.GetMovieDuration();
        const AVFormatContext &in = *input_->Context();
        const TimeScale scale = std::max<TimeScale>(movie_.GetMovieTimeScale(), 1);
        TimeValue longest = 0;
        for (const int index : {videoIn_, audioIn_}) {
            const AVStream *stream = index >= 0 ? in.streams[index] : nullptr;
            if (!stream || stream->duration <= 0)
                continue;
            // Outside ISO media, and for a stream that starts at or before zero, the start is left
            // out and the duration counts alone.
            const std::int64_t start =
                input_->IsIsoMedia() && stream->start_time > 0 ? stream->start_time : 0;
            // A stream of 90000 ticks of 1/90000 second that starts at 0 is 600 units long at a
            // movie scale of 600.
            longest = std::max(longest, TimeScaled(TimeSum(start, stream->duration),
                                                   std::int64_t{stream->time_base.num} * scale,
                                                   stream->time_base.den));
        }
        // The extra unit keeps a length that was rounded down from ending the export early.
        return longest > 0 ? TimeSum(TimeSum(longest, movie_.GetMovieDuration()), 1) : EditedTrack::kNoEnd;
    }

    // Returns null for a stream that is not exported and fails the export when the track cannot be
    // opened. The stream may have come from the fallback in pickStreams, so a matching track is
    // looked up here and its absence is an error.
    std::unique_ptr<EditedTrack> editedTrack(int stream, AVCodecContext *decoder, TimeValue end) {
        if (stream < 0 || !decoder)
            return nullptr;
        const auto track = std::find_if(movie_.Tracks().begin(), movie_.Tracks().end(),
                                        [&](const Track &t) { return t.streamIndex == stream; });
        if (track == movie_.Tracks().end())
            fail(invalidMovie, "an exported stream has no track to take its edits from");
        std::string why;
        std::unique_ptr<EditedTrack> edited = EditedTrack::Open(movie_, *track, *decoder, end, why);
        if (!edited)
            fail(invalidMovie, why);
        return edited;
    }

    // A black picture at pts (the encoder's time base); it stays until the next one.
    void black(std::int64_t pts) {
        FramePtr frame = newFrame();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = video_.encoder->width;
        frame->height = video_.encoder->height;
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw std::bad_alloc();
        // In limited-range YUV black is 16 in the luma plane and 128 in the two chroma planes,
        // which have half the width and height, rounded up.
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? (frame->height + 1) / 2 : frame->height); ++y)
                std::fill_n(frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane],
                            plane ? (frame->width + 1) / 2 : frame->width, plane ? 128 : 16);
        // Takes the same way as a decoded picture, so it obeys the same pts rule and is dropped if
        // its frame number is already used.
        encodeVideo(*frame, pts);
    }

    // Silence of duration microseconds into the sound.
    void silence(std::int64_t duration) {
        // Half a second at 44100 samples a second is 22050 samples, written as five blocks of 4096
        // and one of 1570.
        std::int64_t left =
            av_rescale_q(duration, AVRational{1, 1000000}, AVRational{1, audio_.encoder->sample_rate});
        FramePtr quiet = newFrame();
        quiet->format = audio_.encoder->sample_fmt;
        quiet->nb_samples = 4096;
        if (av_channel_layout_copy(&quiet->ch_layout, &audio_.encoder->ch_layout) < 0 ||
            av_frame_get_buffer(quiet.get(), 0) < 0)
            throw std::bad_alloc();
        // The one buffer is filled once and written repeatedly, since the FIFO copies the samples
        // out of it.
        av_samples_set_silence(quiet->extended_data, 0, quiet->nb_samples, quiet->ch_layout.nb_channels,
                               audio_.encoder->sample_fmt);
        while (left > 0) {
            checkCancel();
            const int n = static_cast<int>(std::min<std::int64_t>(left, quiet->nb_samples));
            if (av_audio_fifo_write(fifo_.get(), reinterpret_cast<void **>(quiet->extended_data), n) < n)
                throw std::bad_alloc();
            left -= n;
            // Encoding inside the loop keeps the FIFO small however long the gap is.
            drainFifo(false);
        }
    }

    // libavformat ends a movie at a sample it cannot read (a file cut short)
    // as at the end of the file: a sample listed beyond the file's last byte
    // tells the two apart.
    bool samplesPastTheEnd() const {
        AVFormatContext *in = input_->Context();
        const std::int64_t size = avio_size(in->pb);
        // The size is unknown, so nothing can be said about truncation.
        if (size <= 0)
            return false;
        for (unsigned i = 0; i < in->nb_streams; ++i) {
            AVStream *stream = in->streams[i];
            const int count = avformat_index_get_entries_count(stream);
            for (int k = 0; k < count; ++k) {
                const AVIndexEntry *e = avformat_index_get_entry(stream, k);
                // In a file of 10000 bytes a sample of 2000 bytes at 9000 would end at 11000 and
                // is missing in part; one that ends exactly at 10000 is complete.
                if (e && e->pos + e->size > size)
                    return true;
            }
        }
        return false;
    }

    // Sends one packet, or null to drain, and passes on the frames that come out. Receiving until
    // the decoder wants more input means it has room for the next packet.
    void decode(AVCodecContext &decoder, const AVPacket *packet, AVFrame &frame, bool video) {
        int r = avcodec_send_packet(&decoder, packet);
        if (r < 0 && r != AVERROR_EOF) {
            if (packet) {
                // A damaged packet is skipped and the export goes on. The count is shared by video
                // and audio and by both failure points here; it stops the export when it passes
                // 1000.
                ++badPackets_;
                if (badPackets_ > 1000)
                    fail(invalidMovie, "the movie's data cannot be decoded");
                return;
            }
        }
        for (;;) {
            r = avcodec_receive_frame(&decoder, &frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0) {
                if (++badPackets_ > 1000)
                    fail(invalidMovie, "the movie's data cannot be decoded");
                return;
            }
            if (video)
                videoFrame(frame);
            else
                audioFrame(frame);
            av_frame_unref(&frame);
        }
    }

    // Turns the frame's stream timestamp into a frame number for encodeVideo; pumpEdits has movie
    // times already and does not come through here.
    void videoFrame(const AVFrame &frame) {
        const AVStream &in = *input_->Context()->streams[videoIn_];
        const std::int64_t ts =
            frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        // A frame without any timestamp takes the next free frame number.
        std::int64_t pts = nextVideoPts_;
        if (ts != AV_NOPTS_VALUE) {
            // Counting from the stream's start puts its first picture at 0. With ticks of 1/90000
            // second, a start of 3003 and a timestamp of 6006, the picture gets number 1 at
            // 30000/1001 frames a second.
            const std::int64_t start = in.start_time != AV_NOPTS_VALUE ? in.start_time : 0;
            pts = av_rescale_q_rnd(ts - start, in.time_base, video_.encoder->time_base,
                                   static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
        }
        encodeVideo(frame, pts);
    }

    // Encodes frame as the picture at pts (the encoder's time base).
    void encodeVideo(const AVFrame &frame, std::int64_t pts) {
        // Keeps pts strictly rising, which encoders require. At 25 frames a second, pictures at 0,
        // 20, 40 and 60 ms get numbers 0, 1, 1 and 2, and the third is dropped.
        if (pts < nextVideoPts_)
            return; // a frame of a higher rate that falls between two of ours
        // Tested for each picture, because a stream can change its size midway.
        if (frame.width <= 0 || frame.height <= 0 || frame.width > FormatInput::kMaxPictureDimension ||
            frame.height > FormatInput::kMaxPictureDimension)
            fail(invalidMovie, "a video frame of an impossible size");
        const AVCodecContext &enc = *video_.encoder;
        const AVRational pixel = av_guess_sample_aspect_ratio(
            input_->Context(), input_->Context()->streams[videoIn_], const_cast<AVFrame *>(&frame));
        // Finds where the picture goes inside the encoder's frame, given its size and pixel shape.
        const PictureRect place =
            FitPicture(frame.width, frame.height, pixel.num, pixel.den, enc.width, enc.height);
        // sws_getCachedContext either returns the context it was given or frees it and makes a new
        // one. Ownership is therefore released first; otherwise reset would free a context that is
        // still in use or already gone. The scaler's target is the place's size, not the whole
        // frame.
        sws_.reset(sws_getCachedContext(sws_.release(), frame.width, frame.height,
                                        static_cast<AVPixelFormat>(frame.format), place.width, place.height,
                                        enc.pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!sws_)
            fail(codecErr, "cannot scale the input's video");
        // A new frame for each picture, as the encoder may keep a reference to an earlier one
        // after encode returns.
        FramePtr scaled = newFrame();
        scaled->format = enc.pix_fmt;
        scaled->width = enc.width;
        scaled->height = enc.height;
        if (av_frame_get_buffer(scaled.get(), 0) < 0)
            throw std::bad_alloc();
        std::array<std::uint8_t *, 4> target{};
        pictureIn(*scaled, place, target);
        sws_scale(sws_.get(), frame.data, frame.linesize, 0, frame.height, target.data(), scaled->linesize);
        scaled->pts = pts;
        // Later pictures must take a number above this one; gaps are allowed and make this picture
        // last longer.
        nextVideoPts_ = pts + 1;
        encode(video_, scaled.get());
    }

    // Points target at place inside frame, whose picture is painted black
    // first when place leaves bands around it.
    static void pictureIn(AVFrame &frame, const PictureRect &place, std::array<std::uint8_t *, 4> &target) {
        const auto format = static_cast<AVPixelFormat>(frame.format);
        if (place != PictureRect{0, 0, frame.width, frame.height}) {
            // av_image_fill_black wants line sizes as ptrdiff_t, while a frame stores them as int.
            std::array<std::ptrdiff_t, 4> lines{};
            std::copy_n(frame.linesize, lines.size(), lines.begin());
            av_image_fill_black(frame.data, lines.data(), format, AVCOL_RANGE_MPEG, frame.width,
                                frame.height);
        }
        const AVPixFmtDescriptor *shape = av_pix_fmt_desc_get(format);
        for (std::size_t plane = 0; plane < target.size() && frame.data[plane]; ++plane) {
            // Chroma planes are subsampled: in 4:2:0 a place at x 40 starts at byte 40 of the luma
            // lines and byte 20 of the chroma lines. Adding x as bytes relies on one byte per
            // sample, as in the YUV420P the encoder is set to.
            const bool chroma = plane == 1 || plane == 2;
            const int x = chroma ? place.x >> shape->log2_chroma_w : place.x;
            const int y = chroma ? place.y >> shape->log2_chroma_h : place.y;
            target[plane] = frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane] + x;
        }
    }

    // The samples of frame from first on, count of them (all when count < 0).
    void audioFrame(const AVFrame &frame, int first = 0, int count = -1) {
        // The resampler was set up once for the decoder's form, so a frame of another rate, layout
        // or format would be misread.
        if (frame.sample_rate != audioDecoder_->sample_rate ||
            av_channel_layout_compare(&frame.ch_layout, &audioDecoder_->ch_layout) != 0 ||
            frame.format != audioDecoder_->sample_fmt)
            fail(invalidMovie, "the input's audio changes its form midway");
        if (count < 0) {
            resample(frame.extended_data, frame.nb_samples);
            return;
        }
        const auto format = static_cast<AVSampleFormat>(frame.format);
        const int channels = frame.ch_layout.nb_channels;
        const bool planar = av_sample_fmt_is_planar(format);
        // The bytes from one sample to the next within a plane: interleaved 16-bit stereo has 4,
        // so first = 100 skips 400 bytes. Planar data has one plane per channel and interleaved
        // data a single one.
        const int step = av_get_bytes_per_sample(format) * (planar ? 1 : channels);
        std::vector<const std::uint8_t *> planes(static_cast<std::size_t>(planar ? channels : 1));
        for (std::size_t i = 0; i < planes.size(); ++i)
            planes[i] = frame.extended_data[i] + static_cast<std::ptrdiff_t>(first) * step;
        resample(planes.data(), count);
    }

    // Converts samples to the encoder's form, queues them and encodes whatever full frames that
    // gives. Null data with 0 samples draws out what the resampler still holds.
    void resample(const std::uint8_t *const *data, int samples) {
        // An upper bound that includes samples buffered inside the resampler; the real number is
        // what swr_convert returns.
        const int room = swr_get_out_samples(resampler_.get(), samples);
        if (room < 0)
            fail(codecErr, "cannot convert the input's audio");
        FramePtr converted = newFrame();
        converted->format = audio_.encoder->sample_fmt;
        // At least 1, because av_frame_get_buffer refuses a frame of no samples.
        converted->nb_samples = std::max(room, 1);
        if (av_channel_layout_copy(&converted->ch_layout, &audio_.encoder->ch_layout) < 0 ||
            av_frame_get_buffer(converted.get(), 0) < 0)
            throw std::bad_alloc();
        const int got = swr_convert(resampler_.get(), converted->extended_data, converted->nb_samples,
                                    const_cast<const std::uint8_t **>(data), samples);
        if (got < 0)
            fail(codecErr, "cannot convert the input's audio");
        if (got > 0 &&
            av_audio_fifo_write(fifo_.get(), reinterpret_cast<void **>(converted->extended_data), got) < got)
            throw std::bad_alloc();
        drainFifo(false);
    }

    // To be called once, after the last sound: it may send a short frame, which the AAC encoder
    // takes only as the last one.
    void flushResampler() {
        resample(nullptr, 0);
        drainFifo(true);
    }

    // Encodes full frames and leaves the rest queued for later samples; with all set the rest goes
    // out too. From 2500 samples and a frame size of 1024 come two frames, and the remaining 452
    // wait or become a short third.
    void drainFifo(bool all) {
        const int frameSize = audio_.encoder->frame_size > 0 ? audio_.encoder->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) >= frameSize || (all && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int n = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
            FramePtr f = newFrame();
            f->format = audio_.encoder->sample_fmt;
            f->nb_samples = n;
            f->sample_rate = audio_.encoder->sample_rate;
            if (av_channel_layout_copy(&f->ch_layout, &audio_.encoder->ch_layout) < 0 ||
                av_frame_get_buffer(f.get(), 0) < 0)
                throw std::bad_alloc();
            if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void **>(f->data), n) < n)
                fail(codecErr, "cannot convert the input's audio");
            // The pts is the number of samples encoded before this frame, so sound runs without
            // gaps from 0.
            f->pts = audioSamples_;
            audioSamples_ += n;
            encode(audio_, f.get());
        }
    }

    // Sends one frame, or null to drain the encoder, and writes the packets that are ready.
    // Emptying the encoder on each call means that it has room for the next frame.
    void encode(Output &o, const AVFrame *frame) {
        if (avcodec_send_frame(o.encoder.get(), frame) < 0)
            fail(codecErr, "the encoder refused a frame");
        PacketPtr packet = newPacket();
        for (;;) {
            const int r = avcodec_receive_packet(o.encoder.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                fail(codecErr, "the encoder failed");
            // With an encoder time base of 1/25 and a stream time base of 1/12800, pts 25 becomes
            // 12800.
            av_packet_rescale_ts(packet.get(), o.encoder->time_base, o.stream->time_base);
            packet->stream_index = o.stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so it can be
            // used again in the next round.
            if (av_interleaved_write_frame(out_.get(), packet.get()) < 0)
                fail(dskFulErr, "cannot write the output");
        }
    }

    const Movie &movie_;
    const ExportSettings &settings_;
    std::vector<std::string> &warnings_;
    const std::atomic<bool> *cancel_;
    std::unique_ptr<FormatInput> input_;
    // Also owns the streams that video_ and audio_ point to.
    std::unique_ptr<AVFormatContext, OutputDeleter> out_;
    int videoIn_ = -1;
    int audioIn_ = -1;
    CodecPtr videoDecoder_;
    CodecPtr audioDecoder_;
    Output video_;
    Output audio_;
    AVRational frameRate_{25, 1};
    std::unique_ptr<SwsContext, SwsDeleter> sws_;
    std::unique_ptr<SwrContext, SwrDeleter> resampler_;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo_;
    // The lowest frame number the next picture may take, which is also the one given to a picture
    // without a timestamp.
    std::int64_t nextVideoPts_ = 0;
    // Samples handed to the audio encoder so far, at its own rate.
    std::int64_t audioSamples_ = 0;
    int badPackets_ = 0;
};

} // namespace

// Failure and std::bad_alloc are caught here and other exceptions pass through. The reason for a
// failure is appended to warnings, after those the export has already left there.
OSErr libav::ExportMovieToFile(const Movie &movie, const std::string &outputPath,
                               const ExportSettings &settings, std::vector<std::string> &warnings,
                               const std::atomic<bool> *cancel) {
    OSErr err = noErr;
    try {
        // Refused before anything is opened, as the finished output would take the place of the
        // movie being read.
        if (SameFile(movie.Path(), outputPath))
            fail(fBsyErr, "the output is the input");
        // The Exporter is a temporary, so its contexts are freed before a handler runs.
        Exporter(movie, settings, warnings, cancel).run(outputPath);
    } catch (const Failure &f) {
        err = f.err;
        warnings.push_back(f.message);
    } catch (const std::bad_alloc &) {
        err = codecErr;
        warnings.push_back("A>Export: out of memory");
    }
    // Set on success too, so an error from an earlier call does not linger.
    SetMoviesError(err);
    return err;
}

} // namespace qt
