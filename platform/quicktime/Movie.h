#pragma once
// A movie opened from a file: the movie toolbox's view of it. The file is
// opened through libavformat (our own I/O, a time limit, no nested opens);
// for MP4, QuickTime and 3GPP files the header fields libavformat hides
// (time scales, creation and modification times, enabled flags, layers,
// volumes, the display box, edit offsets) are read from the movie record with
// our own bounded atom reading. What a caller sets (position, rates, volumes,
// selection, a track's layer ...) is kept by the movie object; the file is
// never written through it except by the flatten and export calls.
//
// Each track keeps its edit list (MovieEdits.h) as the file holds it, or one
// segment of the whole media when the file has none, read as the toolbox
// plays it: at most kMaxTrackEdits segments, each at normal speed and held
// to the media it has (where the samples' last picture or sound ends, as the
// sample tables give it), an empty one no longer than the longest media of
// the movie, and the whole list no longer than the movie header says (a
// header of 0 leaves the list's length). A track's length is its list's,
// and the movie's the longest track's: reckoned so at open and after every
// edit. Editing changes only those lists; flattening writes the changed
// lists over the unchanged media and export plays them, edited or not, for
// exactly the movie's length: these lists are the only reading of a movie's
// edits (libavformat's own is always off, FormatInput.h).
//
// A fragmented movie is read the same way: its media end where the samples
// of its record and of its fragments end (FragmentRuns.h), and its header's
// length is the movie extends header's (its movie header counts only the
// samples of the record). A track with no list, or whose list ends in an
// entry of no length, plays its media from there on to their end; a movie
// whose media end is not known (a format other than MP4, QuickTime and 3GPP
// whose streams give no length) plays them on after its list unless the
// header gives the length.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/quicktime/EditListAtoms.h"
#include "platform/quicktime/FourCharCode.h"
#include "platform/quicktime/MovieEdits.h"
#include "platform/quicktime/MoviesError.h"

namespace qt {

inline double Fix2X(Fixed f) {
    return static_cast<double>(f) / 65536.0;
}
Fixed X2Fix(double x);

// Seconds since 1904-01-01 00:00 UTC, unsigned as the headers store them.
using MacTime = std::uint64_t;

struct Rect {
    std::int16_t top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const Rect &, const Rect &) = default;
};

// A decoded picture: 8-bit RGB rows, width * 3 bytes each.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
};

inline constexpr OSType VideoMediaType = FourCC("vide");
inline constexpr OSType SoundMediaType = FourCC("soun");

class Movie;

// The media of a track and the state of its media handler.
struct Media {
    OSType type = 0; // the handler type: "vide", "soun", ...
    TimeScale timeScale = 600;
    TimeValue duration = 0; // in the media's time scale
    MacTime creationTime = 0;
    MacTime modificationTime = 0;
    std::int16_t language = 0;
    // The most samples decoded before one and shown after it, from the
    // composition offsets of an MP4, QuickTime or 3GPP file (SampleTimes.h);
    // 0 when they give none.
    int reorder = 0;
    // Handler state (sound media).
    std::int16_t volume = 256; // 8.8
    std::int16_t balance = 0;
    std::int16_t bass = 0;
    std::int16_t treble = 0;
    bool hasHandler() const { return type != 0; }
};

class Track {
public:
    std::int32_t trackID = 0;
    bool enabled = true;
    std::int32_t usage = 0x0E; // movie, preview and poster
    std::int16_t layer = 0;
    std::int16_t volume = 0; // 8.8; 256 for sound tracks
    TimeValue duration = 0;  // in the movie's time scale
    TimeValue offset = 0;    // the empty edits before the media starts, movie time
    EditList edits;          // as the movie plays the track
    EditList fileEdits;      // as its file holds them
    // A track whose media's end is not known plays, after its edits, its
    // media from this media time on to their end; -1: it does not.
    TimeValue openFrom = -1;
    MacTime creationTime = 0;
    MacTime modificationTime = 0;
    Fixed width = 0; // 16.16 pixels
    Fixed height = 0;
    int streamIndex = -1; // libavformat's stream, -1 when it has none
    Media media;
};

