/*
 * Decodes one video frame at a given time and returns it as packed RGB. DecodePicture opens the
 * file, seeks back to a point at or before the target, then decodes forward, keeping the latest
 * frame in best until one starts after the target. That frame then goes through toRgb.
 */
#include "platform/quicktime/MoviePicture.h"
#include "platform/quicktime/LibavModule.h"

#include <memory>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/quicktime/FormatInput.h"

namespace qt {

namespace {

// Packets read at most after the seek before giving up.
constexpr int kMaxPackets = 2000;

// Changes the pixel format only, not the size. A conversion that cannot be set up gives a Picture
// with empty rgb, which DecodePicture takes as failure.
Picture toRgb(const AVFrame &frame) {
    SwsContext *sws =
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                       frame.height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws)
        return {};
    Picture p;
    p.width = frame.width;
    p.height = frame.height;
    // Three bytes a pixel and no padding between lines: 640 x 480 takes 921600 bytes in lines of
    // 1920.
    p.rgb.assign(static_cast<std::size_t>(frame.width) * 3 * static_cast<std::size_t>(frame.height), '\0');
    std::uint8_t *dst[4] = {reinterpret_cast<std::uint8_t *>(p.rgb.data()), nullptr, nullptr, nullptr};
    int lines[4] = {frame.width * 3, 0, 0, 0};
    sws_scale(sws, frame.data, frame.linesize, 0, frame.height, dst, lines);
    sws_freeContext(sws);
    return p;
}

} // namespace

std::optional<Picture> libav::DecodePicture(const std::string &path, int streamIndex, double seconds) {
    try {
        FormatInput::Status status;
        const std::unique_ptr<FormatInput> input =
            FormatInput::Open(path, FormatInput::kMovieOpenTimeout, status);
        if (!input)
            return std::nullopt;
        AVFormatContext *in = input->Context();
        if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= in->nb_streams)
            return std::nullopt;
        const AVStream *st = in->streams[streamIndex];
        const AVCodec *codec = avcodec_find_decoder(st->codecpar->codec_id);
        // The size may be known only once a frame is decoded; it is checked then.
        if (!codec || st->codecpar->width > FormatInput::kMaxPictureDimension ||
            st->codecpar->height > FormatInput::kMaxPictureDimension)
            return std::nullopt;
        // The libav free functions want the address of a pointer, hence the small deleters. With
        // them every early return below releases what was allocated.
        std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> dec(
            avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
        if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0 ||
            avcodec_open2(dec.get(), codec, nullptr) < 0)
            return std::nullopt;
        const std::int64_t start =
            !input->IsIsoMedia() && st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        // The target is in the stream's time base. With a start of 9000, a base of 1/90000 and 2.5
        // seconds it is 9000 + 225000 = 234000.
        const std::int64_t target = start + av_rescale_q(static_cast<std::int64_t>(seconds * AV_TIME_BASE),
                                                         AV_TIME_BASE_Q, st->time_base);
        // Backward, because decoding has to begin at a key frame before the target. The result is
        // not looked at: after a failed seek the loop decodes from where the file stands.
        av_seek_frame(in, streamIndex, target, AVSEEK_FLAG_BACKWARD);
        std::unique_ptr<AVPacket, void (*)(AVPacket *)> pkt(av_packet_alloc(),
                                                            [](AVPacket *p) { av_packet_free(&p); });
        std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(),
                                                            [](AVFrame *f) { av_frame_free(&f); });
        std::unique_ptr<AVFrame, void (*)(AVFrame *)> best(av_frame_alloc(),
                                                           [](AVFrame *f) { av_frame_free(&f); });
        if (!pkt || !frame || !best)
            return std::nullopt;
        bool have = false;
        bool done = false;
        // Only packets of the wanted stream count towards the limit; the others are dropped
        // without raising n.
        for (int n = 0; n < kMaxPackets && !done;) {
            const int r = av_read_frame(in, pkt.get());
            const bool eof = r < 0;
            if (!eof && pkt->stream_index != streamIndex) {
                av_packet_unref(pkt.get());
                continue;
            }
            ++n;
            // At the end of the file a null packet drains the decoder, so frames it held back for
            // reordering still come out below.
            avcodec_send_packet(dec.get(), eof ? nullptr : pkt.get());
            av_packet_unref(pkt.get());
            while (avcodec_receive_frame(dec.get(), frame.get()) == 0) {
                const std::int64_t ts = frame->best_effort_timestamp;
                // The first frame past the target ends the search, but only once a frame is kept.
                // If the very first frame is already later, it is taken rather than none.
                if (have && ts != AV_NOPTS_VALUE && ts > target) {
                    done = true;
                    break;
                }
                // av_frame_move_ref overwrites its destination without releasing it, so the older
                // picture must be let go first.
                av_frame_unref(best.get());
                av_frame_move_ref(best.get(), frame.get());
                have = true;
                if (ts != AV_NOPTS_VALUE && ts == target)
                    done = true;
            }
            if (eof)
                break;
        }
        // The frame's own size is what toRgb allocates for, and it can differ from the one the
        // container gave.
        if (!have || best->width <= 0 || best->width > FormatInput::kMaxPictureDimension ||
            best->height <= 0 || best->height > FormatInput::kMaxPictureDimension)
            return std::nullopt;
        Picture p = toRgb(*best);
        if (p.rgb.empty())
            return std::nullopt;
        return p;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

} // namespace qt
