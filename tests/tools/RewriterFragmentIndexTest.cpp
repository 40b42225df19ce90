// The fragment index the atom rewriter appends: mfra, tfra and mfro.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RewriterTestSupport.h"
#include "foundation/OrlanLapperBinary.h"

using namespace rwtest;

namespace {

// Checks the index of movie fragments byte by byte. entry() builds the records that a probe holds
// in Moof, FragmentIndex turns them into one string of nested atoms, and Build_mfra works on a
// stream. What comes out depends on VideoTrkID, the mode argument and how large the numbers in the
// records are.
AC_TMoofPos entry(std::uint32_t duration, std::int64_t pos, std::int32_t traf, std::int32_t trun,
                  std::int32_t sample) {
    AC_TMoofPos e;
    e.Duration = duration;
    e.Pos = pos;
    e.traf_num = traf;
    e.trun_num = trun;
    e.smpl_num = sample;
    return e;
}

TEST(RewriterFragmentIndexTest, Layout) {
    RewriterProbe probe(std::vector<std::string>{"RADEVuzavur"});
    probe.VideoTrkID = 1;
    probe.Moof = {entry(100, 1000, 2, 1, 5), entry(200, 2000, 2, 0, 0), entry(300, 3000, 0, 1, 1)};
    const std::string index = probe.FragmentIndex(1);
    // Each entry takes 4 + 4 + 3 = 11 bytes, so tfra is 24 + 33 = 57 and the whole is 8 + 57 + 16
    // = 81.
    ASSERT_EQ(index.size(), 81u);
    EXPECT_EQ(index.substr(0, 16), U32(81) + "mfra" + U32(57) + "tfra");
    EXPECT_EQ(index.substr(16, 16), U32(0) + U32(1) + U32(0) + U32(3));
    EXPECT_EQ(index.substr(32, 11), U32(100) + U32(1000) + "\x02\x01\x05");
    // A zero among the three numbers replaces all of them by 1: this entry has traf_num 2 and
    // still gives 1, 1, 1.
    EXPECT_EQ(index.substr(43, 11), U32(200) + U32(2000) + "\x01\x01\x01");
    EXPECT_EQ(index.substr(54, 11), U32(300) + U32(3000) + "\x01\x01\x01");
    EXPECT_EQ(index.substr(65), U32(16) + "mfro" + U32(0) + U32(81));

    // Mode 2 numbers every entry 1, 1, 1.
    EXPECT_EQ(probe.FragmentIndex(2).substr(40, 3), "\x01\x01\x01");
}

TEST(RewriterFragmentIndexTest, NumbersAndOffsetsThatNeedMoreRoomWidenTheirFields) {
    RewriterProbe probe(std::vector<std::string>{"RADEVuzavur"});
    probe.VideoTrkID = 1;
    probe.Moof = {entry(7, 1000, 1, 1, 300)};
    std::string index = probe.FragmentIndex(1);
    // Two-byte sample numbers (length code 1), entry of 12 bytes.
    EXPECT_EQ(GetU32(index, 24), 0x01u);
    EXPECT_EQ(index.substr(32, 12), U32(7) + U32(1000) + "\x01\x01" + U16(300));

    // A fragment beyond 4 GiB: version 1 with 64-bit times and offsets.
    probe.Moof = {entry(7, 0x100000010ll, 1, 1, 1)};
    // Time and offset widen together, though only the offset is large, so the entry grows to 8 + 8
    // + 3 = 19 bytes.
    index = probe.FragmentIndex(1);
    EXPECT_EQ(GetU32(index, 16), 0x01000000u);
    EXPECT_EQ(index.substr(32, 19), U64(7) + U64(0x100000010ull) + "\x01\x01\x01");
    EXPECT_EQ(GetU32(index, index.size() - 4), index.size());
}

TEST(RewriterFragmentIndexTest, NothingWithoutFragmentsOrVideo) {
    TempFolder folder;
    writeFile(folder / "out", "");
    RewriterProbe probe(std::vector<std::string>{"RADEVuzavur"});
    auto stream = OrlanLapper::FileOpen(folder / "out", 1);
    probe.VideoTrkID = 1;
    probe.Build_mfra(*stream, 1);
    probe.VideoTrkID = 0;
    probe.Moof = {entry(1, 2, 1, 1, 1)};
    probe.Build_mfra(*stream, 1);
    // One check covers both calls: the first has a video track but no fragments, the second a
    // fragment but no video track.
    EXPECT_EQ(stream->Length(), 0u);
}

} // namespace
