// The PSP title, profile and track atoms.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RewriterTestSupport.h"
#include "foundation/OrlanLapperLog.h"

using namespace rwtest;

namespace {

// Checks the three PSP uuid atoms byte by byte, first as built in memory and then in finished
// movies. The layout tests compare the items with fields spelled out by hand; an item leaves out
// its own 4-byte size, which is why 4 is added to the lengths. The fixture tests run the package's
// PSP profile and look for the atoms at their places in the output. These 12 bytes follow "USMT"
// or "PROF" to complete the 16-byte type of a uuid atom.
const std::string kId("\x21\xD2\x4F\xCE\xBB\x88\x69\x5C\xFA\xC9\xC7\x40", 12);

// Puts a zero byte before each character, which is correct UTF-16 big-endian for ASCII only.
// Japanese text is therefore checked with literal bytes.
std::string utf16(const std::string &ascii) {
    std::string out;
    for (const char c : ascii)
        out += std::string(1, '\0') + c;
    return out;
}

TEST(RewriterPspLayoutTest, TitleAtom) {
    const std::string encoder = CRADEVuzavur::kEncoderText;
    const std::string stamp = "2008/12/24 '21:46:40";
    for (const std::string &title : {std::string(), std::string("Hi")}) {
        SCOPED_TRACE(title);
        const std::string item = CRADEVuzavur::PspTitleItem(title, stamp);
        // Byte lengths of the three texts without their terminators, two bytes a character: "Hi"
        // gives t = 4.
        const std::size_t e = 2 * encoder.size(), t = 2 * title.size(), s = 2 * stamp.size();
        // 82 is 4 for the size, 20 for the type, 10 for the MTDT header, four entry headers of 10,
        // the 2-byte first entry and three 2-byte terminators.
        ASSERT_EQ(item.size() + 4, 82 + e + t + s);
        EXPECT_EQ(item.substr(0, 20), "uuidUSMT" + kId);
        EXPECT_EQ(item.substr(20, 10), U32(static_cast<std::uint32_t>(58 + e + t + s)) + "MTDT" + U16(4));
        std::size_t at = 30;
        // Compares one entry at the current position and moves past it, so the calls must follow
        // the order in the atom. The stored length counts the entry's own 10-byte header.
        const auto expectEntry = [&](std::uint32_t type, std::uint16_t language, std::uint16_t encoding,
                                     const std::string &data) {
            EXPECT_EQ(item.substr(at, 10 + data.size()), U16(static_cast<std::uint16_t>(10 + data.size())) +
                                                             U32(type) + U16(language) + U16(encoding) +
                                                             data);
            at += 10 + data.size();
        };
        expectEntry(11, 0x55C4, 0, U16(0x021C));
        expectEntry(4, 0x15C7, 1, utf16(encoder) + U16(0));
        expectEntry(1, 0x2A0E, 1, utf16(title) + U16(0));
        expectEntry(3, 0x55C4, 1, utf16(stamp) + U16(0));
        // Nothing may follow the fourth entry.
        EXPECT_EQ(at, item.size());
    }
    // Japanese text in UTF-16 big-endian; a title too long for the 16-bit
    // entry length is cut at a character.
    EXPECT_NE(CRADEVuzavur::PspTitleItem("日本", stamp).find(std::string("\x65\xE5\x67\x2C\x00\x00", 6)),
              std::string::npos);
    const std::string longItem = CRADEVuzavur::PspTitleItem(std::string(40000, 'x'), stamp);
    // 65535 less the 10-byte header and the 2-byte terminator leaves 65523 bytes; whole two-byte
    // characters make that 65522, or 32761 of the 40000.
    EXPECT_EQ(GetU32(longItem, 20), 58 + 2 * encoder.size() + 65522 + 2 * stamp.size());
}

TEST(RewriterPspLayoutTest, TrackAtom) {
    // The MTDT length of 28 is its 10-byte header plus one 18-byte entry: 10 bytes of entry header
    // and 8 of data.
    EXPECT_EQ(CRADEVuzavur::PspTrackItem(), "uuidUSMT" + kId + U32(28) + "MTDT" + U16(1) + U16(18) + U32(10) +
                                                U16(0x55C4) + U16(0) + U32(1) + U32(0));
}

TEST(RewriterPspLayoutTest, ProfileAtom) {
    struct Case {
        const char *name;
        int audio, video;
        std::size_t size;
        std::vector<std::string> warnings;
    };
    const std::string noAudio =
        "A>変換中のファイルにオーディオトラックが見つかりません。正常に再生できない可能性があります。";
    const std::string noVideo =
        "A>変換中のファイルにビデオトラックが見つかりません。正常に再生できない可能性があります。";
    // The fixed part takes 52 bytes, an audio block adds 44 and a video block 52, so both tracks
    // give 148. When both are missing, the audio warning comes first.
    const std::vector<Case> cases = {
        {"both tracks", 2, 1, 148, {}},
        {"video only", 0, 1, 104, {noAudio}},
        {"audio only", 2, 0, 96, {noVideo}},
        {"neither", 0, 0, 52, {noAudio, noVideo}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<OrlanLapper::StringLogSink>();
        // Sends the log to this case's own sink while the guard lives, so the text compared below
        // holds only this case's warnings.
        const OrlanLapper::TargetCWinGuard target(sink);
        RewriterProbe probe(std::vector<std::string>{"RADEVuzavur"});
        probe.Prepare();
        probe.AudioTrkID = c.audio;
        probe.VideoTrkID = c.video;
        // Bit rates are written in whole thousands and cut, not rounded: 384999 becomes 384.
        probe.muxab1 = 128000;
        probe.muxvb2 = 384999;
        probe.vidr = 15.0;
        // Only the width is set here. The height of 120, the 16000 Hz and the single channel
        // expected below are the probe's start values.
        probe.ForceWidth = 320;
        const std::string item = probe.PspProfileItem();
        ASSERT_EQ(item.size() + 4, c.size);
        // The block count includes FPRF, which is present even without tracks, so it runs from 1
        // to 3.
        EXPECT_EQ(item.substr(0, 28),
                  "uuidPROF" + kId + U32(0) + U32(1 + (c.audio ? 1 : 0) + (c.video ? 1 : 0)));
        EXPECT_EQ(item.substr(28, 20), U32(20) + "FPRF" + std::string(12, '\0'));
        std::string expectedLog;
        for (const std::string &w : c.warnings)
            expectedLog += w + "\n";
        EXPECT_EQ(sink->Text(), expectedLog);
        // A missing track gives -2, yet the item is still built in full.
        EXPECT_EQ(probe.mResult, c.warnings.empty() ? 0 : -2);
        // The audio block comes straight after FPRF: 28 + 20 = 48.
        if (c.audio) {
            EXPECT_EQ(item.substr(48, 44), U32(44) + "APRF" + U32(0) + U32(2) + "mp4a" + U32(527) + U32(0) +
                                               U32(128) + U32(0) + U32(16000) + U32(1));
        }
        // The video block is last, so taking it from the end works with or without an audio block
        // before it. The frame rate is 16.16 fixed point: 15.0 is stored as 15 * 65536.
        if (c.video) {
            EXPECT_EQ(item.substr(item.size() - 52, 52),
                      U32(52) + "VPRF" + U32(0) + U32(1) + "mp4v" + U32(499) + U32(0) + U32(0) + U32(384) +
                          U32(15 * 65536) + U32(15 * 65536) + U16(320) + U16(120) + U16(1) + U16(1));
        }
    }
}

class RewriterPspTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder / "cores");
        std::filesystem::copy_file(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_PSP.ini",
                                   folder / "cores/RADEVuzavur_PSP.ini");
    }
    TempFolder folder;
    // Uses folder in its initializer, so it must stay declared after it.
    std::string out = folder / "out.mp4";
};

