// The atom rewriter's input scan: track facts, creation time and the offsets
// it records for the fix-up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "RewriterTestSupport.h"
#include "foundation/OrlanLapperLog.h"

using namespace rwtest;

namespace {

std::string mdhd(std::uint32_t scale) {
    return Atom("mdhd", U32(0) + U32(0) + U32(0) + U32(scale) + U32(0) + U32(0));
}

std::string stts(const std::vector<std::pair<std::uint32_t, std::uint32_t>> &entries) {
    std::string payload = U32(0) + U32(static_cast<std::uint32_t>(entries.size()));
    for (const auto &[count, delta] : entries)
        payload += U32(count) + U32(delta);
    return Atom("stts", payload);
}

// An esds whose decoder configuration holds the bit rates; longLengths writes
// the descriptor lengths in the four-byte form.
std::string esds(std::uint32_t maximum, std::uint32_t average, bool longLengths) {
    const auto length = [&](std::uint8_t n) {
        return longLengths ? std::string("\x80\x80\x80", 3) + static_cast<char>(n)
                           : std::string(1, static_cast<char>(n));
    };
    const std::string config = std::string("\x20\x11\x00\x10\x00", 5) + U32(maximum) + U32(average);
    return Atom("esds",
                U32(0) + "\x03" + length(20) + U16(1) + std::string(1, '\0') + "\x04" + length(13) + config);
}

// A video sample description: one mp4v entry of 86 bytes, then the esds.
std::string videoStsd(const std::string &esdsAtom) {
    const std::string entry = Atom("mp4v", std::string(78, '\0') + esdsAtom);
    return Atom("stsd", U32(0) + U32(1) + entry);
}

std::string audioStsd(std::uint16_t channels, std::uint16_t rate, const std::string &esdsAtom) {
    std::string entry = std::string(6, '\0') + U16(1) + U32(0) + U32(0) + U16(channels) + U16(16) + U32(0) +
                        U16(rate) + U16(0) + esdsAtom;
    return Atom("stsd", U32(0) + U32(1) + Atom("mp4a", entry));
}

std::string trak(const std::string &content) {
    return Atom("trak", content);
}

std::string stbl(const std::string &content) {
    return Atom("mdia", Atom("minf", Atom("stbl", content)));
}

class RewriterScanTest : public ::testing::Test {
protected:
    // Scans the bytes with a fresh rewriter (the track facts outlive a scan).
    void scan(const std::string &bytes, bool a5504t = false) {
        writeFile(folder / "in.mp4", bytes);
        fresh = std::make_unique<RewriterProbe>(std::vector<std::string>{"RADEVuzavur"});
        fresh->Prepare();
        fresh->A5504T = a5504t;
        fresh->Scan(folder / "in.mp4");
    }
    std::string log() { return sink->Text(); }