class Movie {
public:
    // Opens the movie in the file at path. None with the error (also in
    // GetMoviesError): fnfErr for a missing or unreadable file, noMovieFound
    // when it is no movie (nothing libavformat reads with an audio or video
    // stream), invalidMovie for a movie record that cannot be read,
    // movieRecordTooLarge for one larger than the toolbox reads.
    static std::unique_ptr<Movie> OpenMovieFile(const std::string &path, OSErr *err = nullptr);

    const std::string &Path() const { return path_; }
    const std::string &FormatName() const { return formatName_; }
    bool IsIsoMedia() const { return isoMedia_; }
    // Whether the file holds movie fragments (its record has movie extends).
    bool IsFragmented() const { return fragmented_; }

    TimeScale GetMovieTimeScale() const { return timeScale_; }
    TimeValue GetMovieDuration() const { return duration_; }
    MacTime GetMovieCreationTime() const { return creationTime_; }
    MacTime GetMovieModificationTime() const { return modificationTime_; }

    TimeValue GetMovieTime() const { return time_; }
    void SetMovieTimeValue(TimeValue t);
    void GoToBeginningOfMovie() { time_ = 0; }
    void GoToEndOfMovie() { time_ = duration_; }
    TimeValue GetMoviePosterTime() const { return posterTime_; }
    void SetMoviePosterTime(TimeValue t) { posterTime_ = t; }
    void GetMovieSelection(TimeValue &start, TimeValue &duration) const;
    void SetMovieSelection(TimeValue start, TimeValue duration);
    Fixed GetMovieRate() const { return rate_; }
    void SetMovieRate(Fixed rate) { rate_ = rate; }
    Fixed GetMoviePreferredRate() const { return preferredRate_; }
    void SetMoviePreferredRate(Fixed rate) { preferredRate_ = rate; }
    std::int16_t GetMoviePreferredVolume() const { return preferredVolume_; }
    void SetMoviePreferredVolume(std::int16_t v) { preferredVolume_ = v; }
    std::int16_t GetMovieVolume() const { return volume_; }
    void SetMovieVolume(std::int16_t v) { volume_ = v; }
    Rect GetMovieBox() const { return box_; }
    void SetMovieBox(const Rect &r) { box_ = r; }
    bool GetMovieActive() const { return active_; }
    void SetMovieActive(bool active) { active_ = active; }
    // The movie's full name (the title of its user data); an export writes it
    // into its output. Empty: none.
    const std::string &GetMovieName() const { return name_; }
    void SetMovieName(std::string name) { name_ = std::move(name); }

    std::int32_t GetMovieTrackCount() const { return static_cast<std::int32_t>(tracks_.size()); }
    // The track of number index (from 1); null outside 1 ... the track count.
    Track *GetMovieIndTrack(std::int32_t index);
    const Track *GetMovieIndTrack(std::int32_t index) const;

    // The picture shown at movie time t (clamped to the movie), decoded from
    // the first enabled video track where its edits lead; none without video,
    // in an empty segment of its edits, or when decoding fails.
    std::optional<Picture> GetMoviePict(TimeValue t) const;
    std::optional<Picture> GetMoviePosterPict() const { return GetMoviePict(posterTime_); }

    // Writes this movie into one self-contained file at outputPath with the
    // movie record before the media data (FlattenMovie.h); a fragmented
    // movie becomes a plain one. The flags are kept for the callers' sake;
    // the record always goes first.
    OSErr FlattenMovieData(std::int32_t movieFlattenFlags, const std::string &outputPath);
    // The edit lists and lengths a flattened copy's record gives the tracks
    // whose lists changed, or every track with allTracks, and the movie's
    // length.
    RecordEdits EditsToRecord(bool allTracks) const;

    // Seconds to movie time: seconds * time scale, clamped to 0 ... duration,
    // truncated.
    TimeValue TimeValueFromSeconds(double seconds) const;