TEST_F(RewriterPspTest, PspProfileOnFfmpegMovies) {
    struct Case {
        Movie movie;
        std::int32_t result;
        std::size_t profileSize, tracks;
    };
    const std::vector<Case> cases = {
        {Movie::Psp, 0, 148, 2},
        {Movie::FastStart, 0, 148, 2},
        {Movie::VideoOnly, -2, 104, 1},
        {Movie::AudioOnly, -2, 96, 1},
    };
    // This tool may not have been built, so the title check further down is skipped when it is
    // absent.
    const std::string tagwright = std::string(VIDMORI_APP_DIR) + "/cores/tagwright";
    for (const Case &c : cases) {
        SCOPED_TRACE(MovieFile(c.movie));
        const ToolRun run = RunRewriter(
            RewriterLine(folder.path(), {MovieFile(c.movie), out, "RADEVuzavur_PSP.ini", "題名 Title"}));
        ASSERT_EQ(run.result, c.result) << run.log;
        // The output is complete whatever the result.
        EXPECT_EQ(StreamHash(out), StreamHash(MovieFile(c.movie)));
        const std::string bytes = readFile(out);
        const auto atoms = ListAtoms(bytes);
        // The input's own uuid atoms are gone (the profile deletes them);
        // ours: the profile first in the file, one track atom ending every
        // trak, the title atom ending moov.
        ASSERT_EQ(atoms.front().path, "/uuid");
        EXPECT_EQ(atoms.front().size, c.profileSize);
        EXPECT_EQ(bytes.substr(atoms.front().offset + 8, 4), "PROF");
        EXPECT_EQ(Find(atoms, "/uuid").size(), 1u);
        const auto traks = Find(atoms, "/moov/trak");
        ASSERT_EQ(traks.size(), c.tracks);
        // The item comes without its size, so U32(52) in front completes the 4 + 48 bytes that
        // must end each trak.
        for (const AtomEntry &trak : traks)
            EXPECT_EQ(bytes.substr(trak.offset + trak.size - 52, 52), U32(52) + CRADEVuzavur::PspTrackItem());
        const AtomEntry moov = Find(atoms, "/moov")[0];
        const AtomEntry last = Find(atoms, "/moov/uuid").back();
        // The last uuid atom has to end exactly where moov ends, so no other atom may come after
        // the title.
        EXPECT_EQ(last.offset + last.size, moov.offset + moov.size);
        EXPECT_EQ(bytes.substr(last.offset + 8, 4), "USMT");
        // The title tool reads the title (when it is built and moov ends the file).
        if (std::filesystem::exists(tagwright) && moov.offset + moov.size == bytes.size()) {
            EXPECT_EQ(Capture("'" + tagwright + "' -p '" + out + "'"), "題名 Title\n");
        }
    }
}

} // namespace
