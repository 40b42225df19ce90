// The atom rewriter's rewriting copy, checked end to end: every sample must
// still be where the offsets say (the stream hash of the output equals the
// input's), and the atoms must land where the profile puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RewriterTestSupport.h"

using namespace rwtest;

namespace {

class RewriterCopyTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder / "cores"); }
    // Runs the rewriter on input with a profile of the given text.
    ToolRun rewrite(const std::string &input, const std::string &profile, const std::string &output) {
        writeFile(folder / "cores/p.ini", profile);
        return RunRewriter(RewriterLine(folder.path(), {input, output, "p.ini", "Title"}));
    }
    TempFolder folder;
};

TEST_F(RewriterCopyTest, EmptyProfileCopiesByteForByte) {
    for (Movie movie : {Movie::ThreeGpp, Movie::ThreeGpp2, Movie::FastStart, Movie::Psp, Movie::Fragmented,
                        Movie::Ismv, Movie::AudioOnly}) {
        SCOPED_TRACE(MovieFile(movie));
        const std::string out = folder / "o.mp4";
        ASSERT_EQ(rewrite(MovieFile(movie), "[Config]\n", out).result, 0);
        EXPECT_EQ(readFile(out), readFile(MovieFile(movie)));
    }
}

TEST_F(RewriterCopyTest, EverySampleStaysReachable) {
    struct Case {
        Movie movie;
        std::string profile;
        bool ignoreEditList;
    };
    const std::string psp = readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_PSP.ini");
    const std::string ipod =
        readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_iPod.ini");
    const std::string moveAll = "[Config]\nBuild_edts=True\n[DeleteAtom]\nItem0=free\n"
                                "[InsertAtom]\nItem0=\\free%00%00%00%00\nItem1=/moov/free%00%00\n"
                                "Item2=\\moov\\trak\\free\n";
    const std::vector<Case> cases = {
        {Movie::FastStart, moveAll, true},
        {Movie::ThreeGpp, moveAll, true},
        {Movie::FastStart, psp, false},
        {Movie::Psp, psp, false},
        {Movie::ThreeGpp2, ipod, false},
        {Movie::Fragmented, psp, false},
        {Movie::Fragmented, "[Config]\nBuild_mfra=1\n[InsertAtom]\nItem0=/moov/free%00\n", false},
        {Movie::Fragmented, "[Config]\nBuild_mfra=2\nA5504T=1\n[InsertAtom]\nItem0=/moov/free%00\n", false},
        {Movie::Ismv, moveAll, true},
        // Atoms dropped from or inserted into a track fragment change the
        // distance from the fragment's base to its samples.
        {Movie::Ismv, psp, false},
        {Movie::Ismv, "[InsertAtom]\nItem0=/moof/traf/free%00%00%00\n", false},
        {Movie::Fragmented, "[InsertAtom]\nItem0=/moof/traf/free%00%00%00\n", false},
        {Movie::Fragmented, "[Config]\nBuild_mfra=1\n[InsertAtom]\nItem0=\\moof\\traf\\free\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(MovieFile(c.movie) + "\n" + c.profile);
        const std::string out = folder / "o.mp4";
        const ToolRun run = rewrite(MovieFile(c.movie), c.profile, out);
        // -2: written, with a warning (the PSP profile on a movie without audio).
        ASSERT_TRUE(run.result == 0 || (run.result == -2 && c.movie == Movie::Ismv)) << run.log;
        const std::string expected = StreamHash(MovieFile(c.movie), c.ignoreEditList);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(StreamHash(out, c.ignoreEditList), expected);
    }
}

TEST_F(RewriterCopyTest, InsertsLandWhereTheirPathsSay) {
    const std::string out = folder / "o.3gp";
    ASSERT_EQ(
        rewrite(MovieFile(Movie::FastStart),
                "[InsertAtom]\nItem0=\\free%01\nItem1=/free%02\nItem2=/free%03\nItem3=/moov/trak/free%04\n"
                "Item4=\\moov\\trak\\free%05\nItem5=/nope/free%06\n",
                out)
            .result,
        0);
    const std::string bytes = readFile(out);
    const auto atoms = ListAtoms(bytes);
    const auto input = ListAtoms(readFile(MovieFile(Movie::FastStart)));
    // Before the file type atom, and the two "Last" items in list order at the end.
    EXPECT_EQ(atoms.front().path, "/free");
    EXPECT_EQ(bytes.substr(atoms.front().offset, 9), Atom("free", "\x01"));
    EXPECT_EQ(bytes.substr(bytes.size() - 18), Atom("free", "\x02") + Atom("free", "\x03"));
    // Every trak starts with item 4 and ends with item 3; item 5's path names no container.
    const auto traks = Find(atoms, "/moov/trak");
    ASSERT_EQ(traks.size(), 2u);
    for (const AtomEntry &trak : traks) {
        EXPECT_EQ(bytes.substr(trak.offset + 8, 9), Atom("free", "\x05"));
        EXPECT_EQ(bytes.substr(trak.offset + trak.size - 9, 9), Atom("free", "\x04"));
    }
    EXPECT_EQ(bytes.find(Atom("free", "\x06")), std::string::npos);
    // Containers grew by exactly what went into them.
    EXPECT_EQ(Find(atoms, "/moov")[0].size, Find(input, "/moov")[0].size + 4 * 9);
}

TEST_F(RewriterCopyTest, EditListsAreRebuiltAfterEveryTrackHeader) {
    const std::string out = folder / "o.3gp";
    ASSERT_EQ(rewrite(MovieFile(Movie::Psp), "[Config]\nBuild_edts=True\n", out).result, 0);
    const std::string bytes = readFile(out);
    const auto atoms = ListAtoms(bytes);
    const auto headers = Find(atoms, "/moov/trak/tkhd");
    const auto lists = Find(atoms, "/moov/trak/edts");
    ASSERT_EQ(headers.size(), 2u);
    ASSERT_EQ(lists.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lists[i].offset, headers[i].offset + headers[i].size);
        const std::uint32_t duration = GetU32(bytes, headers[i].offset + 28);
        EXPECT_EQ(bytes.substr(lists[i].offset, 36), U32(36) + "edts" + U32(28) + "elst" + U32(0) + U32(1) +
                                                         U32(duration) + U32(0) + U32(0x00010000));
    }
}

