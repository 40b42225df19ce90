/*
 * Adds tracks to an iPod's database through libgpod and rewrites the tags of tracks already there.
 * Each call parses the database afresh, changes it in memory and writes it back at the end, so a
 * return before the write leaves the stored database as it was. AddTrack builds the track first,
 * then copies the file into the music folder libgpod picks, and writes the database last, removing
 * the copy if that fails. No state is kept between calls.
 */
#include "platform/musiclibrary/iPodDatabase.h"

#include <gpod/itdb.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "platform/framework/Text.h"
#include "platform/musiclibrary/FileCopy.h"
#include "platform/musiclibrary/TrackProperties.h"

namespace musiclibrary::ipod {

namespace {

namespace fs = std::filesystem;

struct ItdbFree {
    void operator()(Itdb_iTunesDB *db) const { itdb_free(db); }
};
using Database = std::unique_ptr<Itdb_iTunesDB, ItdbFree>;

// The error's text is dropped; callers learn of a failure only from the null result.
Database parse(const std::string &mountPoint) {
    GError *error = nullptr;
    Database db(itdb_parse(mountPoint.c_str(), &error));
    if (error)
        g_error_free(error);
    return db;
}

bool write(Itdb_iTunesDB *db) {
    GError *error = nullptr;
    const bool ok = itdb_write(db, &error);
    if (error)
        g_error_free(error);
    return ok && !error;
}

// The field owns its GLib string, so the old one is freed and a fresh copy put in its place. An
// empty value leaves the field alone.
void setText(gchar *&field, const std::string &value) {
    if (value.empty())
        return;
    g_free(field);
    field = g_strdup(value.c_str());
}

// The number a text begins with, as the iPod keeps years and track numbers.
gint32 leadingNumber(const std::string &text) {
    // The limit is tested after each digit, so n cannot overflow however long the text is. "12/20"
    // gives 12, and a text that starts with no digit gives 0.
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
        if (n > std::numeric_limits<gint32>::max())
            return std::numeric_limits<gint32>::max();
    }
    return static_cast<gint32>(n);
}

// Whether path (resolved) lies below root (resolved).
bool liesInside(const fs::path &path, const fs::path &root) {
    const std::string r = root.string(), p = path.string();
    if (r.empty() || p.size() <= r.size() || p.compare(0, r.size(), r) != 0)
        return false;
    // A shared prefix is not enough: "/Volumes/iPod2/x" begins with "/Volumes/iPod", but the next
    // character is "2" and not a slash. A root that ends in a slash, such as "/", has already
    // matched its separator.
    return r.back() == '/' || p[r.size()] == '/';
}

// value when the database's field holds it, else 0 (unknown): a number that
// does not fit is never stored cut short.
template <typename Field> Field fitting(std::int64_t value) {
    // For the 16-bit sample rate field, 48000 is kept while 96000 becomes 0.
    return value > 0 && value <= std::numeric_limits<Field>::max() ? static_cast<Field>(value) : 0;
}

// Goes by the extension alone, in either case: "clip.MOV" counts as video, "song.m4a" does not.
bool isVideoFile(const std::string &path) {
    const std::string ext = fw::Lowercase(fs::path(path).extension().string());
    return ext == ".mp4" || ext == ".m4v" || ext == ".mov";
}

} // namespace

