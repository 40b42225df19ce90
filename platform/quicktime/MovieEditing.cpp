// A movie's editing: segments copied, removed and put in over all tracks
// alike, by changing the tracks' edit lists, and one step of undo.
#include <algorithm>

#include "platform/quicktime/Movie.h"
#include "platform/quicktime/OutputFile.h"

namespace qt {

namespace {

// An edit's length is in movie time but its place in the media is in media time, so the list
// functions need both scales.
EditScales scalesOf(const Movie &movie, const Track &track) {
    return EditScales{movie.GetMovieTimeScale(), track.media.timeScale};
}

// Whether source plays the media of movie's own data source, its file, with
// the same tracks, so its edit lists mean the same samples in movie.
bool sameMedia(const Movie &movie, const Movie &source) {
    // Equal movie time scales matter because the source's edit lengths are put in without
    // conversion.
    if (movie.GetMovieTimeScale() != source.GetMovieTimeScale() ||
        movie.Tracks().size() != source.Tracks().size() || !SameFile(movie.Path(), source.Path()))
        return false;
    // This form of std::equal takes no end for the second range; the track count compared above
    // keeps it from reading past source's tracks.
    return std::equal(movie.Tracks().begin(), movie.Tracks().end(), source.Tracks().begin(),
                      [](const Track &a, const Track &b) {
                          return a.trackID == b.trackID && a.streamIndex == b.streamIndex &&
                                 a.media.type == b.media.type && a.media.timeScale == b.media.timeScale;
                      });
}

OSErr result(OSErr err) {
    SetMoviesError(err);
    return err;
}

} // namespace

// Holds the arguments in place. In a movie 1000 long, 900 for 300 becomes 900 for 100, and -100
// for 300 becomes 0 for 200. A span wholly before 0 returns false with the arguments already
// changed, so callers must not use them after false.
bool Movie::Span(TimeValue &start, TimeValue &duration) const {
    if (duration <= 0 || start >= duration_ || !HasKnownLength())
        return false;
    // For a start inside the movie the length is cut before adding, so a huge duration cannot
    // overflow; a negative start plus a positive duration cannot either.
    const TimeValue end =
        start >= 0 ? start + std::min(duration, duration_ - start) : std::min(start + duration, duration_);
    start = std::max<TimeValue>(start, 0);
    duration = end - start;
    return duration > 0;
}

Movie::EditState Movie::SaveEditState() const {
    EditState state;
    for (const Track &t : tracks_)
        state.edits.push_back(t.edits);
    state.selectionStart = selectionStart_;
    state.selectionDuration = selectionDuration_;
    state.time = time_;
    return state;
}

// Track durations and offsets are not part of the saved state, since ReckonLength derives them
// again from the lists.
void Movie::UseEditState(EditState state) {
    for (std::size_t i = 0; i < tracks_.size() && i < state.edits.size(); ++i)
        tracks_[i].edits = std::move(state.edits[i]);
    ReckonLength();
    selectionStart_ = state.selectionStart;
    selectionDuration_ = state.selectionDuration;
    time_ = state.time;
}

// Needs one list for each track, in track order, which is what EditedTracks returns when it
// succeeds.
void Movie::UseEdits(std::vector<EditList> edits) {
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        tracks_[i].edits = std::move(edits[i]);
    ReckonLength();
}

void Movie::ReckonLength() {
    duration_ = 0;
    for (Track &t : tracks_) {
        t.duration = EditListDuration(t.edits);
        t.offset = LeadingEmptyTime(t.edits);
        duration_ = std::max(duration_, t.duration);
    }
    time_ = std::clamp<TimeValue>(time_, 0, duration_);
}

// Works on copies and changes nothing in the movie, so one track's refusal leaves every track as
// it was. The Can... calls use it as a trial run and drop the lists.
std::optional<std::vector<EditList>> Movie::EditedTracks(TimeValue at, TimeValue removed, const Movie *source,
                                                         OSErr &why) const {
    why = paramErr;
    if (!editable_ || (source && !source->editable_))
        return std::nullopt;
    if (source && !sameMedia(*this, *source)) {
        why = couldNotResolveDataRef;
        return std::nullopt;
    }
    std::vector<EditList> out;
    out.reserve(tracks_.size());
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        const EditScales scales = scalesOf(*this, tracks_[i]);
        // Removing comes first, so what followed the span now starts at at and source goes in
        // right before it. The segment limit is checked only on the final list.
        EditList edits = EditListWithout(tracks_[i].edits, at, removed, scales);
        if (source)
            edits = EditListWith(edits, at, source->tracks_[i].edits, source->duration_, scales);
        if (edits.size() > kMaxTrackEdits)
            return std::nullopt;
        out.push_back(std::move(edits));
    }
    why = noErr;
    return out;
}