TEST_F(RewriterCopyTest, ATrackOfUnknownDurationGetsNoEditList) {
    // Fragmented movies write a duration of all ones for "unknown".
    std::string movie = readFile(MovieFile(Movie::Psp));
    const auto headers = Find(ListAtoms(movie), "/moov/trak/tkhd");
    ASSERT_EQ(headers.size(), 2u);
    movie.replace(headers[0].offset + 28, 4, U32(0xFFFFFFFFu));
    const std::string in = folder / "unknown.mp4";
    writeFile(in, movie);
    const std::string out = folder / "o.mp4";
    ASSERT_EQ(rewrite(in, "[Config]\nBuild_edts=True\n", out).result, 0);
    const auto atoms = ListAtoms(readFile(out));
    const auto lists = Find(atoms, "/moov/trak/edts");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_GT(lists[0].offset, Find(atoms, "/moov/trak/tkhd")[1].offset);
}

TEST_F(RewriterCopyTest, SmallContainersAreCopiedAsLeaves) {
    // A 12-byte udta at the end of moov (the last atom) is not entered, so an
    // insert for its path never lands.
    std::string movie = readFile(MovieFile(Movie::ThreeGpp));
    const AtomEntry moov = Find(ListAtoms(movie), "/moov")[0];
    ASSERT_EQ(moov.offset + moov.size, movie.size());
    movie += Atom("udta", "abcd");
    movie.replace(moov.offset, 4, U32(static_cast<std::uint32_t>(moov.size + 12)));
    const std::string in = folder / "in.3gp";
    const std::string out = folder / "out.3gp";
    writeFile(in, movie);
    ASSERT_EQ(rewrite(in, "[InsertAtom]\nItem0=/moov/udta/free\n", out).result, 0);
    EXPECT_EQ(readFile(out), movie);
}

// Top-level "free"(8) + "mdat"(N) made into one "mdat" with a 64-bit size, in place.
std::string withLargeMdat(std::string bytes) {
    const auto atoms = ListAtoms(bytes);
    for (std::size_t i = 0; i + 1 < atoms.size(); ++i)
        if (atoms[i].path == "/free" && atoms[i].size == 8 && atoms[i + 1].path == "/mdat") {
            bytes.replace(atoms[i].offset, 16, U32(1) + "mdat" + U64(atoms[i + 1].size + 8));
            return bytes;
        }
    throw std::runtime_error("no free + mdat pair");
}

