#pragma once
// A movie controller's state: the controller that a movie player keeps for
// its movie. Nothing plays here; the controller holds what its actions set
// and reads back, and moves its movie's time.
#include <cstdint>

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
    std::int32_t MCGetControllerInfo() const;

    std::int16_t Volume() const { return volume_; }
    bool Looping() const { return looping_; }
    bool Palindrome() const { return palindrome_; }
    bool KeysEnabled() const { return keysEnabled_; }
    bool PlaySelection() const { return playSelection_; }
    Rect GrowBoxBounds() const { return growBox_; }

private:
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
