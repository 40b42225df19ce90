/*
 * Slices, joins and measures edit lists without keeping any state: results go back to the caller
 * as new values. Cutting and inserting rest on partOf, which clips one segment to a window of
 * movie time and moves its media start along; partsOutside applies it to both sides of a cut.
 * EditListRange, EditListWithout and EditListWith then put the parts together and pass them
 * through simplified. Arithmetic that could overflow runs in 128 bits and is clamped when it
 * returns to a TimeValue, so extreme times saturate instead of wrapping.
 */
#include "platform/quicktime/MovieEdits.h"

#include <algorithm>
#include <limits>

namespace qt {

namespace {

// Wide enough for a 64-bit time multiplied by a 32-bit scale and a 32-bit rate, the largest
// product formed here.
__extension__ typedef __int128 Wide;

constexpr TimeValue kTimeMax = std::numeric_limits<TimeValue>::max();

// The lower bound is -kTimeMax and not the type's minimum, so a held value can be negated without
// overflow.
TimeValue held(Wide v) {
    return static_cast<TimeValue>(std::clamp<Wide>(v, -kTimeMax, kTimeMax));
}

// v × num ÷ den, rounded to the nearest (halves away from zero); den > 0.
TimeValue rescaled(TimeValue v, Wide num, Wide den) {
    const Wide p = Wide(v) * num;
    // A negative product is negated before the division, which keeps rounding symmetric: 3 ÷ 2
    // gives 2 and -3 ÷ 2 gives -2.
    return held(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// The divisor that turns movie time × media scale × rate into media time; 0x10000 cancels the
// 16.16 rate, and a scale below 1 counts as 1 so the division has no zero divisor.
Wide movieUnits(EditScales s) {
    return Wide(std::max<TimeScale>(s.movie, 1)) * 0x10000;
}

// b plays on where a stops, so one segment can stand for both: only when a's
// length in media time is a whole number, or the merged segment would round
// differently.
bool continues(const Edit &a, const Edit &b, EditScales s) {
    if (a.IsEmpty() || b.IsEmpty() || a.rate != b.rate)
        return false;
    const Wide media = Wide(a.duration) * std::max<TimeScale>(s.media, 1) * a.rate;
    // With 600 movie and 1000 media units a second at normal rate, 3 movie units are exactly 5
    // media units and can merge; 1 unit is 1.67 and cannot.
    return media % movieUnits(s) == 0 && b.mediaTime == MediaTimeInto(a, a.duration, s);
}

EditList simplified(const EditList &in, EditScales s) {
    EditList out;
    for (const Edit &e : in) {
        if (e.duration <= 0)
            continue;
        // Compares with the last segment kept, already merged, so neighbours of a dropped
        // zero-length segment can still join.
        if (!out.empty() && ((out.back().IsEmpty() && e.IsEmpty()) || continues(out.back(), e, s))) {
            out.back().duration = held(Wide(out.back().duration) + e.duration);
            continue;
        }
        out.push_back(e);
    }
    while (!out.empty() && out.back().IsEmpty())
        out.pop_back();
    return out;
}

// The part of e (which starts at movie time pos) inside [from, to); false
// when there is none.
bool partOf(const Edit &e, TimeValue pos, TimeValue from, TimeValue to, EditScales s, Edit &part) {
    const TimeValue end = held(Wide(pos) + e.duration);
    const TimeValue a = std::max(pos, from), b = std::min(end, to);
    if (a >= b)
        return false;
    part = e;
    part.duration = b - a;
    // For a 100-unit segment at movie time 50 and media time 1000, the window [80, 120) gives a
    // part 40 long from media time 1030 at equal scales and normal rate.
    part.mediaTime = MediaTimeInto(e, a - pos, s);
    return true;
}

// The parts of the edits that play before `from` and those that play from
// `to` on, and the length of all the edits.
struct Outside {
    EditList before, after;
    TimeValue length = 0;
};

// out.length is the running movie position during the loop and the total after it. A segment that
// spans the cut leaves a part on both sides; with from equal to to it is simply split there.
Outside partsOutside(const EditList &edits, TimeValue from, TimeValue to, EditScales scales) {
    Outside out;
    for (const Edit &e : edits) {
        Edit part;
        if (partOf(e, out.length, std::numeric_limits<TimeValue>::min(), from, scales, part))
            out.before.push_back(part);
        if (partOf(e, out.length, to, kTimeMax, scales, part))
            out.after.push_back(part);
        out.length = held(Wide(out.length) + std::max<TimeValue>(e.duration, 0));
    }
    return out;
}

} // namespace

TimeValue TimeSum(TimeValue a, TimeValue b) {
    return held(Wide(a) + b);
}

TimeValue TimeScaled(TimeValue v, std::int64_t num, std::int64_t den) {
    return rescaled(v, num, std::max<std::int64_t>(den, 1));
}

TimeValue EditListDuration(const EditList &edits) {
    Wide total = 0;
    for (const Edit &e : edits)
        total += std::max<TimeValue>(e.duration, 0);
    return held(total);
}

TimeValue LeadingEmptyTime(const EditList &edits) {
    Wide total = 0;
    for (const Edit &e : edits) {
        if (!e.IsEmpty())
            break;
        total += std::max<TimeValue>(e.duration, 0);
    }
    return held(total);
}

TimeValue MediaTimeInto(const Edit &edit, TimeValue into, EditScales scales) {
    // Keeps a part cut from an empty segment empty.
    if (edit.IsEmpty())
        return -1;
    return held(Wide(edit.mediaTime) +
                rescaled(into, Wide(std::max<TimeScale>(scales.media, 1)) * edit.rate, movieUnits(scales)));
}

EditList EditListHeldToMedia(const EditList &edits, TimeValue mediaEnd, TimeValue longest,
                             EditScales scales) {
    EditList out;
    out.reserve(edits.size());
    const Wide mediaUnits = std::max<TimeScale>(scales.media, 1),
               movieScale = std::max<TimeScale>(scales.movie, 1);
    for (Edit e : edits) {
        e.rate = 0x10000;
        if (!e.IsEmpty() && mediaEnd > 0) {
            if (e.mediaTime >= mediaEnd)
                continue;
            const Wide left = Wide(mediaEnd - e.mediaTime) * movieScale;
            // At 1000 media and 600 movie units a second, one remaining media unit is 0.6 of a
            // movie unit and rounds up to 1, so the last sample keeps some time.
            e.duration = std::min(e.duration, held((left + mediaUnits - 1) / mediaUnits));
        }
        if (e.IsEmpty() && longest > 0)
            e.duration = std::min(e.duration, longest);
        if (e.duration > 0)
            out.push_back(e);
    }
    return out;
}

EditList EditListRange(const EditList &edits, TimeValue start, TimeValue duration, EditScales scales) {
    EditList out;
    if (duration <= 0)
        return out;
    const TimeValue end = held(Wide(start) + duration);
    TimeValue pos = 0;
    for (const Edit &e : edits) {
        // Segments are in movie order, so nothing from here on can reach into the range.
        if (pos >= end)
            break;
        Edit part;
        if (partOf(e, pos, start, end, scales, part))
            out.push_back(part);
        pos = held(Wide(pos) + std::max<TimeValue>(e.duration, 0));
    }
    return simplified(out, scales);
}

EditList EditListWithout(const EditList &edits, TimeValue start, TimeValue duration, EditScales scales) {
    if (duration <= 0)
        return edits;
    Outside parts = partsOutside(edits, start, held(Wide(start) + duration), scales);
    EditList out = std::move(parts.before);
    out.insert(out.end(), parts.after.begin(), parts.after.end());
    return simplified(out, scales);
}

EditList EditListWith(const EditList &edits, TimeValue at, const EditList &piece, TimeValue pieceDuration,
                      EditScales scales) {
    Outside parts = partsOutside(edits, at, at, scales);
    EditList out = std::move(parts.before);
    // Inserting 20 units as a piece of 50 at time 130 into a list 100 long adds an empty 30, the
    // piece and another empty 30; simplified then drops that last one, as nothing follows it.
    if (at > parts.length)
        out.push_back(Edit{at - parts.length, -1, 0x10000});
    out.insert(out.end(), piece.begin(), piece.end());
    const TimeValue pieceLength = EditListDuration(piece);
    if (pieceDuration > pieceLength)
        out.push_back(Edit{pieceDuration - pieceLength, -1, 0x10000});
    out.insert(out.end(), parts.after.begin(), parts.after.end());
    return simplified(out, scales);
}

} // namespace qt