// The atoms of bytes[start, end) rebuilt, every "stco" turned into a "co64"
// and the containers around it resized. Offsets stay right only when nothing
// moves in front of the media data (moov last).
std::string withWideChunkOffsets(const std::string &bytes, std::uint64_t start, std::uint64_t end) {
    std::string out;
    for (std::uint64_t pos = start; pos < end;) {
        const std::uint32_t size = GetU32(bytes, pos);
        const std::string type = bytes.substr(pos + 4, 4);
        if (type == "stco") {
            const std::uint32_t count = GetU32(bytes, pos + 12);
            std::string payload = bytes.substr(pos + 8, 8);
            for (std::uint32_t i = 0; i < count; ++i)
                payload += U64(GetU32(bytes, pos + 16 + 4 * i));
            out += Atom("co64", payload);
        } else if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
            out += Atom(type, withWideChunkOffsets(bytes, pos + 8, pos + size));
        } else {
            out += bytes.substr(pos, size);
        }
        pos += size;
    }
    return out;
}

TEST_F(RewriterCopyTest, AtomSizeForms) {
    const std::string psp = readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_PSP.ini");
    const std::string faststart = readFile(MovieFile(Movie::FastStart));
    const AtomEntry mdat = Find(ListAtoms(faststart), "/mdat")[0];
    ASSERT_EQ(mdat.offset + mdat.size, faststart.size());
    std::string sizeZero = faststart;
    sizeZero.replace(mdat.offset, 4, U32(0));

    struct Case {
        const char *name;
        std::string movie;
        std::string profile;
        std::string lastPath; // the output's last top-level atom
    };
    const std::vector<Case> cases = {
        {"64-bit mdat, moov after it", withLargeMdat(readFile(MovieFile(Movie::ThreeGpp))), psp, "/moov"},
        {"size 0 runs to the end", sizeZero, psp, "/mdat"},
        {"size 0 gets its size when an atom follows", sizeZero, "[InsertAtom]\nItem0=/free\n", "/free"},
        {"64-bit chunk offsets",
         withWideChunkOffsets(readFile(MovieFile(Movie::ThreeGpp)), 0,
                              readFile(MovieFile(Movie::ThreeGpp)).size()),
         psp, "/moov"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = folder / "in.mp4";
        const std::string out = folder / "out.mp4";
        writeFile(in, c.movie);
        const ToolRun run = rewrite(in, c.profile, out);
        ASSERT_EQ(run.result, 0) << run.log;
        const std::string expected = StreamHash(in);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(StreamHash(out), expected);
        const auto atoms = ListAtoms(readFile(out));
        std::string last;
        for (const AtomEntry &atom : atoms)
            if (atom.path.rfind('/') == 0)
                last = atom.path;
        EXPECT_EQ(last, c.lastPath);
    }
}

TEST_F(RewriterCopyTest, BadSizesInsideAContainerCopyTheRestVerbatim) {
    // moov/udta holds an atom of size 5: the rest of udta is copied as it stands.
    const std::string udta = Atom("udta", U32(5) + "junkjunkjunk");
    std::string movie = readFile(MovieFile(Movie::ThreeGpp));
    const AtomEntry moov = Find(ListAtoms(movie), "/moov")[0];
    movie.insert(moov.offset + moov.size, udta);
    movie.replace(moov.offset, 4, U32(static_cast<std::uint32_t>(moov.size + udta.size())));
    const std::string in = folder / "in.3gp";
    const std::string out = folder / "out.3gp";
    writeFile(in, movie + "xyz");
    const ToolRun run = rewrite(in, "[InsertAtom]\nItem0=/moov/free\n", out);
    ASSERT_EQ(run.result, 0) << run.log;
    EXPECT_NE(
        run.log.find(
            "A>Warning: atomのサイズが異常です。\\moov\\udta\\ の残り16バイトをそのままコピーしました。"),
        std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("A>Warning: atomのサイズが異常です。\\ の残り3バイト"), std::string::npos);
    const std::string bytes = readFile(out);
    EXPECT_NE(bytes.find(udta + Atom("free", "")), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "xyz");
    EXPECT_EQ(StreamHash(out), StreamHash(MovieFile(Movie::ThreeGpp)));
}

TEST_F(RewriterCopyTest, TruncatedInputFailsWithoutOutput) {
    const std::string faststart = readFile(MovieFile(Movie::FastStart));
    const std::string in = folder / "cut.3gp";
    writeFile(in, faststart.substr(0, faststart.size() - 100));
    const std::string out = folder / "out.3gp";
    writeFile(out, "good old output");
    const ToolRun run = rewrite(in, "[Config]\n", out);
    EXPECT_EQ(run.result, -1);
    EXPECT_NE(run.log.find("A>入力ファイルが途中で切れています。"), std::string::npos);
    EXPECT_EQ(readFile(out), "good old output");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3); // cores, in, out
}