    // Editing at movie times, over all tracks alike (MovieEditing.cpp). The
    // media stay as they are; only the edit lists change. A change that
    // would leave some track with more than kMaxTrackEdits segments is
    // refused (paramErr), as is any change to a movie whose file holds a
    // longer list. Each change keeps the state it replaced (edits, selection,
    // time) for one step of undo.
    //
    // A new movie of the same media that plays [start, start + duration) of
    // this one (held to the movie), from time 0; none (paramErr) when that
    // span is empty.
    std::unique_ptr<Movie> CopyMovieSegment(TimeValue start, TimeValue duration) const;
    // Removes [start, start + duration) (held to the movie): what follows
    // moves earlier, the selection becomes empty at start, and a current time
    // inside the span goes to start.
    OSErr DeleteMovieSegment(TimeValue start, TimeValue duration);
    // Puts the whole of source in at movie time at, first removing the
    // replaced movie time there; the selection becomes the inserted span and
    // the current time its start. source must play this movie's own file
    // with the same tracks: a movie of another file is refused
    // (couldNotResolveDataRef), since a movie here has one data source, its
    // file.
    OSErr InsertMovieSegment(const Movie &source, TimeValue at, TimeValue replaced = 0);
    // Whether the three calls above would act.
    bool CanCopyMovieSegment(TimeValue start, TimeValue duration) const {
        return editable_ && Span(start, duration);
    }
    bool CanDeleteMovieSegment(TimeValue start, TimeValue duration) const;
    bool CanInsertMovieSegment(const Movie &source, TimeValue at, TimeValue replaced = 0) const;
    // Puts back the state the last change replaced; that change becomes the
    // step undone next, so a second undo redoes it. paramErr with nothing to undo.
    OSErr UndoMovieEdit();
    bool HasMovieEditUndo() const { return undo_.has_value(); }
    // True when some track's edits differ from those its file holds.
    bool IsEdited() const;
    // False when some track plays on to the end of its media with no length
    // the file gives (openFrom): the movie's duration then counts only the
    // edits before, and the movie is not edited.
    bool HasKnownLength() const;
    // False when some track's list in the file is longer than kMaxTrackEdits:
    // the tracks then hold only its first segments, so the movie is neither
    // edited nor exported.
    bool HasWholeEditLists() const { return editable_; }
    // A track's offset: the empty time before its media starts. Not a change
    // that undo reverts.
    void SetTrackOffset(Track &track, TimeValue offset);

    Movie() = default;
    std::vector<Track> &Tracks() { return tracks_; }
    const std::vector<Track> &Tracks() const { return tracks_; }

private:
    friend class MovieReader;
    // What a change replaces and undo puts back.
    struct EditState {
        std::vector<EditList> edits;
        TimeValue selectionStart = 0, selectionDuration = 0, time = 0;
    };
    EditState SaveEditState() const;
    void UseEditState(EditState state);
    // Each track's edits after removing [at, at + removed) and then putting
    // source in at at (when given); none when the change cannot be made.
    std::optional<std::vector<EditList>> EditedTracks(TimeValue at, TimeValue removed, const Movie *source,
                                                      OSErr &why) const;
    void UseEdits(std::vector<EditList> edits);
    // Each track's duration and offset from its list, and the movie's
    // duration from its tracks': the one reckoning of a movie's length.
    void ReckonLength();
    // [start, start + duration) held to the movie; false when that is empty.
    bool Span(TimeValue &start, TimeValue &duration) const;

    bool editable_ = true; // false when a track's list in the file is longer than kMaxTrackEdits
    std::optional<EditState> undo_;
    std::string path_;
    std::string formatName_;
    bool isoMedia_ = false;
    bool fragmented_ = false;
    TimeScale timeScale_ = 600;
    TimeValue duration_ = 0;
    MacTime creationTime_ = 0;
    MacTime modificationTime_ = 0;
    TimeValue time_ = 0;
    TimeValue posterTime_ = 0;
    TimeValue selectionStart_ = 0;
    TimeValue selectionDuration_ = 0;
    Fixed rate_ = 0;
    Fixed preferredRate_ = 0x10000;
    std::int16_t preferredVolume_ = 256;
    std::int16_t volume_ = 256;
    Rect box_;
    bool active_ = false;
    std::string name_;
    std::vector<Track> tracks_;
};

} // namespace qt
