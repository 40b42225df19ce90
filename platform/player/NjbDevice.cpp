// An NJB player through libnjb: the first one found on the bus.
#include <libnjb.h>

#include <filesystem>
#include <limits>

#include "platform/player/PlayerDevice.h"

namespace player {

namespace {

// Passed through libnjb's untyped data pointer. It borrows the progress function, and stopped lets
// Send tell a requested stop from a failure.
struct Callback {
    const PlayerDevice::Progress *progress;
    bool stopped = false;
};

// Answers -1 once the transfer is to stop; the send is reported as stopped
// whether or not libnjb ends it early.
int progressThunk(u_int64_t sent, u_int64_t total, const char *, unsigned, void *data) {
    auto *cb = static_cast<Callback *>(data);
    // The short circuit makes a stop final: after the first false, progress is not called again.
    cb->stopped = cb->stopped || !(*cb->progress)(sent, total);
    return cb->stopped ? -1 : 0;
}

// Any extension other than .wma and .wav is declared as MP3.
const char *codecOf(const std::string &path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".wma")
        return NJB_CODEC_WMA;
    if (ext == ".wav")
        return NJB_CODEC_WAV;
    return NJB_CODEC_MP3;
}

class NjbDevice final : public PlayerDevice {
public:
    ~NjbDevice() override { Disconnect(); }

    bool Connect() override {
        Disconnect();
        int count = 0;
        if (NJB_Discover(njbs_, kMax, &count) == -1 || count < 1)
            return false;
        // njb_ points into the njbs_ member and is not allocated, so it is closed but not deleted.
        njb_ = &njbs_[0];
        if (NJB_Open(njb_) == -1) {
            njb_ = nullptr;
            return false;
        }
        // Capture claims the opened player for this program. If it fails, the player is closed
        // without a release, as nothing was captured.
        if (NJB_Capture(njb_) == -1) {
            NJB_Close(njb_);
            njb_ = nullptr;
            return false;
        }
        return true;
    }
    bool IsConnected() const override { return njb_ != nullptr; }
    void Disconnect() override {
        // A null njb_ makes repeated calls harmless, including the one from the destructor after
        // an explicit disconnect.
        if (!njb_)
            return;
        // Undoes Connect in reverse: release the capture while the player is still open, then
        // close it.
        NJB_Release(njb_);
        NJB_Close(njb_);
        njb_ = nullptr;
    }

    bool Send(const NjbTrackQrn &track, const Progress &progress, std::string &error) override {
        // 4294967295 bytes still pass; 4294967296 would become 0 in the 32-bit header field. This
        // test precedes the connection test, so an oversized file gets its own message even with
        // no player.
        if (track.FileSize() > std::numeric_limits<u_int32_t>::max()) {
            // The player's track header holds a 32-bit size.
            error = kTooBigForNjb;
            return false;
        }
        if (!njb_) {
            error = "NJB device not connected";
            return false;
        }
        // The song takes over each frame added to it, so the one destroy call after the transfer
        // frees them all.
        njb_songid_t *song = NJB_Songid_New();
        NJB_Songid_Addframe(song, NJB_Songid_Frame_New_Codec(codecOf(track.Path())));
        // The cast loses nothing, thanks to the size test at the top.
        NJB_Songid_Addframe(song, NJB_Songid_Frame_New_Filesize(static_cast<u_int32_t>(track.FileSize())));
        NJB_Songid_Addframe(song, NJB_Songid_Frame_New_Title(track.Title().c_str()));
        if (!track.Artist.empty())
            NJB_Songid_Addframe(song, NJB_Songid_Frame_New_Artist(track.Artist.c_str()));
        if (!track.Album.empty())
            NJB_Songid_Addframe(song, NJB_Songid_Frame_New_Album(track.Album.c_str()));
        if (!track.Genre.empty())
            NJB_Songid_Addframe(song, NJB_Songid_Frame_New_Genre(track.Genre.c_str()));
        if (track.Year > 0)
            NJB_Songid_Addframe(song, NJB_Songid_Frame_New_Year(static_cast<u_int16_t>(track.Year)));
        if (track.TrackNumber > 0)
            NJB_Songid_Addframe(song,
                                NJB_Songid_Frame_New_Tracknum(static_cast<u_int16_t>(track.TrackNumber)));
        // cb and progress are borrowed for the length of the send, which blocks until the transfer
        // has ended.
        Callback cb{&progress};
        u_int32_t id = 0;
        const int rc = NJB_Send_Track(njb_, track.Path().c_str(), song, progressThunk, &cb, &id);
        NJB_Songid_Destroy(song);
        // The stop is tested before rc, so an ended transfer reads as stopped whether libnjb
        // returned an error or success.
        if (cb.stopped) {
            error = kTransferStopped;
            return false;
        }
        if (rc == -1) {
            error = "NJB transfer failed";
            return false;
        }
        return true;
    }

private:
    // Both the size of the array and the limit given to NJB_Discover, which keeps discovery from
    // writing past its end.
    static constexpr int kMax = 4;
    njb_t njbs_[kMax]{};
    njb_t *njb_ = nullptr;
};

} // namespace

std::unique_ptr<PlayerDevice> newNjbDevice() {
    return std::make_unique<NjbDevice>();
}

} // namespace player