// A fragmented movie made by hand: video track 1, movie duration 1000, and two
// fragments, the first with per-sample flags (sync samples 1 and 4 of 6), the
// second relying on the default sample flags of its tfhd (sync).
std::string handMadeFragments() {
    const std::string mvhd =
        Atom("mvhd", U32(0) + U32(0) + U32(0) + U32(1000) + U32(1000) + std::string(80, '\0'));
    const std::string trex = Atom("trex", U32(0) + U32(1) + U32(1) + U32(0) + U32(0) + U32(0x10000));
    const std::string moov = Atom("moov", mvhd + Atom("trak", Tkhd(1, 0, 0, 64, 48)) + Atom("mvex", trex));
    std::string run = U32(0x000500) + U32(6);
    const std::uint32_t durations[] = {10, 20, 30, 40, 50, 60};
    for (int s = 0; s < 6; ++s)
        run += U32(durations[s]) + U32(s == 0 || s == 3 ? 0 : 0x10000);
    const std::string first =
        Atom("moof",
             Atom("mfhd", U32(0) + U32(1)) + Atom("traf", Atom("tfhd", U32(0) + U32(1)) + Atom("trun", run)));
    const std::string second = Atom(
        "moof", Atom("mfhd", U32(0) + U32(2)) +
                    Atom("traf", Atom("tfhd", U32(0)) + Atom("trun", U32(0) + U32(1))) +
                    Atom("traf", Atom("tfhd", U32(0x20) + U32(1) + U32(0)) + Atom("trun", U32(0) + U32(3))));
    return Atom("ftyp", "isom") + moov + first + Atom("mdat", "") + second + Atom("mdat", "");
}

TEST_F(RewriterCopyTest, FragmentIndexFromTheCopiedFragments) {
    const std::string in = folder / "frag.mp4";
    writeFile(in, handMadeFragments());
    const std::string out = folder / "out.mp4";
    ASSERT_EQ(rewrite(in, "[Config]\nBuild_mfra=1\n[DeleteAtom]\nItem0=mfhd\n", out).result, 0);
    const std::string bytes = readFile(out);
    const auto atoms = ListAtoms(bytes);
    const auto moofs = Find(atoms, "/moof");
    ASSERT_EQ(moofs.size(), 2u);
    const AtomEntry tfra = Find(atoms, "/mfra/tfra")[0];
    EXPECT_EQ(GetU32(bytes, tfra.offset + 20), 2u);
    // 1000 + samples 1 to 3; sync sample 4 of run 1 in fragment 1.
    EXPECT_EQ(bytes.substr(tfra.offset + 24, 11),
              U32(1060) + U32(static_cast<std::uint32_t>(moofs[0].offset)) + "\x01\x01\x04");
    // 2000; the second traf is the video one, its default flags make sample 1 sync.
    EXPECT_EQ(bytes.substr(tfra.offset + 35, 11),
              U32(2000) + U32(static_cast<std::uint32_t>(moofs[1].offset)) + "\x02\x02\x01");
    EXPECT_EQ(GetU32(bytes, bytes.size() - 4), 48u + 22u);
}

