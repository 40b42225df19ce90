// The atom rewriter on the movies that stress its offset fix-up: one chunk per
// sample (a chunk offset entry for every sample), and offsets past 4 GiB
// (64-bit chunk offset tables).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RewriterTestSupport.h"

using namespace rwtest;

namespace {

class RewriterLargeTablesTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder.File("cores")); }
    ToolRun rewrite(const std::string &input, const std::string &profile, const std::string &output) {
        WriteFile(folder.File("cores/p.ini"), profile);
        return RunRewriter(RewriterLine(folder.Path(), {input, output, "p.ini", "Title"}));
    }
    static std::string shipped(const std::string &name) {
        return ReadFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/" + name);
    }
    TempFolder folder;
};

// Inserts a 12-byte atom in front of everything, drops the input's "free"
// atoms and puts one into every track.
const char *const kMoveAll = "[Config]\nBuild_edts=True\n[DeleteAtom]\nItem0=free\n"
                             "[InsertAtom]\nItem0=\\free%00%00%00%00\nItem1=\\moov\\trak\\free\n";

TEST_F(RewriterLargeTablesTest, OneChunkPerSample) {
    for (const char *layout : {"", "-movflags +faststart "}) {
        SCOPED_TRACE(layout);
        const std::string input = folder.File("chunks.mp4");
        int status = 0;
        const std::string made = Capture("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=50 "
                                         "-f lavfi -i sine=sample_rate=44100 -t 1 -c:v mpeg4 -c:a aac -chunk_size 1 " +
                                             std::string(layout) + "-f mp4 \"" + input + "\" 2>&1",
                                         &status);
        ASSERT_EQ(status, 0) << made;
        // The fixture is what it claims: a track with a chunk for each of its
        // samples.
        const std::string bytes = ReadFile(input);
        const std::vector<AtomEntry> atoms = ListAtoms(bytes);
        const auto chunks = Find(atoms, "/moov/trak/mdia/minf/stbl/stco");
        const auto sizes = Find(atoms, "/moov/trak/mdia/minf/stbl/stsz");
        ASSERT_EQ(chunks.size(), sizes.size());
        bool oneEach = false;
        for (std::size_t i = 0; i < chunks.size(); ++i)
            oneEach = oneEach || (GetU32(bytes, chunks[i].offset + 12) > 40 &&
                                  GetU32(bytes, chunks[i].offset + 12) == GetU32(bytes, sizes[i].offset + 16));
        ASSERT_TRUE(oneEach);

        const std::string hash = StreamHash(input, true);
        ASSERT_FALSE(hash.empty());
        for (const std::string &profile : {shipped("RADEVuzavur_PSP.ini"), shipped("RADEVuzavur_iPod.ini"),
                                           std::string(kMoveAll)}) {
            SCOPED_TRACE(profile);
            const std::string out = folder.File("o.mp4");
            const ToolRun run = rewrite(input, profile, out);
            ASSERT_EQ(run.result, 0) << run.log;
            EXPECT_EQ(StreamHash(out, true), hash);
        }
    }
}

// A movie record in front of its media whose 64-bit chunk offsets point past
// 4 GiB, into a media region the test does not write (the rewriter copies the
// movie and moves its offsets, it does not follow them): every byte the copy
// inserts or drops moves them, as it moves the media that follows.
std::string moviePastFourGiB(const std::vector<std::uint64_t> &offsets) {
    std::string co64 = U32(0) + U32(static_cast<std::uint32_t>(offsets.size()));
    for (std::uint64_t offset : offsets)
        co64 += U64(offset);
    const std::string stbl = Atom("stbl", Atom("co64", co64));
    const std::string trak = Atom("trak", Tkhd(1, 100, 0, 176, 144) + Atom("mdia", Atom("minf", stbl)));
    const std::string media = U32(1) + "mdat" + U64(16 + 8) + "samples!";
    return Atom("ftyp", "isom") + Atom("free", std::string(16, '\0')) + Atom("moov", trak) + media;
}

std::vector<std::uint64_t> chunkOffsets(const std::string &bytes) {
    std::vector<std::uint64_t> offsets;
    const auto tables = Find(ListAtoms(bytes), "/moov/trak/mdia/minf/stbl/co64");
    if (tables.size() != 1)
        return offsets;
    const std::uint64_t at = tables[0].offset;
    for (std::uint32_t i = 0; i < GetU32(bytes, at + 12); ++i)
        offsets.push_back(GetU64(bytes, at + 16 + 8 * i));
    return offsets;
}

TEST_F(RewriterLargeTablesTest, OffsetsPastFourGiB) {
    const std::vector<std::uint64_t> offsets = {0x100000000ull, 0x123456789ull, 0xFFFFFFF8ull, 0x7FFFFFFFFFFF0000ull};
    const std::string input = folder.File("big.mp4");
    WriteFile(input, moviePastFourGiB(offsets));
    const std::string out = folder.File("o.mp4");
    struct Case {
        const char *profile;
        std::int64_t moved; // how far the media moves
    } cases[] = {
        {"[InsertAtom]\nItem0=\\free%00%00%00%00\n", 12},
        {kMoveAll, 12 - 24 + 8 + 36}, // the free atoms, a track's free atom and edit list
        {"[Config]\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        const ToolRun run = rewrite(input, c.profile, out);
        ASSERT_EQ(run.result, 0) << run.log;
        const std::string bytes = ReadFile(out);
        EXPECT_EQ(bytes.find("samples!"), ReadFile(input).find("samples!") + c.moved);
        std::vector<std::uint64_t> expected;
        for (std::uint64_t offset : offsets)
            expected.push_back(offset + static_cast<std::uint64_t>(c.moved));
        EXPECT_EQ(chunkOffsets(bytes), expected);
    }

    // An offset that would pass what 64 bits hold fails and writes nothing.
    WriteFile(input, moviePastFourGiB({0x100000000ull, 0xFFFFFFFFFFFFFFF8ull}));
    std::filesystem::remove(out);
    const ToolRun run = rewrite(input, "[InsertAtom]\nItem0=\\free%00%00%00%00\n", out);
    EXPECT_EQ(run.result, -1);
    EXPECT_NE(run.log.find("64ビットに収まりません"), std::string::npos) << run.log;
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
