#pragma once
// A track's edit list: the segments that make up the track as the movie plays
// it, in movie time order from time 0. A segment maps a stretch of movie time
// onto the media from a media time on, at a rate, or onto nothing (an empty
// segment: the track shows nothing there). The operations below work on one
// list at movie times and never look at the media; their results are kept
// simple: no segment of zero length, neighbours that continue each other
// merged, no empty segment at the end.
#include <cstdint>
#include <vector>

namespace qt {

using TimeValue = std::int64_t;
using TimeScale = std::int32_t;
using Fixed = std::int32_t; // 16.16

struct Edit {
    TimeValue duration = 0;   // movie time
    TimeValue mediaTime = -1; // where the segment starts in the media; -1: an empty segment
    Fixed rate = 0x10000;
    bool IsEmpty() const { return mediaTime < 0; }
    friend bool operator==(const Edit &, const Edit &) = default;
};
using EditList = std::vector<Edit>;

// The most segments a track holds: an edit whose result would hold more in
// some track is refused, so repeated pasting cannot grow a movie without end.
inline constexpr std::size_t kMaxTrackEdits = 1024;

// The two time scales a list maps between.
struct EditScales {
    TimeScale movie = 600;
    TimeScale media = 600;
};

// a + b, held to what a TimeValue holds.
TimeValue TimeSum(TimeValue a, TimeValue b);
// v × num ÷ den, rounded to the nearest (halves away from zero), held to
// what a TimeValue holds; den > 0.
TimeValue TimeScaled(TimeValue v, std::int64_t num, std::int64_t den);
// The movie time a list lasts.
TimeValue EditListDuration(const EditList &edits);
// The movie time before the first segment that shows media (the track's offset).
TimeValue LeadingEmptyTime(const EditList &edits);
// The media time that plays `into` movie time units after the segment starts.
TimeValue MediaTimeInto(const Edit &edit, TimeValue into, EditScales scales);
// A list from outside as the toolbox plays it: every segment at normal
// speed; one that shows media held to the media it has, mediaEnd units of
// media time long (0: unknown, not held), so that none starts at or past
// their end and none plays past it (its length rounded up, so a list that
// fits is kept as it is); an empty one no longer than longest, the longest
// media of the movie in movie time (0: unknown, not held).
EditList EditListHeldToMedia(const EditList &edits, TimeValue mediaEnd, TimeValue longest, EditScales scales);

// The part of edits inside [start, start + duration) of movie time, as a list
// of its own from time 0.
EditList EditListRange(const EditList &edits, TimeValue start, TimeValue duration, EditScales scales);
// edits without [start, start + duration): what follows moves earlier.
EditList EditListWithout(const EditList &edits, TimeValue start, TimeValue duration, EditScales scales);
// edits with piece put in at movie time at, everything from there on moving
// later by pieceDuration: a piece shorter than that is followed by an empty
// segment, and a track that ends before at is first lengthened with one.
EditList EditListWith(const EditList &edits, TimeValue at, const EditList &piece, TimeValue pieceDuration,
                      EditScales scales);

} // namespace qt