std::unique_ptr<Movie> Movie::CopyMovieSegment(TimeValue start, TimeValue duration) const {
    // CanCopyMovieSegment takes its arguments by value, so Span runs again here to hold this
    // method's own start and duration to the movie.
    if (!CanCopyMovieSegment(start, duration) || !Span(start, duration)) {
        SetMoviesError(paramErr);
        return nullptr;
    }
    auto copy = std::make_unique<Movie>(*this);
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        copy->tracks_[i].edits =
            EditListRange(tracks_[i].edits, start, duration, scalesOf(*this, tracks_[i]));
    copy->ReckonLength();
    copy->duration_ = duration; // the span, also where every track ends in empty time
    copy->time_ = 0;
    copy->posterTime_ = 0;
    copy->selectionStart_ = 0;
    copy->selectionDuration_ = 0;
    // The copied undo step holds this movie's older lists; undoing it would turn the segment back
    // into the longer movie.
    copy->undo_.reset();
    SetMoviesError(noErr);
    return copy;
}

bool Movie::CanDeleteMovieSegment(TimeValue start, TimeValue duration) const {
    OSErr why = noErr;
    return Span(start, duration) && EditedTracks(start, duration, nullptr, why);
}

OSErr Movie::DeleteMovieSegment(TimeValue start, TimeValue duration) {
    if (!Span(start, duration))
        return result(paramErr);
    OSErr why = noErr;
    auto edits = EditedTracks(start, duration, nullptr, why);
    if (!edits)
        return result(why);
    // The old state is saved before the lists change but stored in undo_ only at the end, so a
    // refused delete keeps the earlier undo step.
    EditState before = SaveEditState();
    // Worked out before UseEdits, which clamps time_ to the shortened movie. Removing 200 to 500
    // from a movie 1000 long takes time 900 to 600; clamping first would have made it 700. Time
    // 300 goes to 200, and 100 stays.
    TimeValue time = time_;
    if (time >= start + duration)
        time -= duration;
    else if (time > start)
        time = start;
    UseEdits(std::move(*edits));
    time_ = std::clamp<TimeValue>(time, 0, duration_);
    selectionStart_ = start;
    selectionDuration_ = 0;
    undo_ = std::move(before);
    return result(noErr);
}

// Holds at and replaced just as InsertMovieSegment does, so that both give the same answer.
bool Movie::CanInsertMovieSegment(const Movie &source, TimeValue at, TimeValue replaced) const {
    OSErr why = noErr;
    at = std::clamp<TimeValue>(at, 0, duration_);
    if (!Span(at, replaced))
        replaced = 0;
    return source.duration_ > 0 && EditedTracks(at, replaced, &source, why);
}

OSErr Movie::InsertMovieSegment(const Movie &source, TimeValue at, TimeValue replaced) {
    at = std::clamp<TimeValue>(at, 0, duration_);
    // At the movie's end, or with nothing to replace, Span is false and this becomes a plain
    // insertion.
    if (!Span(at, replaced))
        replaced = 0;
    if (source.duration_ <= 0)
        return result(paramErr);
    OSErr why = noErr;
    auto edits = EditedTracks(at, replaced, &source, why);
    if (!edits)
        return result(why);
    EditState before = SaveEditState();
    UseEdits(std::move(*edits));
    selectionStart_ = at;
    selectionDuration_ = source.duration_;
    time_ = std::clamp<TimeValue>(at, 0, duration_);
    undo_ = std::move(before);
    return result(noErr);
}

// Swaps the current state with the saved one, which is why undoing twice redoes the edit.
OSErr Movie::UndoMovieEdit() {
    if (!undo_)
        return result(paramErr);
    EditState now = SaveEditState();
    UseEditState(std::move(*undo_));
    undo_ = std::move(now);
    return result(noErr);
}

bool Movie::IsEdited() const {
    return std::any_of(tracks_.begin(), tracks_.end(), [](const Track &t) { return t.edits != t.fileEdits; });
}

// 0 is a valid media time to play on from, so only negative values mean that a track does not.
bool Movie::HasKnownLength() const {
    return std::none_of(tracks_.begin(), tracks_.end(), [](const Track &t) { return t.openFrom >= 0; });
}

// Replaces the leading empty time, not adds to it: 300 empty before 1000 of media with offset 100
// becomes 100 empty and 1000 of media, so the track's duration goes from 1300 to 1100. An offset
// of 0 or less removes the gap.
void Movie::SetTrackOffset(Track &track, TimeValue offset) {
    EditList edits;
    if (offset > 0)
        edits.push_back(Edit{offset, -1, 0x10000});
    edits.insert(
        edits.end(),
        std::find_if(track.edits.begin(), track.edits.end(), [](const Edit &e) { return !e.IsEmpty(); }),
        track.edits.end());
    // A refused or unchanged offset returns without setting an error.
    if (!editable_ || !HasKnownLength() || edits.size() > kMaxTrackEdits || edits == track.edits)
        return;
    track.edits = std::move(edits);
    ReckonLength();
}

} // namespace qt
