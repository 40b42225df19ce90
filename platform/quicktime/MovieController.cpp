/*
 * Carries out numbered actions on a movie controller's state and edits the controller's movie over
 * its selection. MCDoAction reads or writes a typed value through an untyped pointer; some actions
 * touch the controller's own fields, others move the movie's time or selection. The editing calls
 * go through EditedMovie, which gives null while editing is off, and then leave the work to the
 * movie's segment calls, so edit lists and undo state live in the movie. The controller holds a
 * plain pointer it does not own, so the movie must outlive its use here.
 */
#include "platform/quicktime/MovieController.h"

#include <algorithm>
#include <optional>

namespace qt {

namespace {

// A null param reads as false, so a setter sent without a value turns its flag off, while the
// volume and grow box setters leave their field as it was.
bool flag(void *param) {
    // Boolean actions take their value by value, passed here as the address
    // of a Boolean.
    return param && *static_cast<const bool *>(param);
}

// A null record counts as time 0. A scale of 0 or less means the value is taken as movie time
// already.
TimeValue timeOf(const void *param, const Movie &movie) {
    const auto *record = static_cast<const TimeRecord *>(param);
    if (!record)
        return 0;
    // The record's value is unsigned; capping it before the cast keeps a huge one from turning
    // negative.
    const TimeValue value = static_cast<TimeValue>(std::min<std::uint64_t>(record->value, INT64_MAX));
    // A time in another scale is brought into the movie's (truncated, held to
    // what a time value holds).
    if (record->scale > 0 && record->scale != movie.GetMovieTimeScale()) {
        // The product can pass 64 bits, and multiplying first keeps the fraction: 150 at scale 100
        // in a movie of scale 600 gives 150 * 600 / 100 = 900, where dividing first would give
        // 600.
        __extension__ typedef __int128 Wide;
        const Wide scaled = Wide(value) * movie.GetMovieTimeScale() / record->scale;
        return static_cast<TimeValue>(std::clamp<Wide>(scaled, 0, INT64_MAX));
    }
    return value;
}

// The movie being edited and its selection; none without such a movie (the
// movies' error then says so).
struct Selection {
    Movie *movie = nullptr;
    TimeValue start = 0, duration = 0;
};

std::optional<Selection> selectionOf(Movie *movie) {
    if (!movie) {
        SetMoviesError(paramErr);
        return std::nullopt;
    }
    Selection s{movie};
    movie->GetMovieSelection(s.start, s.duration);
    return s;
}

} // namespace

// The caller must pass a pointer to the very type the action expects, since nothing here can check
// it. A missing movie or value still returns noErr.
OSErr MovieController::MCDoAction(std::int16_t action, void *param) {
    switch (action) {
    case mcActionGoToTime:
        if (movie_)
            movie_->SetMovieTimeValue(timeOf(param, *movie_));
        break;
    case mcActionSetVolume:
        if (param)
            volume_ = *static_cast<const std::int16_t *>(param);
        break;
    case mcActionGetVolume:
        if (param)
            *static_cast<std::int16_t *>(param) = volume_;
        break;
    case mcActionStep:
        if (movie_ && param) {
            // One step is a tenth of a second of movie time per unit.
            const std::int32_t steps = *static_cast<const std::int32_t *>(param);
            // With a time scale of 600, 3 steps move 180 units and -1 moves back 60; with 25, one
            // step is 2, as the division truncates.
            movie_->SetMovieTimeValue(TimeSum(movie_->GetMovieTime(), static_cast<TimeValue>(steps) *
                                                                          movie_->GetMovieTimeScale() / 10));
        }
        break;
    case mcActionSetLooping:
        looping_ = flag(param);
        break;
    case mcActionGetLooping:
        if (param)
            *static_cast<bool *>(param) = looping_;
        break;
    case mcActionSetLoopIsPalindrome:
        palindrome_ = flag(param);
        break;
    case mcActionGetLoopIsPalindrome:
        if (param)
            *static_cast<bool *>(param) = palindrome_;
        break;
    case mcActionSetGrowBoxBounds:
        if (param)
            growBox_ = *static_cast<const Rect *>(param);
        break;
    case mcActionSetSelectionBegin:
    case mcActionSetSelectionDuration:
        // The movie takes both halves of the selection in one call, so the half this action leaves
        // alone is read first and passed back.
        if (movie_) {
            TimeValue start = 0, duration = 0;
            movie_->GetMovieSelection(start, duration);
            const TimeValue t = timeOf(param, *movie_);
            if (action == mcActionSetSelectionBegin)
                movie_->SetMovieSelection(t, duration);
            else
                movie_->SetMovieSelection(start, t);
        }
        break;
    case mcActionSetKeysEnabled:
        keysEnabled_ = flag(param);
        break;
    case mcActionGetKeysEnabled:
        if (param)
            *static_cast<bool *>(param) = keysEnabled_;
        break;
    case mcActionSetPlaySelection:
        playSelection_ = flag(param);
        break;
    case mcActionGetPlaySelection:
        if (param)
            *static_cast<bool *>(param) = playSelection_;
        break;
    default:
        break;
    }
    return noErr;
}

TimeValue MovieController::MCGetCurrentTime(TimeScale &scale) const {
    if (!movie_) {
        scale = 0;
        return 0;
    }
    scale = movie_->GetMovieTimeScale();
    return movie_->GetMovieTime();
}

std::int32_t MovieController::MCGetControllerInfo(const Movie *scrap) const {
    std::int32_t info = 0;
    if (looping_)
        info |= mcInfoIsLooping;
    // Palindrome is reported only while looping is on, though the flag itself is kept when looping
    // is off.
    if (looping_ && palindrome_)
        info |= mcInfoIsInPalindrome;
    if (editing_)
        info |= mcInfoEditingEnabled;
    if (const Movie *movie = EditedMovie()) {
        TimeValue start = 0, duration = 0;
        movie->GetMovieSelection(start, duration);
        if (movie->HasMovieEditUndo())
            info |= mcInfoUndoAvailable;
        if (movie->CanDeleteMovieSegment(start, duration))
            info |= mcInfoCutAvailable | mcInfoClearAvailable;
        if (movie->CanCopyMovieSegment(start, duration))
            info |= mcInfoCopyAvailable;
        // PastePlace uses movie_ without a check; it is reached only where EditedMovie has given a
        // movie.
        TimeValue at = 0, replaced = 0;
        PastePlace(at, replaced);
        if (scrap && movie->CanInsertMovieSegment(*scrap, at, replaced))
            info |= mcInfoPasteAvailable;
    }
    // Playing and sound are reported with editing off too, hence movie_ and not EditedMovie. A
    // negative rate also counts as playing.
    if (movie_) {
        if (movie_->GetMovieRate() != 0)
            info |= mcInfoIsPlaying;
        for (const Track &t : movie_->Tracks())
            if (t.media.type == SoundMediaType)
                info |= mcInfoHasSound;
    }
    return info;
}

void MovieController::PastePlace(TimeValue &at, TimeValue &replaced) const {
    TimeValue start = 0, duration = 0;
    movie_->GetMovieSelection(start, duration);
    if (duration > 0) {
        at = start;
        replaced = duration;
    } else {
        at = movie_->GetMovieTime();
        replaced = 0;
    }
}

std::unique_ptr<Movie> MovieController::MCCopy() const {
    const auto s = selectionOf(EditedMovie());
    return s ? s->movie->CopyMovieSegment(s->start, s->duration) : nullptr;
}

std::unique_ptr<Movie> MovieController::MCCut() {
    const auto s = selectionOf(EditedMovie());
    if (!s)
        return nullptr;
    // Copying can succeed where deleting is refused, because a removal may leave a track with too
    // many segments; asking first avoids building a copy for nothing.
    if (!s->movie->CanDeleteMovieSegment(s->start, s->duration)) {
        SetMoviesError(paramErr);
        return nullptr;
    }
    // The copy has to come first, while the span is still in the movie. If the removal then fails
    // the copy is dropped, so a returned movie means the span was really cut.
    std::unique_ptr<Movie> cut = s->movie->CopyMovieSegment(s->start, s->duration);
    if (cut && s->movie->DeleteMovieSegment(s->start, s->duration) != noErr)
        cut.reset();
    return cut;
}

OSErr MovieController::MCClear() {
    const auto s = selectionOf(EditedMovie());
    return s ? s->movie->DeleteMovieSegment(s->start, s->duration) : paramErr;
}

// A paste leaves the inserted span selected, so pasting again straight away replaces it instead of
// adding a second one after it.
OSErr MovieController::MCPaste(const Movie *source) {
    Movie *movie = EditedMovie();
    if (!movie || !source) {
        SetMoviesError(paramErr);
        return paramErr;
    }
    TimeValue at = 0, replaced = 0;
    PastePlace(at, replaced);
    return movie->InsertMovieSegment(*source, at, replaced);
}

OSErr MovieController::MCUndo() {
    Movie *movie = EditedMovie();
    if (!movie) {
        SetMoviesError(paramErr);
        return paramErr;
    }
    return movie->UndoMovieEdit();
}

} // namespace qt
