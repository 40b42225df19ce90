#pragma once
// What a track's samples say about their times, read from its sample table
// (stts, ctts) and from the runs of its movie fragments, in decoding order:
// where the samples end as they are shown (the latest decoding time +
// composition offset + duration among them) and how far their showing
// order departs from their decoding order (the most samples decoded before
// one and shown after it: the pictures a reader keeps back to show them in
// order). The work is bounded: runs of samples that keep their offset are
// taken whole, and the reorder is counted no further than kMaxPictureReorder.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/quicktime/MovieEdits.h"

namespace qt {

// The most pictures a reader keeps back to put them in showing order.
inline constexpr int kMaxPictureReorder = 64;

class SampleTimes {
public:
    // The times of the samples a sample table (stbl) lists. Offsets are read
    // signed in either version of their table, as writers use them.
    static SampleTimes OfSampleTable(std::string_view stbl);

    // count samples of duration each, each shown offset after its decoding
    // time, follow those taken so far.
    void Add(std::uint64_t count, std::uint32_t duration, std::int32_t offset);
    // The next sample is decoded at decodeTime (a fragment's own decoding
    // time, which may leave a gap after the samples before).
    void DecodeFrom(std::uint64_t decodeTime);

    bool Empty() const { return empty_; }
    // Where the samples end as they are shown, media units; 0 for none.
    TimeValue End() const;
    // The reorder of the samples, at most kMaxPictureReorder.
    int Reorder() const { return reorder_; }

private:
    __extension__ typedef __int128 Wide;
    // The sample shown at `shown` comes next: the reorder is the count of the
    // samples before it shown later.
    void take(Wide shown);

    bool empty_ = true;
    Wide decode_ = 0;
    Wide end_ = 0;
    int reorder_ = 0;
    // The latest showing times so far, ascending: no more than the reorder
    // counted needs.
    std::vector<Wide> latest_;
};

} // namespace qt
