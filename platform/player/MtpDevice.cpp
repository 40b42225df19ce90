// An MTP player through libmtp: the first raw device found on the bus.
#include <libmtp.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/player/PlayerDevice.h"

namespace player {

namespace {

// libmtp must be initialised before its other calls; the once flag lets several device objects,
// even on different threads, share one initialisation.
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { LIBMTP_Init(); });
}

// The copy is made with malloc because LIBMTP_destroy_track_t later frees the track's strings. An
// empty text stays null, which leaves the tag unset.
char *copyOrNull(const std::string &text) {
    return text.empty() ? nullptr : ::strdup(text.c_str());
}

// Judges by the extension alone, without opening the file; one not listed is still sent, as an
// unknown type.
LIBMTP_filetype_t fileTypeOf(const std::string &path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".mp3")
        return LIBMTP_FILETYPE_MP3;
    if (ext == ".wma")
        return LIBMTP_FILETYPE_WMA;
    if (ext == ".wav")
        return LIBMTP_FILETYPE_WAV;
    if (ext == ".m4a" || ext == ".aac")
        return LIBMTP_FILETYPE_M4A;
    if (ext == ".wmv")
        return LIBMTP_FILETYPE_WMV;
    if (ext == ".mp4" || ext == ".m4v" || ext == ".3gp" || ext == ".3g2")
        return LIBMTP_FILETYPE_MP4;
    return LIBMTP_FILETYPE_UNKNOWN;
}

// libmtp cancels the transfer when the callback answers other than 0.
int progressThunk(uint64_t const sent, uint64_t const total, void const *const data) {
    return (*static_cast<const PlayerDevice::Progress *>(data))(sent, total) ? 0 : 1;
}

class MtpDevice final : public PlayerDevice {
public:
    ~MtpDevice() override { Disconnect(); }

    bool Connect() override {
        initOnce();
        // A handle from an earlier connection is released first, since the assignment below would
        // otherwise lose it.
        Disconnect();
        LIBMTP_raw_device_t *raw = nullptr;
        int count = 0;
        // raw starts as null, so freeing it is valid even when detection allocated nothing.
        if (LIBMTP_Detect_Raw_Devices(&raw, &count) != LIBMTP_ERROR_NONE || count < 1) {
            std::free(raw);
            return false;
        }
        device_ = LIBMTP_Open_Raw_Device_Uncached(&raw[0]);
        // The list is freed after the opening, which still reads its first entry.
        std::free(raw);
        return device_ != nullptr;
    }
    bool IsConnected() const override { return device_ != nullptr; }
    void Disconnect() override {
        if (device_)
            LIBMTP_Release_Device(device_);
        device_ = nullptr;
    }

    bool Send(const NjbTrackQrn &track, const Progress &progress, std::string &error) override {
        if (!device_) {
            error = "MTP device not connected";
            return false;
        }
        LIBMTP_track_t *t = LIBMTP_new_track_t();
        t->title = copyOrNull(track.Title());
        t->artist = copyOrNull(track.Artist);
        t->album = copyOrNull(track.Album);
        t->genre = copyOrNull(track.Genre);
        // Only the year is known, so the date becomes its first of January: 1999 gives
        // "19990101T0000.0".
        if (track.Year > 0)
            t->date = ::strdup((std::to_string(track.Year) + "0101T0000.0").c_str());
        // Clamped rather than cut to 16 bits: 70000 becomes 65535, not 4464.
        t->tracknumber = static_cast<uint16_t>(std::min<std::uint32_t>(track.TrackNumber, 0xFFFF));
        t->filename = ::strdup(std::filesystem::path(track.Path()).filename().c_str());
        t->filesize = track.FileSize(); // the real 64-bit size
        t->filetype = fileTypeOf(track.Path());
        // Zero for folder and storage leaves the choice of place to libmtp.
        t->parent_id = 0;
        t->storage_id = 0;
        bool stopped = false;
        // Once progress has answered false, stopped stays true and progress is not asked again.
        // libmtp receives a pointer to this local, which is valid because the send returns before
        // the function ends.
        const Progress watched = [&](std::uint64_t sent, std::uint64_t total) {
            stopped = stopped || !progress(sent, total);
            return !stopped;
        };
        const int rc = LIBMTP_Send_Track_From_File(device_, track.Path().c_str(), t, progressThunk, &watched);
        LIBMTP_destroy_track_t(t);
        // stopped is tested as well as rc: a stop asked for at the last report counts even if
        // libmtp finished the file. Clearing the error stack keeps these errors out of the next
        // failure's dump.
        if (rc != 0 || stopped) {
            LIBMTP_Dump_Errorstack(device_);
            LIBMTP_Clear_Errorstack(device_);
            error = stopped ? kTransferStopped : "MTP transfer failed";
            return false;
        }
        return true;
    }

private:
    // Owned handle; null means not connected.
    LIBMTP_mtpdevice_t *device_ = nullptr;
};

} // namespace

std::unique_ptr<PlayerDevice> newMtpDevice() {
    return std::make_unique<MtpDevice>();
}

} // namespace player