    TempFolder folder;
    std::shared_ptr<OrlanLapper::StringLogSink> sink = std::make_shared<OrlanLapper::StringLogSink>();
    OrlanLapper::TargetCWinGuard target{sink};
    std::unique_ptr<RewriterProbe> fresh;
    RewriterProbe &probe() { return *fresh; }
};

TEST_F(RewriterScanTest, FactsOfMoviesMadeByFfmpeg) {
    struct Case {
        Movie movie;
        int video, audio, width, height;
        double rate;
        int sampleRate;
        std::uint32_t creation;
        bool videoBitRates, audioBitRates;
    };
    const std::vector<Case> cases = {
        {Movie::ThreeGpp, 1, 2, 176, 144, 15.0, 16000, 0, true, true},
        {Movie::Psp, 1, 2, 320, 240, 30000.0 / 1001, 24000, 3313000000u, true, true},
        {Movie::AudioOnly, 0, 1, 160, 120, 1.0, 24000, 0, false, true},
        // Version-1 track and media headers.
        {Movie::Ismv, 1, 0, 160, 120, 1.0, 16000, 0, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(MovieFile(c.movie));
        RewriterProbe movie(std::vector<std::string>{"RADEVuzavur"});
        movie.Prepare();
        movie.Scan(MovieFile(c.movie));
        EXPECT_EQ(movie.VideoTrkID, c.video);
        EXPECT_EQ(movie.AudioTrkID, c.audio);
        EXPECT_EQ(movie.vidw, c.width);
        EXPECT_EQ(movie.vidh, c.height);
        EXPECT_NEAR(movie.vidr, c.rate, 1e-9);
        EXPECT_EQ(movie.audr, c.sampleRate);
        EXPECT_EQ(movie.creationTime, c.creation);
        EXPECT_EQ(movie.muxvb1 > 1000, c.videoBitRates);
        EXPECT_EQ(movie.muxab2 > 1000, c.audioBitRates);
    }
}

TEST_F(RewriterScanTest, TrackRules) {
    // Two video tracks: one warning, the second's facts; an mdhd before any
    // tkhd warns and leaves the scale; capitals in "MOOV" still match.
    scan(Atom("MOOV",
              Atom("trak", mdhd(600)) + trak(Tkhd(1, 0, 0, 320, 240)) +
                  trak(Tkhd(2, 0, 0x0100, 640, 480) + mdhd(30000) +
                       stbl(stts({{30, 1001}, {30, 1002}}) + audioStsd(2, 22050, esds(9000, 8000, false))))));
    EXPECT_EQ(probe().VideoTrkID, 2);
    EXPECT_EQ(probe().AudioTrkID, 2);
    EXPECT_EQ(probe().vidw, 640);
    EXPECT_EQ(probe().vidh, 480);
    EXPECT_EQ(probe().VideoTScale, 30000);
    EXPECT_DOUBLE_EQ(probe().vidr, 30000.0 / 1001);
    // A track that is video and audio at once: its stsd read with the audio
    // rule, its bit rates stored as video.
    EXPECT_EQ(probe().audr, 22050);
    EXPECT_EQ(probe().audch, 2);
    EXPECT_EQ(probe().muxvb1, 9000);
    EXPECT_EQ(probe().muxvb2, 8000);
    EXPECT_EQ(log(), "A>Warning>mdhd:TrackIDが異常です\nA>Warning: VideoTrackが複数あります\n");
}

TEST_F(RewriterScanTest, SampleDescriptionRules) {
    struct Case {
        const char *name;
        std::string stsd;
        std::int32_t maximum, average;
    };
    const std::vector<Case> cases = {
        {"one-byte lengths", videoStsd(esds(300000, 200000, false)), 300000, 200000},
        {"four-byte lengths", videoStsd(esds(300000, 200000, true)), 300000, 200000},
        {"the last esds wins", videoStsd(esds(1111, 1111, false) + esds(2222, 2000, true)), 2222, 2000},
        {"descriptor cut short", videoStsd(esds(300000, 200000, false).substr(0, 30)), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The stsd's atom size must match what is left of the esds.
        std::string stsdAtom = c.stsd;
        stsdAtom.replace(0, 4, U32(static_cast<std::uint32_t>(stsdAtom.size())));
        scan(Atom("moov", trak(Tkhd(1, 0, 0, 176, 144) + stbl(stsdAtom))));
        EXPECT_EQ(probe().muxvb1, c.maximum);
        EXPECT_EQ(probe().muxvb2, c.average);
    }
}

TEST_F(RewriterScanTest, FrameRateOfAnEmptyTimeTableStaysAtItsStartValue) {
    scan(Atom("moov", trak(Tkhd(1, 0, 0, 176, 144) + stbl(stts({{0, 1001}})))));
    EXPECT_DOUBLE_EQ(probe().vidr, 1.0);
    scan(Atom("moov", trak(Tkhd(1, 0, 0, 176, 144) + stbl(stts({{10, 0}})))));
    EXPECT_DOUBLE_EQ(probe().vidr, 1.0);
}

TEST_F(RewriterScanTest, RecordedOffsets) {
    const std::string chunks = Atom("stco", U32(0) + U32(3) + U32(100) + U32(200) + U32(300));
    // A count that claims more entries than the payload holds.
    const std::string cut = Atom("stco", U32(0) + U32(1000) + U32(400));
    const std::string wide = Atom("co64", U32(0) + U32(1) + U64(0x100000000ull));
    const std::string tfra0 =
        Atom("tfra", U32(0) + U32(1) + U32(0x3F) + U32(2) + U32(0) + U32(500) + U32(1) + U32(1) + U32(1) +
                         U32(0) + U32(600) + U32(1) + U32(1) + U32(1));
    const std::string tfra1 = Atom("tfra", U32(0x01000000) + U32(1) + U32(0) + U32(1) + U64(0) + U64(700) +
                                               std::string("\x01\x01\x01", 3));
    const std::string moov = Atom("moov", trak(stbl(chunks + cut + wide)));
    const std::string bytes = Atom("ftyp", "isom") + moov + Atom("mfra", tfra0 + tfra1);
    scan(bytes);

    const std::uint64_t stco = bytes.find("stco") + 4;
    const std::uint64_t cutAt = bytes.find("stco", stco) + 4;
    const std::uint64_t co64 = bytes.find("co64") + 4;
    const std::uint64_t v0 = bytes.find("tfra") + 4;
    const std::uint64_t v1 = bytes.find("tfra", v0) + 4;
    // One record per table, however many entries it has.
    const struct {
        std::uint64_t pos, count, stride;
        bool wide;
    } expected[] = {
        {stco + 8, 3, 4, false}, {cutAt + 8, 1, 4, false}, {co64 + 8, 1, 8, true},
        {v0 + 20, 2, 20, false}, {v1 + 24, 1, 19, true},
    };
    EXPECT_TRUE(probe().DriftItem.empty());
    ASSERT_EQ(probe().DriftTable.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(probe().DriftTable[i].Pos, static_cast<std::int64_t>(expected[i].pos));
        EXPECT_EQ(probe().DriftTable[i].Count, expected[i].count);
        EXPECT_EQ(probe().DriftTable[i].Stride, expected[i].stride);
        EXPECT_EQ(probe().DriftTable[i].Wide, expected[i].wide);
    }
}

TEST_F(RewriterScanTest, FragmentOffsets) {
    // tfhd flags 0x01 (base data offset 0x1000), trun flags 0x01 (data offset 0x20).
    const std::string tfhd = Atom("tfhd", U32(0x01) + U32(1) + U64(0x1000));
    const std::string trun = Atom("trun", U32(0x01) + U32(1) + U32(0x20));
    const std::string bytes = Atom("moov", "") + Atom("moof", Atom("traf", tfhd + trun));
    const std::int64_t tfhdPayload = static_cast<std::int64_t>(bytes.find("tfhd")) + 4;
    const std::int64_t trunPayload = static_cast<std::int64_t>(bytes.find("trun")) + 4;

    scan(bytes, false);
    ASSERT_EQ(probe().DriftItem.size(), 2u);
    EXPECT_EQ(probe().DriftItem[0].Pos, tfhdPayload + 8);
    EXPECT_EQ(probe().DriftItem[0].Ptr, 0x1000u);
    EXPECT_TRUE(probe().DriftItem[0].Wide);
    // The run's data offset is a distance from that base.
    EXPECT_EQ(probe().DriftItem[1].Pos, trunPayload + 8);
    EXPECT_EQ(probe().DriftItem[1].Ptr, 0x20u);
    EXPECT_EQ(probe().DriftItem[1].Origin, 0x1000);

    // With A5504T the run's data offset is made absolute instead.
    scan(bytes, true);
    EXPECT_EQ(probe().baseOffset, 0x1000u);
    ASSERT_EQ(probe().DriftItem.size(), 1u);
    EXPECT_EQ(probe().DriftItem[0].Pos, trunPayload + 8);
    EXPECT_EQ(probe().DriftItem[0].Ptr, 0x1020u);
}

TEST_F(RewriterScanTest, WalkRules) {
    // A 12-byte container is not entered; a 64-bit mdat is stepped over.
    const std::string smallUdta = Atom("udta", "abcd");
    const std::string mdat64 = U32(1) + "mdat" + U64(24) + "12345678";
    scan(Atom("ftyp", "isom") + mdat64 + Atom("moov", smallUdta + trak(Tkhd(7, 0, 0, 10, 10))));
    EXPECT_EQ(probe().VideoTrkID, 7);

    // A size below 8 ends the level: nothing after it is seen.
    scan(Atom("ftyp", "isom") + U32(4) + "junk" + Atom("moov", trak(Tkhd(7, 0, 0, 10, 10))));
    EXPECT_EQ(probe().VideoTrkID, 0);
}

} // namespace
