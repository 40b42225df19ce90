#include "platform/quicktime/SampleTimes.h"

#include <algorithm>
#include <cstdint>

#include "platform/quicktime/AtomBytes.h"

namespace qt {

using atoms::be32;
using atoms::findChild;

SampleTimes SampleTimes::OfSampleTable(std::string_view stbl) {
    SampleTimes times;
    const auto stts = findChild(stbl, FourCC("stts"));
    if (!stts || stts->size() < 8)
        return times;
    const std::size_t runs = std::min<std::size_t>(be32(*stts, 4), (stts->size() - 8) / 8);
    const auto ctts = findChild(stbl, FourCC("ctts"));
    const std::size_t offsetRuns =
        ctts && ctts->size() >= 8 ? std::min<std::size_t>(be32(*ctts, 4), (ctts->size() - 8) / 8) : 0;
    std::size_t nextOffsets = 0;
    std::uint64_t offsetsLeft = 0; // samples left in the current run of offsets
    std::int32_t offset = 0;
    // Both tables are walked run by run.
    for (std::size_t i = 0; i < runs; ++i) {
        std::uint64_t count = be32(*stts, 8 + i * 8);
        const std::uint32_t delta = be32(*stts, 12 + i * 8);
        while (count > 0) {
            if (offsetsLeft == 0 && nextOffsets < offsetRuns) {
                offsetsLeft = be32(*ctts, 8 + nextOffsets * 8);
                offset = static_cast<std::int32_t>(be32(*ctts, 12 + nextOffsets * 8));
                ++nextOffsets;
                continue;
            }
            const std::uint64_t n = offsetsLeft > 0 ? std::min(count, offsetsLeft) : count;
            times.Add(n, delta, offsetsLeft > 0 ? offset : 0);
            count -= n;
            offsetsLeft -= offsetsLeft > 0 ? n : 0;
        }
    }
    return times;
}

void SampleTimes::Add(std::uint64_t count, std::uint32_t duration, std::int32_t offset) {
    if (count == 0)
        return;
    // Within the run the showing times rise: only its first sample can come
    // after more samples shown later than it, and only its last ones can be
    // among the latest.
    const Wide first = decode_ + offset;
    take(first);
    const std::uint64_t last = std::min<std::uint64_t>(count - 1, kMaxPictureReorder + 1);
    for (std::uint64_t k = count - last; k < count; ++k)
        take(first + Wide(k) * duration);
    decode_ += Wide(count) * duration;
    end_ = empty_ ? decode_ + offset : std::max(end_, decode_ + offset);
    empty_ = false;
}

void SampleTimes::DecodeFrom(std::uint64_t decodeTime) {
    decode_ = decodeTime;
}

TimeValue SampleTimes::End() const {
    return static_cast<TimeValue>(std::clamp<Wide>(end_, 0, INT64_MAX));
}

void SampleTimes::take(Wide shown) {
    // Shown later than `shown`: the latest kept after it. With more than the
    // cap kept, all of them.
    const auto after = std::upper_bound(latest_.begin(), latest_.end(), shown);
    reorder_ = std::max(
        reorder_, static_cast<int>(std::min<std::ptrdiff_t>(latest_.end() - after, kMaxPictureReorder)));
    if (latest_.size() > kMaxPictureReorder) {
        if (shown <= latest_.front())
            return;
        latest_.erase(latest_.begin());
    }
    latest_.insert(std::upper_bound(latest_.begin(), latest_.end(), shown), shown);
}

} // namespace qt
