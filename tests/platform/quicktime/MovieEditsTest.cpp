// Edit lists: ranges taken, removed and put in at movie times, and the bound
// on how many segments a track holds, for movies made by ffmpeg and by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "QuickTimeTestSupport.h"
#include "platform/quicktime/FlattenMovie.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MovieEdits.h"
#include "platform/quicktime/MovieExport.h"

namespace {

using namespace qttest;
using qt::Edit;
using qt::EditList;

constexpr qt::Fixed kNormal = 0x10000;

TEST(EditListTest, RangesAreTakenRemovedAndPutIn) {
    const qt::EditScales scales{1000, 8000}; // a millisecond is 8 media units
    const EditList whole{{10000, 0, kNormal}};
    const EditList offset{{1000, -1, kNormal}, {5000, 0, kNormal}, {4000, 80000, kNormal}};
    struct Case {
        const char *what;
        EditList got;
        EditList expected;
    };
    const Case cases[] = {
        {"range inside one segment", qt::EditListRange(whole, 2000, 2000, scales), {{2000, 16000, kNormal}}},
        {"range over an empty segment and into the next",
         qt::EditListRange(offset, 500, 2000, scales),
         {{500, -1, kNormal}, {1500, 0, kNormal}}},
        {"range past the end", qt::EditListRange(whole, 9000, 5000, scales), {{1000, 72000, kNormal}}},
        {"range of nothing", qt::EditListRange(whole, 2000, 0, scales), {}},
        {"removed from the middle",
         qt::EditListWithout(whole, 2000, 2000, scales),
         {{2000, 0, kNormal}, {6000, 32000, kNormal}}},
        {"removed across two segments",
         qt::EditListWithout(offset, 500, 5000, scales),
         {{500, -1, kNormal}, {500, 36000, kNormal}, {4000, 80000, kNormal}}},
        {"removed whole", qt::EditListWithout(whole, 0, 10000, scales), {}},
        {"put back where it came from, merged",
         qt::EditListWith({{2000, 0, kNormal}, {6000, 32000, kNormal}}, 2000, {{2000, 16000, kNormal}}, 2000,
                          scales),
         whole},
        {"a short piece keeps what follows in step",
         qt::EditListWith(whole, 0, {{1000, 0, kNormal}}, 2000, scales),
         {{1000, 0, kNormal}, {1000, -1, kNormal}, {10000, 0, kNormal}}},
        {"put in past the end",
         qt::EditListWith({{3000, 0, kNormal}}, 5000, {{1000, 0, kNormal}}, 1000, scales),
         {{3000, 0, kNormal}, {2000, -1, kNormal}, {1000, 0, kNormal}}},
        {"nothing put in past the end",
         qt::EditListWith({{3000, 0, kNormal}}, 5000, {}, 1000, scales),
         {{3000, 0, kNormal}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    // Media times are rounded to the nearest unit and follow the rate.
    EXPECT_EQ(qt::MediaTimeInto({600, 0, kNormal}, 1, {600, 44100}), 74); // 73.5
    EXPECT_EQ(qt::MediaTimeInto({1000, 100, kNormal / 2}, 1000, {1000, 1000}), 600);
    EXPECT_EQ(qt::MediaTimeInto({1000, -1, kNormal}, 500, scales), -1);
    EXPECT_EQ(qt::LeadingEmptyTime(offset), 1000);
    EXPECT_EQ(qt::EditListDuration(offset), 10000);
}

TEST(EditListTest, ATrackHoldsABoundedNumberOfSegments) {
    vmtest::TempFolder dir;
    const std::string path = dir / "one.mov";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=4:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=1:sample_rate=8000", "-c:v", "mjpeg", "-c:a", "pcm_s16le", path}));
    const auto movie = qt::Movie::OpenMovieFile(path);
    ASSERT_TRUE(movie);
    // The whole movie pasted at its end again and again doubles its segments
    // until a paste would pass the bound.
    int pasted = 0;
    for (;;) {
        const auto all = movie->CopyMovieSegment(0, movie->GetMovieDuration());
        ASSERT_TRUE(all);
        const bool can = movie->CanInsertMovieSegment(*all, movie->GetMovieDuration());
        const qt::OSErr err = movie->InsertMovieSegment(*all, movie->GetMovieDuration());
        EXPECT_EQ(can, err == qt::noErr);
        if (err != qt::noErr) {
            EXPECT_EQ(err, qt::paramErr);
            break;
        }
        ASSERT_LT(++pasted, 20);
    }
    EXPECT_EQ(pasted, 10);
    for (const qt::Track &t : movie->Tracks())
        EXPECT_EQ(t.edits.size(), qt::kMaxTrackEdits);
    EXPECT_EQ(movie->GetMovieDuration(), 1024 * 1000);

    // A file whose edit list is longer than the bound opens, and is not edited.
    const Bytes entries = [] {
        Bytes b;
        for (int i = 0; i < 1025; ++i)
            b += be32(10) + be32(static_cast<std::uint32_t>(i * 10)) + be32(kNormal);
        return b;
    }();
    const Bytes mvhd = fullAtom("mvhd", be32(0) + be32(0) + be32(1000) + be32(10250) + be32(kNormal) +
                                            be16(256) + Bytes(10 + 36 + 24, '\0') + be32(2));
    const Bytes tkhd =
        fullAtom("tkhd", be32(0) + be32(0) + be32(1) + be32(0) + be32(10250) + Bytes(16, '\0') +
                             Bytes(36, '\0') + be32(32 << 16) + be32(24 << 16));
    const Bytes mdia = atom("mdia", fullAtom("mdhd", be32(0) + be32(0) + be32(1000) + be32(10250) + be32(0)) +
                                        hdlrAtom("vide"));
    const Bytes trak = atom("trak", tkhd + atom("edts", fullAtom("elst", be32(1025) + entries)) + mdia);
    const std::string longList = dir / "long.mov";
    std::ofstream(longList, std::ios::binary) << isoFile(mvhd + trak);
    const auto opened = qt::Movie::OpenMovieFile(longList);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->GetMovieIndTrack(1)->edits.size(), qt::kMaxTrackEdits);
    EXPECT_FALSE(opened->CopyMovieSegment(0, 1000));
    EXPECT_FALSE(opened->CanDeleteMovieSegment(0, 1000));
    EXPECT_EQ(opened->DeleteMovieSegment(0, 1000), qt::paramErr);
    EXPECT_FALSE(opened->IsEdited());
}

// An edited movie whose media are cut short: flattening and export (which
// seeks where the edits lead) end with a status, never a crash or a partial file.
TEST(EditListTest, AnEditedMovieOfADamagedFileEndsCleanly) {
    vmtest::TempFolder dir;
    const std::string made = dir / "made.mov", flat = dir / "flat.mov";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=8:duration=2", "-f", "lavfi", "-i",
                        "sine=duration=2:sample_rate=8000", "-c:v", "mjpeg", "-c:a", "pcm_s16le", made}));
    ASSERT_EQ(qt::FlattenMovieFile(made, flat), qt::noErr); // the record first, then the media
    const Bytes bytes = readFile(flat);
    for (const std::size_t cut : {bytes.size() * 3 / 5, bytes.size() - 100}) {
        SCOPED_TRACE(cut);
        const std::string damaged = dir / "damaged.mov", outMovie = dir / "out.mov", out3gp = dir / "out.3gp";
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, cut);
        const auto movie = qt::Movie::OpenMovieFile(damaged);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->DeleteMovieSegment(500, 500), qt::noErr);
        if (movie->FlattenMovieData(1, outMovie) != qt::noErr) {
            EXPECT_FALSE(std::filesystem::exists(outMovie));
        }
        std::vector<std::string> warnings;
        if (qt::ExportMovieToFile(*movie, out3gp, qt::DefaultExportSettings(qt::FourCC("3gpp")), warnings) !=
            qt::noErr) {
            EXPECT_FALSE(std::filesystem::exists(out3gp));
            ASSERT_FALSE(warnings.empty());
            EXPECT_EQ(warnings.back().rfind("A>", 0), 0u);
        }
        std::filesystem::remove(outMovie);
        std::filesystem::remove(out3gp);
    }
}

} // namespace
