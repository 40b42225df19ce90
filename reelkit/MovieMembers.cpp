// Movie members: the movie's times, position, poster, selection, rates, box,
// pictures, volumes and tracks; each track's state, its media's and the sound
// state of its media handler. A Movie without a toolbox movie gives 0, 0.0,
// false or nil and its setters do nothing; so does a track number outside
// 1 … the track count.
#include <algorithm>
#include <cmath>

#include "platform/quicktime/FourCharCode.h"
#include "reelkit/Conversions.h"
#include "reelkit/Members.h"
#include "reelkit/Scrap.h"

namespace reelkit {

namespace {

// The common way in for track members. Both a nil movie and a number without a track end as null,
// so callers need a single test; the range check itself is left to GetMovieIndTrack.
qt::Track *trackOf(REALmovie self, Int track) {
    qt::Movie *movie = MovieOf(self);
    return movie ? movie->GetMovieIndTrack(track) : nullptr;
}

// The media is a part of the track, not a separate object, so this pointer is good only as long as
// the track is and should not be kept.
qt::Media *mediaOf(REALmovie self, Int track) {
    qt::Track *t = trackOf(self, track);
    return t ? &t->media : nullptr;
}

// The sound handler's state; only sound media have one (the handler of other
// media refuses the sound calls).
qt::Media *soundOf(REALmovie self, Int track) {
    // On a video track, for example, this is null, so the sound getters give 0 and the sound
    // setters leave the media unchanged.
    qt::Media *m = mediaOf(self, track);
    return m && m->type == qt::SoundMediaType ? m : nullptr;
}

// Unsigned header times as a Double.
double timeStamp(qt::MacTime t) {
    // The count is handed over as it is, without turning it into a framework date. A Double holds
    // any 32-bit unsigned value exactly, where an Integer would show large ones as negative.
    return static_cast<double>(t);
}

} // namespace

double movieGetMovieCreationTime(REALmovie self) {
    qt::Movie *movie = MovieOf(self);
    return movie ? timeStamp(movie->GetMovieCreationTime()) : 0.0;
}

double movieGetMovieModificationTime(REALmovie self) {
    qt::Movie *movie = MovieOf(self);
    return movie ? timeStamp(movie->GetMovieModificationTime()) : 0.0;
}

void movieGoToBeginningOfMovie(REALmovie self) {
    if (qt::Movie *movie = MovieOf(self))
        movie->GoToBeginningOfMovie();
}

void movieGoToEndOfMovie(REALmovie self) {
    if (qt::Movie *movie = MovieOf(self))
        movie->GoToEndOfMovie();
}

double movieGetMoviePosterTime(REALmovie self) {
    qt::Movie *movie = MovieOf(self);
    return movie ? TimeToSeconds(movie->GetMoviePosterTime(), movie->GetMovieTimeScale()) : 0.0;
}

// The movie's own scale turns seconds into time units, so 1.5 at scale 600 becomes 900. Unlike
// moviePositionSetter, this applies no limit of 0 or the duration before the call.
void movieSetMoviePosterTime(REALmovie self, double poster) {
    if (qt::Movie *movie = MovieOf(self))
        movie->SetMoviePosterTime(SecondsToTime(poster, movie->GetMovieTimeScale()));
}

void movieSetMovieSelection(REALmovie self, double start, double duration) {
    qt::Movie *movie = MovieOf(self);
    if (!movie)
        return;
    // Kept as a Double for SecondsToTime; length is in seconds so that it can be compared with the
    // arguments.
    const double ts = movie->GetMovieTimeScale();
    const double length = TimeToSeconds(movie->GetMovieDuration(), movie->GetMovieTimeScale());
    // Must come before the remaining length is worked out. Otherwise a start of -2 in a 10 second
    // movie would allow a duration of 12.
    if (start < 0)
        start = 0;
    // The selection ends at the movie's end at the latest; it is not raised to 0.
    const double d = std::min(length - start, duration);
    // In a 10 second movie at scale 600, start 8 with duration 5 leaves 2 seconds and sends 4800
    // and 1200. A start of 12 leaves -2 and sends 7200 and -1200.
    movie->SetMovieSelection(SecondsToTime(start, ts), SecondsToTime(d, ts));
}

double movieGetMovieRate(REALmovie self) {
    qt::Movie *movie = MovieOf(self);
    return movie ? qt::Fix2X(movie->GetMovieRate()) : 0.0;
}

void movieSetMovieRate(REALmovie self, double rate) {
    if (qt::Movie *movie = MovieOf(self))
        movie->SetMovieRate(qt::X2Fix(rate));
}

double movieGetMoviePreferredRate(REALmovie self) {
    qt::Movie *movie = MovieOf(self);
    return movie ? qt::Fix2X(movie->GetMoviePreferredRate()) : 0.0;
}

void movieSetMoviePreferredRate(REALmovie self, double rate) {
    if (qt::Movie *movie = MovieOf(self))
        movie->SetMoviePreferredRate(qt::X2Fix(rate));
}

void movieSetMovieBox(REALmovie self, Int left, Int top, Int widht, Int height) {
    qt::Movie *movie = MovieOf(self);
    if (!movie)
        return;
    qt::Rect box;
    box.top = Low16(top);
    box.left = Low16(left);
    // The edges are added up in 32 bits and narrowed afterwards, so a sum above 32767 wraps: 40000
    // becomes -25536.
    box.bottom = Low16(top + height);
    box.right = Low16(left + widht);
    movie->SetMovieBox(box);
}

REALpicture movieGetMoviePict(REALmovie self, double t) {
    qt::Movie *movie = MovieOf(self);
    // The time is first held between 0 and the duration, so a time past the end asks for the
    // picture at the end. The result is nil when the movie yields no picture.
    return movie ? PictureOf(movie->GetMoviePict(GetTimeValueFromRealTime(*movie, t))) : nullptr;
}

Int moviePutMovieOnScrap(REALmovie self, Int) {
    qt::Movie *movie = MovieOf(self);
    // A plain 0 would read as success, so a missing movie is reported as an error status here. The
    // Integer argument has no name because it is not used.
    if (!movie)
        return StatusValue(qt::invalidMovie);
    return StatusValue(PutMovieOnScrap(*movie));
}

Int movieGetMoviePreferredVolume(REALmovie self) {
    qt::Movie *movie = MovieOf(self);
    return movie ? movie->GetMoviePreferredVolume() : 0;
}

void movieSetMoviePreferredVolume(REALmovie self, Int volume) {
    // Narrowing keeps the low 16 bits and their sign: 256 stays 256, while 65535 is stored as -1.
    if (qt::Movie *movie = MovieOf(self))
        movie->SetMoviePreferredVolume(Low16(volume));
}

Int movieGetMovieTrackCount(REALmovie self) {
    qt::Movie *movie = MovieOf(self);
    return movie ? movie->GetMovieTrackCount() : 0;
}

Int movieGetTrackVolume(REALmovie self, Int track) {
    qt::Track *t = trackOf(self, track);
    return t ? t->volume : 0;
}

void movieSetTrackVolume(REALmovie self, Int track, Int volume) {
    if (qt::Track *t = trackOf(self, track))
        t->volume = Low16(volume);
}

double movieGetTrackCreationTime(REALmovie self, Int track) {
    qt::Track *t = trackOf(self, track);
    return t ? timeStamp(t->creationTime) : 0.0;
}

double movieGetTrackModificationTime(REALmovie self, Int track) {
    qt::Track *t = trackOf(self, track);
    return t ? timeStamp(t->modificationTime) : 0.0;
}

bool movieGetTrackEnabled(REALmovie self, Int track) {
    qt::Track *t = trackOf(self, track);
    // False covers both a disabled track and a missing one.
    return t && t->enabled;
}

void movieSetTrackEnabled(REALmovie self, Int track, bool b) {
    if (qt::Track *t = trackOf(self, track))
        t->enabled = b;
}

Int movieGetTrackUsage(REALmovie self, Int track) {
    return movieGetTrackEnabled(self, track) ? 1 : 0;
}

void movieSetTrackUsage(REALmovie self, Int track, Int usage) {
    if (qt::Track *t = trackOf(self, track))
        t->usage = usage;
}

Int movieGetTrackDuration(REALmovie self, Int track) {
    qt::Track *t = trackOf(self, track);
    return t ? IntegerOfTime(t->duration) : 0;
}

Int movieGetTrackOffset(REALmovie self, Int track) {
    qt::Track *t = trackOf(self, track);
    return t ? IntegerOfTime(t->offset) : 0;
}

// MovieOf can be used without a test inside, since trackOf finds a track only when there is a
// movie. The change goes through the movie, not straight into the track's field, because the edit
// list has to follow.
void movieSetTrackOffset(REALmovie self, Int track, Int offset) {
    // The offset is the empty time at the head of the track's edit list.
    if (qt::Track *t = trackOf(self, track))
        MovieOf(self)->SetTrackOffset(*t, offset);
}

Int movieGetTrackLayer(REALmovie self, Int track) {
    qt::Track *t = trackOf(self, track);
    return t ? t->layer : 0;
}

void movieSetTrackLayer(REALmovie self, Int track, Int layer) {
    if (qt::Track *t = trackOf(self, track))
        t->layer = Low16(layer);
}

REALstring movieMovieTrackMediaType(REALmovie self, Int track) {
    qt::Media *m = mediaOf(self, track);
    // Nil is returned both for a missing track and for media without a handler. Otherwise the text
    // is the type's four bytes, the reverse of what REALstringToOSType does.
    return m && m->hasHandler() ? StringOf(qt::FourCCBytes(m->type)) : nullptr;
}

double movieGetMediaCreationTime(REALmovie self, Int track) {
    qt::Media *m = mediaOf(self, track);
    return m ? timeStamp(m->creationTime) : 0.0;
}

double movieGetMediaModificationTime(REALmovie self, Int track) {
    qt::Media *m = mediaOf(self, track);
    return m ? timeStamp(m->modificationTime) : 0.0;
}

Int movieSetMediaTimeScale(REALmovie self, Int track) {
    // The declaration has no time scale to set: the media keeps its own,
    // and the member gives it.
    qt::Media *m = mediaOf(self, track);
    return m ? m->timeScale : 0;
}

double movieGetMediaDuration(REALmovie self, Int track) {
    qt::Media *m = mediaOf(self, track);
    // A scale of 0 would make the integer division below fail. That division drops the rest before
    // the conversion to Double: 1500 units at scale 600 give 2.0, not 2.5.
    if (!m || m->timeScale <= 0)
        return 0.0;
    return static_cast<double>(m->duration / m->timeScale); // whole seconds
}

// Looks up media, track and movie separately because each holds one of the three factors; a
// non-sound track stops at the first.
Int movieMediaGetEffectiveVolume(REALmovie self, Int track) {
    qt::Media *m = soundOf(self, track);
    qt::Track *t = trackOf(self, track);
    qt::Movie *movie = MovieOf(self);
    if (!m || !t || !movie)
        return 0;
    // The handler's volume scaled by the track's and the movie's (all 8.8).
    const long effective = long(m->volume) * t->volume / 256 * movie->GetMovieVolume() / 256;
    // Each division brings the product back to 8.8: media 256, track 128 and movie 128 give 128
    // and then 64. Factors above 256 amplify, so the result is held to the 16-bit range that
    // volumes have.
    return static_cast<Int>(std::clamp<long>(effective, INT16_MIN, INT16_MAX));
}

void movieMediaGSetVolume(REALmovie self, Int track, Int volume) {
    if (qt::Media *m = soundOf(self, track))
        m->volume = Low16(volume);
}

Int movieMediaGetSoundBass(REALmovie self, Int track) {
    qt::Media *m = soundOf(self, track);
    return m ? m->bass : 0;
}

void movieMediaSetSoundBass(REALmovie self, Int track, Int bass) {
    // Bass and treble are separate fields, so each setter can write its own without first reading
    // the other.
    if (qt::Media *m = soundOf(self, track))
        m->bass = Low16(bass); // the treble stays as it was
}

Int movieMediaGetSoundTreble(REALmovie self, Int track) {
    qt::Media *m = soundOf(self, track);
    return m ? m->treble : 0;
}

void movieMediaSetSoundTreble(REALmovie self, Int track, Int treble) {
    if (qt::Media *m = soundOf(self, track))
        m->treble = Low16(treble); // the bass stays as it was
}

Int movieMediaGetSoundBalance(REALmovie self, Int track) {
    qt::Media *m = soundOf(self, track);
    return m ? m->balance : 0;
}

void movieMediaSetSoundBalance(REALmovie self, Int track, Int balance) {
    if (qt::Media *m = soundOf(self, track))
        m->balance = Low16(balance);
}

double moviePositionGetter(REALmovie self, Param) {
    qt::Movie *movie = MovieOf(self);
    return movie ? TimeToSeconds(movie->GetMovieTime(), movie->GetMovieTimeScale()) : 0.0;
}

// Seconds are held between 0 and the duration before conversion: asking for 12 in a 10 second
// movie at scale 600 sends 6000. Not a number sends 0.
void moviePositionSetter(REALmovie self, Param, double seconds) {
    if (qt::Movie *movie = MovieOf(self))
        movie->SetMovieTimeValue(GetTimeValueFromRealTime(*movie, seconds));
}

double movieDurationGetter(REALmovie self, Param) {
    qt::Movie *movie = MovieOf(self);
    // Duration and scale come from the same movie, so 6300 units at scale 600 read as 10.5. A
    // scale of 0 gives 0.0 and not a division by zero.
    return movie ? TimeToSeconds(movie->GetMovieDuration(), movie->GetMovieTimeScale()) : 0.0;
}

bool movieEOFGetter(REALmovie self, Param) {
    qt::Movie *movie = MovieOf(self);
    // Compares raw time units, which share one scale, so no rounding to seconds can hide the end.
    // An empty movie, at time 0 with duration 0, counts as ended, while a missing movie does not.
    return movie && movie->GetMovieTime() >= movie->GetMovieDuration();
}

} // namespace reelkit
