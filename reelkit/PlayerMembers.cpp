// MoviePlayer members: the movie controller behind a player. Without a
// controller a getter gives its default and every other member does nothing.
// Cut and copy put the selection on the plug-in's scrap as a movie; paste
// puts the scrap's movie in (the controller takes only a movie of the same
// file).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "reelkit/Conversions.h"
#include "reelkit/HostEntries.h"
#include "reelkit/Members.h"
#include "reelkit/Scrap.h"

namespace reelkit {

namespace {

// A time record of seconds for the controller: negative seconds count as 0
// where the caller says so, the value is held to 0 … 4294967295 and
// truncated; not limited to the movie's duration.
qt::TimeRecord timeRecord(const qt::Movie &movie, double seconds, bool raiseToZero) {
    if (raiseToZero && seconds < 0)
        seconds = 0;
    const double ts = movie.GetMovieTimeScale();
    // Seconds become units of the movie's time scale: 2.5 seconds at scale 600 give 1500.
    const double x = seconds * ts;
    qt::TimeRecord record;
    // NaN is taken out before the clamp, because std::clamp hands NaN back and turning NaN into an
    // integer is undefined behaviour. The clamp comes before the cast for the same reason: a
    // double outside the integer's range must not reach it.
    record.value = std::isnan(x) ? 0 : static_cast<std::uint64_t>(std::clamp(x, 0.0, 4294967295.0));
    record.scale = movie.GetMovieTimeScale();
    // The record points at the caller's movie and does not own it, so it may be used only while
    // that movie lives. The callers here hand it straight to the controller.
    record.base = &movie;
    return record;
}

bool getFlag(REALmoviePlayer self, std::int16_t action) {
    // The controller writes its answer through the pointer, so false is what remains when there is
    // no controller to write one.
    bool value = false;
    if (qt::MovieController *c = ControllerOf(self))
        c->MCDoAction(action, &value);
    return value;
}

void setFlag(REALmoviePlayer self, std::int16_t action, bool value) {
    if (qt::MovieController *c = ControllerOf(self))
        c->MCDoAction(action, &value);
}

// The size of the parameter each action reads or writes; 0 for an action
// the controller does not know.
std::size_t parameterSize(std::int16_t action) {
    // playerMcDoAction checks a caller's block against these sizes, so they must agree with what
    // the controller reads or writes through the pointer. An action not listed here is dropped by
    // playerMcDoAction, so a new one needs its case first.
    switch (action) {
    case qt::mcActionGoToTime:
    case qt::mcActionSetSelectionBegin:
    case qt::mcActionSetSelectionDuration:
        return sizeof(qt::TimeRecord);
    case qt::mcActionSetVolume:
    case qt::mcActionGetVolume:
        return sizeof(std::int16_t);
    case qt::mcActionStep:
        return sizeof(std::int32_t);
    case qt::mcActionSetGrowBoxBounds:
        return sizeof(qt::Rect);
    case qt::mcActionSetLooping:
    case qt::mcActionGetLooping:
    case qt::mcActionSetLoopIsPalindrome:
    case qt::mcActionGetLoopIsPalindrome:
    case qt::mcActionSetKeysEnabled:
    case qt::mcActionGetKeysEnabled:
    case qt::mcActionSetPlaySelection:
    case qt::mcActionGetPlaySelection:
        return sizeof(bool);
    default:
        return 0;
    }
}

} // namespace

void playerMovieChenged(REALmoviePlayer self) {
    qt::MovieController *c = ControllerOf(self);
    if (qt::Movie *movie = c ? c->GetMovie() : nullptr)
        c->MCMovieChanged(movie);
}

void playerEnableEditing(REALmoviePlayer self, bool ed) {
    if (qt::MovieController *c = ControllerOf(self))
        c->MCEnableEditing(ed);
}

Int playerGetVolume(REALmoviePlayer self) {
    // -1 lies outside the 0 to 256 that playerSetVolume sends, so a caller can tell a missing
    // controller from silence.
    std::int16_t volume = -1;
    if (qt::MovieController *c = ControllerOf(self))
        c->MCDoAction(qt::mcActionGetVolume, &volume);
    return volume;
}

void playerSetVolume(REALmoviePlayer self, Int vol) {
    // The value is clamped at full width and only then narrowed. 70000 becomes 256; narrowed first
    // it would wrap to 4464.
    std::int16_t volume = static_cast<std::int16_t>(std::clamp<Int>(vol, 0, 256));
    if (qt::MovieController *c = ControllerOf(self))
        c->MCDoAction(qt::mcActionSetVolume, &volume);
}

void playerStep(REALmoviePlayer self, Int s) {
    if (qt::MovieController *c = ControllerOf(self))
        c->MCDoAction(qt::mcActionStep, &s);
}

// The beginning is sent first, then a duration cut so that the selection ends with the movie. In a
// 10 second movie, start 8 and duration 5 select 2 seconds.
void playerSetSelectionRange(REALmoviePlayer self, double start, double duration) {
    qt::MovieController *c = ControllerOf(self);
    qt::Movie *movie = c ? c->GetMovie() : nullptr;
    if (!movie)
        return;
    // The start is raised here too, because the cut below must reckon with the start really sent:
    // -3 with duration 5 selects from 0 to 5.
    if (start < 0)
        start = 0;
    qt::TimeRecord begin = timeRecord(*movie, start, true);
    c->MCDoAction(qt::mcActionSetSelectionBegin, &begin);
    const double length = TimeToSeconds(movie->GetMovieDuration(), movie->GetMovieTimeScale());
    // A start past the end makes this negative: start 12 in a 10 second movie gives -2, which
    // timeRecord turns into an empty selection.
    if (start + duration > length)
        duration = length - start;
    qt::TimeRecord span = timeRecord(*movie, duration, false);
    c->MCDoAction(qt::mcActionSetSelectionDuration, &span);
}

void playerSetGrowBoxBounds(REALmoviePlayer self) {
    qt::Rect bounds;
    bounds.top = 0;
    bounds.left = 0;
    bounds.bottom = 16;
    bounds.right = 16;
    if (qt::MovieController *c = ControllerOf(self))
        c->MCDoAction(qt::mcActionSetGrowBoxBounds, &bounds);
}

bool playerGetKeysEnabled(REALmoviePlayer self) {
    return getFlag(self, qt::mcActionGetKeysEnabled);
}
void playerSetKeysEnabled(REALmoviePlayer self, bool keys) {
    setFlag(self, qt::mcActionSetKeysEnabled, keys);
}
bool playerGetPlaySelection(REALmoviePlayer self) {
    return getFlag(self, qt::mcActionGetPlaySelection);
}
void playerSetPlaySelection(REALmoviePlayer self, bool play) {
    setFlag(self, qt::mcActionSetPlaySelection, play);
}

void playerMCUndo(REALmoviePlayer self) {
    if (qt::MovieController *c = ControllerOf(self))
        c->MCUndo();
}

// The Int is ignored; it is there because the registered declaration has a flag parameter. When
// the controller returns no movie, the scrap and the movie's selection stay as they were.
void playerMCCut(REALmoviePlayer self, Int) {
    qt::MovieController *c = ControllerOf(self);
    if (!c)
        return;
    std::unique_ptr<qt::Movie> cut = c->MCCut();
    if (!cut)
        return;
    // The scrap makes its own copy, so the cut movie can be freed right after.
    PutMovieOnScrap(*cut);
    cut.reset();
    qt::Movie *movie = c->GetMovie();
    if (!movie)
        return;
    // The selection shrinks to an empty one at the current time.
    movie->SetMovieSelection(movie->GetMovieTime(), 0);
    // The selection was set on the movie directly, not through the controller, so the controller
    // is told afterwards.
    c->MCMovieChanged(movie);
}

void playerMCCopy(REALmoviePlayer self, Int) {
    qt::MovieController *c = ControllerOf(self);
    if (!c)
        return;
    if (std::unique_ptr<qt::Movie> copy = c->MCCopy())
        PutMovieOnScrap(*copy);
}

void playerMCPaste(REALmoviePlayer self, Int) {
    qt::MovieController *c = ControllerOf(self);
    if (!c || !c->GetMovie())
        return;
    // NewMovieFromScrap sets the movie error on success as well as on an empty scrap, so the check
    // below sees this call's outcome and not an older error.
    std::unique_ptr<qt::Movie> pasted = NewMovieFromScrap();
    if (qt::GetMoviesError() != qt::noErr)
        return;
    if (pasted) {
        qt::Rect box = pasted->GetMovieBox();
        // The box moves to the origin and keeps its size: top 20, left 10, bottom 260, right 330
        // become 0, 0, 240, 320. Bottom and right must be worked out before top and left are
        // zeroed.
        box.bottom = static_cast<std::int16_t>(box.bottom - box.top);
        box.right = static_cast<std::int16_t>(box.right - box.left);
        box.top = 0;
        box.left = 0;
        pasted->SetMovieBox(box);
    }
    // The controller gets a plain pointer; the pasted movie still belongs to this function and is
    // freed on return.
    c->MCPaste(pasted.get());
}

void playerMCClear(REALmoviePlayer self) {
    if (qt::MovieController *c = ControllerOf(self))
        c->MCClear();
}

Int playerMCGetControllerInfo(REALmoviePlayer self) {
    qt::MovieController *c = ControllerOf(self);
    // The temporary shared pointer lives until the call is over, so the movie stays valid even if
    // another thread replaces the scrap meanwhile. An empty scrap passes null.
    return c ? c->MCGetControllerInfo(ScrapMovie().get()) : 0;
}

REALpicture playerGetMovieCurrentPicture(REALmoviePlayer self) {
    qt::MovieController *c = ControllerOf(self);
    qt::Movie *movie = c ? c->GetMovie() : nullptr;
    return movie ? PictureOf(movie->GetMoviePict(movie->GetMovieTime())) : nullptr;
}

void playerMcDoAction(REALmoviePlayer self, Int action, REALmemoryBlock param) {
    qt::MovieController *c = ControllerOf(self);
    if (!c)
        return;
    const std::int16_t code = Low16(action);
    const std::size_t size = parameterSize(code);
    if (size == 0)
        return; // an action the controller does not know
    // Without a block the address is null and the action is still sent; the size check applies
    // only where there is memory to measure.
    void *address = param ? REALMemoryBlockGetPtr(param) : nullptr;
    // The block must hold the whole parameter the action reads or writes.
    if (address && REALMemoryBlockGetSize(param) < std::intptr_t(size))
        return;
    c->MCDoAction(code, address);
}

double playerGetPosition(REALmoviePlayer self, Param) {
    qt::MovieController *c = ControllerOf(self);
    if (!c)
        return 0.0;
    qt::TimeScale scale = 1000;
    const qt::TimeValue time = c->MCGetCurrentTime(scale);
    // A zero scale would make the division below meaningless, so it counts as position 0.
    if (scale == 0)
        return 0.0;
    // The division is done in single precision and only then widened, so large times lose their
    // last units: 16777217 counts as 16777216.
    return static_cast<double>(static_cast<float>(time) / static_cast<float>(scale));
}

void playerSetPosition(REALmoviePlayer self, Param, double seconds) {
    qt::MovieController *c = ControllerOf(self);
    qt::Movie *movie = c ? c->GetMovie() : nullptr;
    if (!movie)
        return;
    // A position before the start becomes 0; one past the end is sent on as it is.
    qt::TimeRecord record = timeRecord(*movie, seconds, true);
    c->MCDoAction(qt::mcActionGoToTime, &record);
}

bool playerGetLooping(REALmoviePlayer self, Param) {
    return getFlag(self, qt::mcActionGetLooping);
}
void playerSetLooping(REALmoviePlayer self, Param, bool looping) {
    setFlag(self, qt::mcActionSetLooping, looping);
}
bool playerGetPalindrome(REALmoviePlayer self, Param) {
    return getFlag(self, qt::mcActionGetLoopIsPalindrome);
}
void playerSetPalindrome(REALmoviePlayer self, Param, bool palindrome) {
    setFlag(self, qt::mcActionSetLoopIsPalindrome, palindrome);
}

} // namespace reelkit