std::int32_t AddTrack(const std::string &mountPoint, const std::string &path, std::string *failure) {
    const auto fail = [&](const std::string &why) {
        if (failure)
            *failure = why;
        return 0;
    };
    const std::string iPod = "iPod\"" + mountPoint + "\"";
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec)
        return fail("\"" + path + "\"を読めません");
    // The track's size field has 32 bits, so 4,294,967,295 bytes is the largest size it can hold.
    if (size >= (std::uintmax_t{1} << 32))
        return fail("4GB以上のファイルは" + iPod + "に追加できません");
    Database db = parse(mountPoint);
    if (!db)
        return fail(iPod + "のデータベースを読めません");
    Itdb_Playlist *master = itdb_playlist_mpl(db.get());
    if (!master)
        return fail(iPod + "のデータベースにプレイリストがありません");

    const TrackProperties properties = ReadTrackProperties(path);
    Itdb_Track *track = itdb_track_new();
    const std::string stem = fs::path(path).stem().string();
    // Strings given to the track are made with g_strdup because libgpod releases them with g_free.
    track->title = g_strdup(stem.c_str());
    track->size = static_cast<guint32>(size);
    track->tracklen = fitting<gint32>(properties.lengthMs);
    track->bitrate = fitting<gint32>(properties.bitRateKbps);
    track->samplerate = fitting<guint16>(properties.sampleRate);
    const bool video = isVideoFile(path);
    track->mediatype = video ? ITDB_MEDIATYPE_MOVIE : ITDB_MEDIATYPE_AUDIO;
    track->movie_flag = video ? 1 : 0;
    track->filetype = g_strdup(video ? "MPEG-4 video file" : "AAC audio file");
    track->time_added = static_cast<time_t>(std::time(nullptr));
    itdb_track_add(db.get(), track, -1); // the database owns the track from here
    itdb_playlist_add_track(master, track, -1);

    // The name libgpod picks in one of the music folders; the folder is
    // resolved here, so the copy never follows a link off the device.
    GError *error = nullptr;
    std::unique_ptr<gchar, decltype(&g_free)> planned(
        itdb_cp_get_dest_filename(track, nullptr, path.c_str(), &error), &g_free);
    if (error)
        g_error_free(error);
    if (!planned)
        return fail(iPod + "に音楽フォルダがありません");
    const fs::path plannedPath(planned.get());
    // Both paths are resolved before they are compared, so a link inside the music folder's path
    // cannot hide its real place. If the mount point does not resolve, ec stays set and the second
    // lookup is skipped.
    const fs::path device = fs::canonical(mountPoint, ec);
    const fs::path folder = ec ? fs::path() : fs::canonical(plannedPath.parent_path(), ec);
    if (ec || !liesInside(folder, device))
        return fail(iPod + "の音楽フォルダ\"" + plannedPath.parent_path().string() +
                    "\"はiPodの外を指しています");
    const std::optional<std::string> copy = CopyIntoFolder(path, folder, plannedPath.filename().string());
    if (!copy)
        return fail("\"" + path + "\"を" + iPod + "にコピーできません");
    // The track names its file in the music folder libgpod chose, as the device sees it.
    const std::string onDevice = (plannedPath.parent_path() / fs::path(*copy).filename()).string();
    // The pointer may still hold the address of an error freed above, and GLib expects it to be
    // null before it is passed again.
    error = nullptr;
    const bool finalized = itdb_cp_finalize(track, nullptr, onDevice.c_str(), &error) != nullptr;
    if (error)
        g_error_free(error);
    // A failed finalize skips the write. In both cases the copy is deleted, so no file stays on
    // the device without a track.
    if (!finalized || !write(db.get())) {
        ::unlink(copy->c_str());
        return fail(iPod + "のデータベースに書き込めません");
    }
    // Writing numbers the tracks; the database keeps that number until it changes again.
    return track->id > 0 && track->id <= static_cast<guint32>(std::numeric_limits<std::int32_t>::max())
               ? static_cast<std::int32_t>(track->id)
               : fail(iPod + "のトラック番号を読めません");
}

bool WriteTrack(const std::string &mountPoint, std::int32_t id, const TrackData &data) {
    // Checked before the cast below, which would turn a negative id into a large unsigned one.
    if (id <= 0)
        return false;
    Database db = parse(mountPoint);
    if (!db)
        return false;
    Itdb_Track *track = itdb_track_by_id(db.get(), static_cast<guint32>(id));
    if (!track)
        return false;
    setText(track->title, data.name);
    setText(track->artist, data.artist);
    setText(track->album, data.album);
    setText(track->genre, data.genre);
    if (!data.year.empty())
        track->year = leadingNumber(data.year);
    if (!data.trackNumber.empty())
        track->track_nr = leadingNumber(data.trackNumber);
    if (!data.trackCount.empty())
        track->tracks = leadingNumber(data.trackCount);
    // An empty kind matches no branch, so the media type and movie flag keep the values they had.
    if (data.videoKind == "Movie")
        track->mediatype = ITDB_MEDIATYPE_MOVIE;
    else if (data.videoKind == "Music Video")
        track->mediatype = ITDB_MEDIATYPE_MUSICVIDEO;
    else if (data.videoKind == "TV Show")
        track->mediatype = ITDB_MEDIATYPE_TVSHOW;
    if (!data.videoKind.empty())
        track->movie_flag = 1;
    return write(db.get());
}

} // namespace musiclibrary::ipod
