#pragma once
// A movie controller's state: the controller that a movie player keeps for
// its movie. Nothing plays here; the controller holds what its actions set
// and reads back, moves its movie's time and, with editing enabled, edits
// its movie over the movie's selection.
#include <cstdint>
#include <memory>

#include "platform/quicktime/Movie.h"

namespace qt {

// Controller actions by number.
enum MCAction : std::int16_t {
    mcActionGoToTime = 12,
    mcActionSetVolume = 14,
    mcActionGetVolume = 15,
    mcActionStep = 18,
    mcActionSetLooping = 21,
    mcActionGetLooping = 22,
    mcActionSetLoopIsPalindrome = 23,
    mcActionGetLoopIsPalindrome = 24,
    mcActionSetGrowBoxBounds = 25,
    mcActionSetSelectionBegin = 29,
    mcActionSetSelectionDuration = 30,
    mcActionSetKeysEnabled = 32,
    mcActionGetKeysEnabled = 33,
    mcActionSetPlaySelection = 34,
    mcActionGetPlaySelection = 35,
};

// A time for a controller action.
struct TimeRecord {
    std::uint64_t value = 0;
    TimeScale scale = 0;
    const Movie *base = nullptr;
};

// Controller info flags.
enum : std::int32_t {
    mcInfoUndoAvailable = 1 << 0,
    mcInfoCutAvailable = 1 << 1,
    mcInfoCopyAvailable = 1 << 2,
    mcInfoPasteAvailable = 1 << 3,
    mcInfoClearAvailable = 1 << 4,
    mcInfoHasSound = 1 << 5,
    mcInfoIsPlaying = 1 << 6,
    mcInfoIsLooping = 1 << 7,
    mcInfoIsInPalindrome = 1 << 8,
    mcInfoEditingEnabled = 1 << 9,
};

class MovieController {
public:
    explicit MovieController(Movie *movie = nullptr) : movie_(movie) {}

    // MCGetIndMovie(controller, 0).
    Movie *GetMovie() const { return movie_; }
    void SetMovie(Movie *movie) { movie_ = movie; }

    // Sends an action; param points at the value the action reads or writes
    // (a 16-bit volume, a Boolean, a TimeRecord, a Rect, or the value itself
    // for the actions that take one by value, passed as its address). Unknown
    // actions do nothing. Returns 0.
    OSErr MCDoAction(std::int16_t action, void *param);
    // The controller's current time and its time scale.
    TimeValue MCGetCurrentTime(TimeScale &scale) const;
    void MCMovieChanged(Movie *movie) { movie_ = movie; }
    void MCEnableEditing(bool enabled) { editing_ = enabled; }
    bool MCIsEditingEnabled() const { return editing_; }
    // The flags of what the controller can do now. Undo, cut, copy, paste
    // and clear are reported exactly when the call would act; paste is
    // judged with scrap, the movie a paste would put in (none: no paste).
    std::int32_t MCGetControllerInfo(const Movie *scrap = nullptr) const;

    // Editing (Movie.h's editing calls over the movie's selection). Each
    // needs editing enabled and a movie, and cut, copy and clear a selection
    // that is not empty; otherwise nothing changes (no movie, or paramErr).
    // Cut and copy give the selection as a new movie of the same media; cut
    // and clear remove it. Paste puts source in at the current time, in place
    // of a non-empty selection: a movie of another file is refused
    // (couldNotResolveDataRef). Undo reverts the last edit, and a second undo
    // the undo.
    std::unique_ptr<Movie> MCCut();
    std::unique_ptr<Movie> MCCopy() const;
    OSErr MCPaste(const Movie *source);
    OSErr MCClear();
    OSErr MCUndo();

    std::int16_t Volume() const { return volume_; }
    bool Looping() const { return looping_; }
    bool Palindrome() const { return palindrome_; }
    bool KeysEnabled() const { return keysEnabled_; }
    bool PlaySelection() const { return playSelection_; }
    Rect GrowBoxBounds() const { return growBox_; }

private:
    // The movie when editing is enabled; null otherwise.
    Movie *EditedMovie() const { return editing_ ? movie_ : nullptr; }
    // Where a paste would go: at the selection's start, replacing it (at the
    // current time when it is empty).
    void PastePlace(TimeValue &at, TimeValue &replaced) const;

    Movie *movie_ = nullptr;
    std::int16_t volume_ = 256;
    bool looping_ = false;
    bool palindrome_ = false;
    bool keysEnabled_ = true;
    bool playSelection_ = false;
    bool editing_ = false;
    Rect growBox_;
};

} // namespace qt