TEST_F(RewriterCopyTest, FragmentIndexOfAnFfmpegMovie) {
    const std::string out = folder / "out.mp4";
    ASSERT_EQ(
        rewrite(MovieFile(Movie::Fragmented), "[Config]\nBuild_mfra=1\n[InsertAtom]\nItem0=/moov/free\n", out)
            .result,
        0);
    const std::string bytes = readFile(out);
    const auto atoms = ListAtoms(bytes);
    const auto moofs = Find(atoms, "/moof");
    ASSERT_FALSE(moofs.empty());
    ASSERT_EQ(Find(atoms, "/mfra").size(), 1u);
    const AtomEntry tfra = Find(atoms, "/mfra/tfra")[0];
    EXPECT_EQ(tfra.size, 24 + 11 * moofs.size());
    for (std::size_t i = 0; i < moofs.size(); ++i)
        EXPECT_EQ(GetU32(bytes, tfra.offset + 24 + 11 * i + 4), moofs[i].offset);
    EXPECT_EQ(GetU32(bytes, bytes.size() - 4), 48 + 11 * moofs.size());
}

// Sample auxiliary information (encryption data): its bytes in an atom beside
// the samples, their sizes in saiz and where they lie in saio, relative to the
// track fragment's base as a run's data offset is, or in a sample table as a
// file position. The PSP profile deletes every uuid atom, among them ismv's
// fragment time atom and a PIFF sample encryption atom that may hold those
// bytes itself.
TEST_F(RewriterCopyTest, AuxiliaryInformationOffsetsFollowTheirDataOrGoWithIt) {
    const std::string psp = readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_PSP.ini");
    const std::string aux = U32(0) + U32(2) + "AUXINFO1AUXINFO2";
    const std::string senc = Atom("senc", aux);
    const std::string piff =
        Atom("uuid", "\xA2\x39\x4F\x52\x5A\x9B\x4F\x14\xA2\x44\x6C\x42\x7C\x64\x8D\xF4" + aux);
    const std::string tfxd = Atom("uuid", "\x6D\x1D\x9B\x05\x42\xD5\x44\xE6\x80\xE2\x14\x1D\xAF\xF7\x57\xB2" +
                                              std::string(12, '\1'));
    const std::string saiz = Atom("saiz", U32(0) + "\x08" + U32(2));
    const std::string saio = Atom("saio", U32(0) + U32(1) + U32(0));
    const std::string trun = Atom("trun", U32(0x201) + U32(2) + U32(0) + U32(4) + U32(4));
    const std::string moofBase = Atom("tfhd", U32(0x020000) + U32(1));
    const std::string ownBase = Atom("tfhd", U32(0x000001) + U32(1) + U64(0));
    const std::string video = Tkhd(1, 0, 0, 176, 144);
    const auto fragmented = [&](const std::string &trafContent) {
        return Atom("ftyp", "isom") +
               Atom("moov", Atom("trak", video) +
                                Atom("mvex", Atom("trex", U32(0) + U32(1) + std::string(16, '\0')))) +
               Atom("moof", Atom("mfhd", U32(0) + U32(1)) + Atom("traf", trafContent)) +
               Atom("mdat", "SMP1SMP2");
    };
    struct Case {
        const char *name;
        std::string file;
        bool auxKept;
    };
    const std::vector<Case> cases = {
        {"moved, from the fragment", fragmented(moofBase + trun + tfxd + senc + saiz + saio), true},
        {"moved, from the fragment's own base", fragmented(ownBase + trun + tfxd + senc + saio + saiz), true},
        {"deleted with the PIFF atom", fragmented(moofBase + trun + saiz + saio + piff + tfxd), false},
        {"a file position in a sample table",
         Atom("ftyp", "isom") +
             Atom("moov",
                  Atom("trak", video + Atom("mdia", Atom("minf", Atom("stbl", senc + saiz + saio))))) +
             Atom("mdat", "SMP1SMP2"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The offsets as the input holds them.
        std::string file = c.file;
        const auto field = [&](const char *type, std::size_t at) { return file.find(type) + 4 + at; };
        const bool fragment = file.find("moof") != std::string::npos;
        const std::uint32_t base = fragment ? static_cast<std::uint32_t>(file.find("moof") - 4) : 0;
        file.replace(field("saio", 8), 4, U32(static_cast<std::uint32_t>(file.find("AUXINFO1")) - base));
        if (fragment) {
            file.replace(field("trun", 8), 4, U32(static_cast<std::uint32_t>(file.find("SMP1")) - base));
            if (file.substr(field("tfhd", 0), 4) == U32(1))
                file.replace(field("tfhd", 8), 8, U64(base));
        }
        const std::string in = folder / "aux.mp4";
        writeFile(in, file);
        const std::string out = folder / "o.mp4";
        const ToolRun run = rewrite(in, psp, out);
        ASSERT_TRUE(run.result == 0 || run.result == -2) << run.log;

        const std::string bytes = readFile(out);
        const auto atoms = ListAtoms(bytes);
        const std::string parent = fragment ? "/moof/traf/" : "/moov/trak/mdia/minf/stbl/";
        std::uint64_t outBase = 0;
        if (fragment) {
            outBase = Find(atoms, "/moof")[0].offset;
            const AtomEntry tfhd = Find(atoms, "/moof/traf/tfhd")[0];
            if (GetU32(bytes, tfhd.offset + 8) == 1)
                outBase = GetU64(bytes, tfhd.offset + 16);
            const AtomEntry run0 = Find(atoms, "/moof/traf/trun")[0];
            EXPECT_EQ(bytes.substr(outBase + GetU32(bytes, run0.offset + 16), 8), "SMP1SMP2");
            EXPECT_TRUE(Find(atoms, "/moof/traf/uuid").empty());
        }
        const auto offsets = Find(atoms, parent + "saio");
        const auto sizes = Find(atoms, parent + "saiz");
        if (c.auxKept) {
            ASSERT_EQ(offsets.size(), 1u);
            EXPECT_EQ(sizes.size(), 1u);
            EXPECT_EQ(bytes.substr(outBase + GetU32(bytes, offsets[0].offset + 16), 8), "AUXINFO1");
        } else {
            // Offsets to data that is gone would send a reader to other bytes.
            EXPECT_TRUE(offsets.empty());
            EXPECT_TRUE(sizes.empty());
            EXPECT_NE(run.log.find("A>Warning: 補助情報のデータが削除されたため"), std::string::npos)
                << run.log;
        }
    }
}

TEST_F(RewriterCopyTest, KeptFragmentIndexPointsAtTheMovedFragments) {
    // ffmpeg's own index (version-1 tfra) is kept and corrected.
    const std::string out = folder / "out.mp4";
    ASSERT_EQ(rewrite(MovieFile(Movie::Fragmented), "[InsertAtom]\nItem0=/moov/free%00%00%00\n", out).result,
              0);
    const std::string bytes = readFile(out);
    const auto atoms = ListAtoms(bytes);
    for (const AtomEntry &tfra : Find(atoms, "/mfra/tfra")) {
        ASSERT_EQ(bytes[tfra.offset + 8], '\x01');
        const std::uint32_t count = GetU32(bytes, tfra.offset + 20);
        const std::uint32_t lengths = GetU32(bytes, tfra.offset + 16);
        const std::uint64_t entrySize = 16 + ((lengths >> 4) & 3) + ((lengths >> 2) & 3) + (lengths & 3) + 3;
        ASSERT_GT(count, 0u);
        for (std::uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(bytes.substr(GetU64(bytes, tfra.offset + 24 + i * entrySize + 8) + 4, 4), "moof");
    }
}

// Inserts a 12-byte atom in front of everything, drops the input's "free"
// atoms and puts one into every track.
const char *const kMoveAll = "[Config]\nBuild_edts=True\n[DeleteAtom]\nItem0=free\n"
                             "[InsertAtom]\nItem0=\\free%00%00%00%00\nItem1=\\moov\\trak\\free\n";

// A chunk offset entry for every sample: the offset fix-up's largest tables.
TEST_F(RewriterCopyTest, OneChunkPerSample) {
    for (const char *layout : {"", "-movflags +faststart "}) {
        SCOPED_TRACE(layout);
        const std::string input = folder / "chunks.mp4";
        int status = 0;
        const std::string made =
            Capture("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=50 "
                    "-f lavfi -i sine=sample_rate=44100 -t 1 -c:v mpeg4 -c:a aac -chunk_size 1 " +
                        std::string(layout) + "-f mp4 \"" + input + "\" 2>&1",
                    &status);
        ASSERT_EQ(status, 0) << made;
        // The fixture is what it claims: a track with a chunk for each of its
        // samples.
        const std::string bytes = readFile(input);
        const std::vector<AtomEntry> atoms = ListAtoms(bytes);
        const auto chunks = Find(atoms, "/moov/trak/mdia/minf/stbl/stco");
        const auto sizes = Find(atoms, "/moov/trak/mdia/minf/stbl/stsz");
        ASSERT_EQ(chunks.size(), sizes.size());
        bool oneEach = false;
        for (std::size_t i = 0; i < chunks.size(); ++i)
            oneEach =
                oneEach || (GetU32(bytes, chunks[i].offset + 12) > 40 &&
                            GetU32(bytes, chunks[i].offset + 12) == GetU32(bytes, sizes[i].offset + 16));
        ASSERT_TRUE(oneEach);

        const std::string hash = StreamHash(input, true);
        ASSERT_FALSE(hash.empty());
        for (const std::string &profile :
             {readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_PSP.ini"),
              readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_iPod.ini"),
              std::string(kMoveAll)}) {
            SCOPED_TRACE(profile);
            const std::string out = folder / "o.mp4";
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

TEST_F(RewriterCopyTest, OffsetsPastFourGiB) {
    const std::vector<std::uint64_t> offsets = {0x100000000ull, 0x123456789ull, 0xFFFFFFF8ull,
                                                0x7FFFFFFFFFFF0000ull};
    const std::string input = folder / "big.mp4";
    writeFile(input, moviePastFourGiB(offsets));
    const std::string out = folder / "o.mp4";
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
        const std::string bytes = readFile(out);
        EXPECT_EQ(bytes.find("samples!"), readFile(input).find("samples!") + c.moved);
        std::vector<std::uint64_t> expected;
        for (std::uint64_t offset : offsets)
            expected.push_back(offset + static_cast<std::uint64_t>(c.moved));
        EXPECT_EQ(chunkOffsets(bytes), expected);
    }

    // An offset that would pass what 64 bits hold fails and writes nothing.
    writeFile(input, moviePastFourGiB({0x100000000ull, 0xFFFFFFFFFFFFFFF8ull}));
    std::filesystem::remove(out);
    const ToolRun run = rewrite(input, "[InsertAtom]\nItem0=\\free%00%00%00%00\n", out);
    EXPECT_EQ(run.result, -1);
    EXPECT_NE(run.log.find("64ビットに収まりません"), std::string::npos) << run.log;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Media of a megabyte or more keeps its page alignment: where the profile
// moves it, a "free" atom in front of it restores it; where nothing moves,
// nothing is added.
TEST_F(RewriterCopyTest, LargeMediaKeepsItsPageAlignment) {
    for (const char *layout : {"", "-movflags +faststart "}) {
        SCOPED_TRACE(layout);
        const std::string input = folder / "large.mp4";
        int status = 0;
        const std::string made =
            Capture("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 "
                    "-f lavfi -i sine=sample_rate=44100 -t 1 -vf noise=alls=100:allf=t+u "
                    "-c:v mpeg4 -q:v 1 -c:a aac " +
                        std::string(layout) + "-f mp4 \"" + input + "\" 2>&1",
                    &status);
        ASSERT_EQ(status, 0) << made;
        const std::string in = readFile(input);
        const auto inMedia = Find(ListAtoms(in), "/mdat");
        ASSERT_EQ(inMedia.size(), 1u);
        ASSERT_GE(inMedia[0].size, 1u << 20);
        const std::string hash = StreamHash(input);
        ASSERT_FALSE(hash.empty());
        const std::string out = folder / "o.mp4";

        ASSERT_EQ(rewrite(input, "[Config]\n", out).result, 0);
        EXPECT_EQ(readFile(out), in);

        const ToolRun run = rewrite(
            input, readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_PSP.ini"), out);
        ASSERT_EQ(run.result, 0) << run.log;
        const std::string bytes = readFile(out);
        const std::vector<AtomEntry> atoms = ListAtoms(bytes);
        const auto media = Find(atoms, "/mdat");
        ASSERT_EQ(media.size(), 1u);
        EXPECT_NE(media[0].offset, inMedia[0].offset);
        EXPECT_EQ(media[0].offset % 4096, inMedia[0].offset % 4096);
        // The padding sits right in front of the media.
        const auto padding = std::find_if(atoms.begin(), atoms.end(), [&](const AtomEntry &atom) {
            return atom.path == "/free" && atom.offset + atom.size == media[0].offset;
        });
        EXPECT_NE(padding, atoms.end());
        EXPECT_EQ(StreamHash(out), hash);
    }
}

} // namespace
