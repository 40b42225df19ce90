// What a track's samples say about their times: where they end as shown, and
// how deep their showing order departs from their decoding order, counted no
// further than the cap however many samples there are.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/quicktime/SampleTimes.h"

namespace {

struct SampleRun {
    std::uint64_t count;
    std::uint32_t duration;
    std::int32_t offset;
};

// The composition offsets of pictures of duration 100 decoded in the given
// order of their showing places.
std::vector<SampleRun> shownAt(const std::vector<int> &places) {
    std::vector<SampleRun> runs;
    for (std::size_t i = 0; i < places.size(); ++i)
        runs.push_back({1, 100, (places[i] - static_cast<int>(i)) * 100});
    return runs;
}

TEST(SampleTimesTest, EndAndReorderOfRunsOfSamples) {
    std::vector<int> pyramid{0, 32};
    const std::function<void(int, int)> halves = [&](int low, int high) {
        if (low > high)
            return;
        pyramid.push_back((low + high) / 2);
        halves(low, (low + high) / 2 - 1);
        halves((low + high) / 2 + 1, high);
    };
    halves(1, 31);
    std::vector<int> backwards;
    for (int i = 99; i >= 0; --i)
        backwards.push_back(i);
    struct Case {
        const char *name;
        std::vector<SampleRun> runs;
        qt::TimeValue end;
        int reorder;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0},
        {"in order", {{10, 100, 0}}, 1000, 0},
        {"shown late by a constant offset", {{10, 100, 200}}, 1200, 0},
        // I P B B, as an encoder with two B-frames writes them, and with the
        // middle one a reference for the other two.
        {"two B-frames", shownAt({0, 3, 1, 2, 6, 4, 5}), 700, 1},
        {"a pyramid of B-frames", shownAt({0, 4, 2, 1, 3}), 500, 2},
        {"a pyramid of 32", shownAt(pyramid), 3300, 5},
        {"a hundred shown backwards", shownAt(backwards), 10000, qt::kMaxPictureReorder},
        {"2^32-1 samples in one run", {{0xFFFFFFFFu, 1000, 0}}, 4294967295000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qt::SampleTimes times;
        for (const SampleRun &r : c.runs)
            times.Add(r.count, r.duration, r.offset);
        EXPECT_EQ(times.End(), c.end);
        EXPECT_EQ(times.Reorder(), c.reorder);
        EXPECT_EQ(times.Empty(), c.runs.empty());
    }

    // A fragment's own decoding time leaves a pause after the samples before.
    qt::SampleTimes paused;
    paused.Add(2, 100, 0);
    paused.DecodeFrom(1000);
    paused.Add(1, 100, 0);
    EXPECT_EQ(paused.End(), 1100);
}

} // namespace
