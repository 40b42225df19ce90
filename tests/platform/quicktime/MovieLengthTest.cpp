// A movie's length: reckoned one way at open and after every edit, held to
// the media and to the movie header, and exported exactly that long; and
// the pictures of ordinary movies (B-frames, fragments) exported where
// ffmpeg's own reading shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

#include "QuickTimeTestSupport.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MovieEdits.h"
#include "platform/quicktime/MovieExport.h"
#include "tests/support/EditListBytes.h"

namespace {

using namespace qttest;

std::string writeMovie(const std::string &path, const Bytes &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

qt::OSErr exportMovie(const qt::Movie &movie, const std::string &out, qt::OSType format) {
    std::vector<std::string> warnings;
    const qt::OSErr err = qt::ExportMovieToFile(movie, out, qt::DefaultExportSettings(format), warnings);
    if (err != qt::noErr)
        for (const std::string &w : warnings)
            ADD_FAILURE() << w;
    return err;
}

// One frame of the video stream of path (ffprobe's frame rate), seconds.
double frameOf(const std::string &path) {
    const std::string rate = fw::Shell::Run({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                             "-show_entries", "stream=r_frame_rate", "-of", "csv=p=0", path},
                                            60000)
                                 .output;
    const double num = std::atof(rate.c_str());
    const std::size_t slash = rate.find('/');
    const double den = slash == std::string::npos ? 1.0 : std::atof(rate.c_str() + slash + 1);
    return num > 0 && den > 0 ? den / num : 0.0;
}

// A second of small video and sound, its movie record last.
Bytes aSecond(const vmtest::TempFolder &dir) {
    const std::string made = dir / "second.mp4";
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=5:duration=1", "-f", "lavfi", "-i",
                 "sine=duration=1:sample_rate=8000", "-c:v", "mpeg4", "-c:a", "aac", made}))
        return {};
    return readFile(made);
}

// Lists from outside that claim far more than the media hold, at speeds
// other than normal, or replay the media a thousand times: the movie lasts
// no longer than its media played at normal speed and than its header, and
// the export stops there. (The movie's reckoning is checked before the
// export runs, so a reckoning that lets the list run on fails at once.)
TEST(MovieLengthTest, ListsFromOutsideLastNoLongerThanTheirMediaAndHeader) {
    vmtest::TempFolder dir;
    const Bytes second = aSecond(dir);
    ASSERT_FALSE(second.empty());
    const Bytes trailingEmpty =
        vmtest::editsAtom(1, 2, vmtest::elstEntry64(1000, 0) + vmtest::elstEntry64(1ull << 62, -1));
    const Bytes replays = [] {
        Bytes entries;
        for (int i = 0; i < 1024; ++i)
            entries += vmtest::elstEntry(1000, 0);
        return vmtest::editsAtom(0, 1024, entries);
    }();
    struct Case {
        const char *name;
        Bytes edts;
        std::optional<std::uint32_t> header; // the movie header's duration; none: as made
    };
    const Case cases[] = {
        {"the media, then an empty edit of 2^62 units", trailingEmpty, std::nullopt},
        {"the same under a header of 49.7 days", trailingEmpty, 0xFFFFFFFFu},
        {"the same under a header of 0", trailingEmpty, 0u},
        {"2^32-1 units at rate 1/65536", vmtest::editsAtom(0, 1, vmtest::elstEntry(0xFFFFFFFFu, 0, 1)),
         0xFFFFFFFFu},
        {"a second at a huge rate", vmtest::editsAtom(0, 1, vmtest::elstEntry(1000, 0, 0x7FFF0000u)),
         std::nullopt},
        {"1024 replays of the whole media", replays, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = vmtest::withEditLists(second, c.edts);
        if (c.header)
            bytes = vmtest::withHeaderDuration(bytes, "mvhd", *c.header);
        const std::string in = writeMovie(dir / "in.mp4", bytes), out = dir / "out.3gp";
        const auto movie = qt::Movie::OpenMovieFile(in);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->GetMovieTimeScale(), 1000);
        // About a second: the media at normal speed (the sound with its
        // encoder's lead), never the list's claim.
        const qt::TimeValue length = movie->GetMovieDuration();
        EXPECT_GE(length, 900);
        for (const qt::Track &t : movie->Tracks()) {
            ASSERT_LE(qt::EditListDuration(t.edits), length);
            EXPECT_EQ(t.duration, qt::EditListDuration(t.edits));
        }
        ASSERT_LE(length, 1200);

        ASSERT_EQ(exportMovie(*movie, out, qt::FourCC("3gpp")), qt::noErr);
        EXPECT_NEAR(probed(out, "format"), static_cast<double>(length) / 1000.0, 0.15);
        EXPECT_LE(probed(out, "v:0"), static_cast<double>(length) / 1000.0 + 0.1);
        EXPECT_LE(probed(out, "a:0"), static_cast<double>(length) / 1000.0 + 0.1);
        std::filesystem::remove(out);
    }
}

// Where ffmpeg's own reading of stream (such as "v:0") of path ends it:
// its first time plus its length, seconds.
double streamEnd(const std::string &path, const std::string &stream) {
    const std::string line =
        fw::Shell::Run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                        "stream=start_time,duration", "-of", "csv=p=0", path},
                       60000)
            .output;
    const std::size_t comma = line.find(',');
    return comma == std::string::npos ? 0.0 : std::atof(line.c_str()) + std::atof(line.c_str() + comma + 1);
}

// A fragmented movie's media end where its fragments end, and the one
// reckoning holds it as any movie, whatever its movie extends header says:
// lists that claim far more than its six seconds of media, and headers of 0
// and of 49.7 days over them. The length is checked before the export runs
// (an export of a movie let run on does not end), and the export has it.
TEST(MovieLengthTest, AFragmentedMovieIsHeldLikeAnyOther) {
    vmtest::TempFolder dir;
    const std::string made = dir / "fragmented.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=15:duration=6", "-f", "lavfi", "-i",
                        "sine=duration=6", "-c:v", "libx264", "-c:a", "aac", "-movflags",
                        "frag_keyframe+empty_moov+default_base_moof", made}));
    const Bytes bytes = readFile(made);
    ASSERT_EQ(bytes.find("mehd"), Bytes::npos);
    const double media = std::max(streamEnd(made, "v:0"), streamEnd(made, "a:0"));
    ASSERT_NEAR(media, 6.1, 0.2);
    struct Case {
        const char *name;
        Bytes edts;    // the tracks' edit lists; empty: none
        Bytes mehd;    // the movie extends header; empty: none
        double length; // seconds
    };
    const Case cases[] = {
        {"no list and no header, as ffmpeg makes it", {}, {}, media},
        {"an empty edit of 2^63-1 units, then 6080 units of the media",
         vmtest::editsAtom(1, 2,
                           vmtest::elstEntry64(std::numeric_limits<std::int64_t>::max(), -1) +
                               vmtest::elstEntry64(6080, 0)),
         {},
         media + std::min(media, 6.08)},
        {"a segment three times the media",
         vmtest::editsAtom(0, 1, vmtest::elstEntry(3 * 6080, 0)),
         {},
         media},
        {"a header of 49.7 days", {}, fullAtom("mehd", be32(0xFFFFFFFFu)), media},
        {"a header of 0", {}, fullAtom("mehd", be32(0)), media},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = writeMovie(dir / "in.mp4",
                                          vmtest::withFragmentedEditLists(bytes, c.edts, c.mehd)),
                          out = dir / "out.3gp";
        const auto movie = qt::Movie::OpenMovieFile(in);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->GetMovieTimeScale(), 1000);
        const double length = static_cast<double>(movie->GetMovieDuration()) / 1000.0;
        EXPECT_NEAR(length, c.length, 0.02);
        if (std::fabs(length - c.length) > 0.02)
            continue;
        for (const qt::Track &t : movie->Tracks())
            EXPECT_EQ(t.duration, qt::EditListDuration(t.edits));
        ASSERT_EQ(exportMovie(*movie, out, qt::FourCC("3gpp")), qt::noErr);
        EXPECT_NEAR(probed(out, "format"), length, 0.15);
        EXPECT_LE(probed(out, "v:0"), length + 0.1);
        EXPECT_LE(probed(out, "a:0"), length + 0.1);
        std::filesystem::remove(out);
    }
}

// The length after an edit is reckoned as at open: a cut shortens the movie
// by what it cut, a paste lengthens it by what it put in, and the flattened
// and the exported movie have that length, also for a movie whose list
// claims far more than its media hold.
TEST(MovieLengthTest, ACutOrAPasteChangesTheLengthByWhatItMoves) {
    vmtest::TempFolder dir;
    const Bytes second = aSecond(dir);
    ASSERT_FALSE(second.empty());
    struct Case {
        const char *name;
        Bytes movie;
    };
    const Case cases[] = {
        {"a movie as ffmpeg makes it", second},
        {"a list of 2^32-1 units at rate 1/65536",
         vmtest::withEditLists(second, vmtest::editsAtom(0, 1, vmtest::elstEntry(0xFFFFFFFFu, 0, 1)))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = writeMovie(dir / "in.mp4", c.movie), flat = dir / "flat.mp4",
                          out = dir / "out.mp4";
        const auto movie = qt::Movie::OpenMovieFile(in);
        ASSERT_TRUE(movie);
        const qt::TimeValue length = movie->GetMovieDuration();
        ASSERT_GE(length, 900);
        ASSERT_LE(length, 1200);

        ASSERT_EQ(movie->DeleteMovieSegment(250, 250), qt::noErr);
        EXPECT_EQ(movie->GetMovieDuration(), length - 250);
        ASSERT_EQ(movie->UndoMovieEdit(), qt::noErr);
        EXPECT_EQ(movie->GetMovieDuration(), length);
        const auto piece = movie->CopyMovieSegment(0, 250);
        ASSERT_TRUE(piece);
        EXPECT_EQ(piece->GetMovieDuration(), 250);
        ASSERT_EQ(movie->InsertMovieSegment(*piece, 500), qt::noErr);
        ASSERT_EQ(movie->GetMovieDuration(), length + 250);
        for (const qt::Track &t : movie->Tracks())
            EXPECT_EQ(t.duration, qt::EditListDuration(t.edits));

        ASSERT_EQ(movie->FlattenMovieData(1, flat), qt::noErr);
        const auto reopened = qt::Movie::OpenMovieFile(flat);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->GetMovieDuration(), length + 250);
        ASSERT_EQ(exportMovie(*movie, out, qt::FourCC("mpg4")), qt::noErr);
        EXPECT_NEAR(probed(out, "format"), static_cast<double>(length + 250) / 1000.0, 0.15);
        std::filesystem::remove(flat);
        std::filesystem::remove(out);
    }
}

// Ordinary movies whose pictures are shown in another order than they are
// decoded, exported: no picture is lost (the export has at least as many as
// ffmpeg's own reading of the source shows), every one ffmpeg shows is in
// the export within one output frame of where ffmpeg shows it, and the
// first and last pictures are where ffmpeg has them.
TEST(MovieLengthTest, PicturesComeWhereFfmpegReadsThem) {
    vmtest::TempFolder dir;
    struct Case {
        const char *name;
        std::function<bool(const std::string &path)> make;
    };
    const Case cases[] = {
        // One picture a second, two B-frames, a key frame every fourth:
        // cut at 2.5 s without re-encoding, its one edit starts inside a
        // group of pictures whose key frame decodes before the cut.
        {"cut inside a group of pictures",
         [&](const std::string &path) {
             const std::string source = dir / "source.mp4";
             return ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=1:duration=15", "-c:v", "libx264",
                            "-bf", "2", "-g", "4", source}) &&
                    ffmpeg({"-ss", "2.5", "-i", source, "-c", "copy", path});
         }},
        // A fragmented movie: each track's edit list is one entry of no
        // length from the media time of its first shown sample on.
        {"fragmented, with edits of no length",
         [](const std::string &path) {
             return ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=1", "-f", "lavfi", "-i",
                            "sine=duration=1", "-c:v", "libx264", "-bf", "2", "-c:a", "aac", "-movflags",
                            "frag_keyframe+empty_moov+delay_moov+default_base_moof", path});
         }},
        // HEVC with B-frames and no edit list: its pictures show from two
        // frames in, and its headers give the length up to the last
        // picture's end, past the media's last decoding time.
        {"HEVC with B-frames, no edit list",
         [&](const std::string &path) {
             const std::string made = dir / "hevc.mp4";
             if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=1", "-c:v", "libx265",
                          "-x265-params", "log-level=error:bframes=4", "-use_editlist", "0", made}))
                 return false;
             const std::vector<double> shown = pictureTimes(made);
             if (shown.empty())
                 return false;
             const auto end = static_cast<std::uint32_t>(std::lround((shown.back() + 1.0 / 30) * 1000));
             writeMovie(path, vmtest::withHeaderDuration(
                                  vmtest::withHeaderDuration(readFile(made), "tkhd", end), "mvhd", end));
             return true;
         }},
        // Pictures of an intra-only codec, each pair shown the other way
        // round: the decoder hands each over as it decodes it, the later
        // picture first.
        {"pairs of pictures shown the other way round",
         [&](const std::string &path) {
             const std::string made = dir / "pairs.mov";
             if (!ffmpeg(
                     {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mjpeg", made}))
                 return false;
             const Bytes bytes = readFile(made);
             const std::size_t stts = bytes.rfind("stts"); // in the record, which comes last
             const auto count = static_cast<std::uint32_t>(vmtest::readBe(bytes, stts + 12, 4));
             const auto delta = static_cast<std::int32_t>(vmtest::readBe(bytes, stts + 16, 4));
             Bytes offsets;
             for (std::uint32_t i = 0; i < count; ++i)
                 offsets += be32(1) + be32(static_cast<std::uint32_t>(i % 2 == 0 ? delta : -delta));
             const Bytes ctts = atom("ctts", Bytes{1, 0, 0, 0} + be32(count) + offsets);
             writeMovie(path, vmtest::withSampleTableAtom(bytes, ctts));
             return count % 2 == 0;
         }},
        // 97 pictures of an intra-only codec: the first, then three groups
        // of 32, each decoded as a pyramid (its last picture, then the
        // middle of each half, of each quarter, ...): a group's first
        // picture comes after five later ones.
        {"groups of 32 pictures decoded as pyramids",
         [&](const std::string &path) {
             const std::string made = dir / "pyramid.mov";
             if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=24", "-frames:v", "97", "-c:v",
                          "mjpeg", made}))
                 return false;
             const Bytes bytes = readFile(made);
             const std::size_t stts = bytes.rfind("stts"); // in the record, which comes last
             const auto count = static_cast<std::uint32_t>(vmtest::readBe(bytes, stts + 12, 4));
             const auto delta = static_cast<std::int32_t>(vmtest::readBe(bytes, stts + 16, 4));
             std::vector<int> shown{0}; // the showing place of each picture, in decoding order
             const std::function<void(int, int)> halves = [&](int low, int high) {
                 if (low > high)
                     return;
                 const int middle = (low + high) / 2;
                 shown.push_back(middle);
                 halves(low, middle - 1);
                 halves(middle + 1, high);
             };
             for (int group = 0; group < 3; ++group) {
                 shown.push_back(32 * group + 32);
                 halves(32 * group + 1, 32 * group + 31);
             }
             Bytes offsets;
             for (std::size_t i = 0; i < shown.size(); ++i)
                 offsets +=
                     be32(1) + be32(static_cast<std::uint32_t>((shown[i] - static_cast<int>(i)) * delta));
             const Bytes ctts = atom("ctts", Bytes{1, 0, 0, 0} + be32(count) + offsets);
             writeMovie(path, vmtest::withSampleTableAtom(bytes, ctts));
             return count == shown.size();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir / "in.mp4", out = dir / "out.mov";
        ASSERT_TRUE(c.make(in));
        std::vector<double> expected = pictureTimes(in);
        ASSERT_GE(expected.size(), 10u);
        std::sort(expected.begin(), expected.end());
        const auto movie = qt::Movie::OpenMovieFile(in);
        ASSERT_TRUE(movie);
        ASSERT_EQ(exportMovie(*movie, out, qt::FourCC("MooV")), qt::noErr); // the source's rate
        std::vector<double> got = pictureTimes(out);
        ASSERT_FALSE(got.empty());
        std::sort(got.begin(), got.end());
        const double slack = frameOf(out) + 0.002;
        EXPECT_GE(got.size(), expected.size()) << "pictures lost";
        EXPECT_NEAR(got.front(), expected.front(), slack);
        EXPECT_NEAR(got.back(), expected.back(), slack);
        for (const double t : expected) {
            const auto near = std::lower_bound(got.begin(), got.end(), t - slack);
            EXPECT_TRUE(near != got.end() && *near <= t + slack) << "no picture near " << t << " s";
        }
        std::filesystem::remove(out);
    }
}

// The pictures of path's video as ffmpeg decodes them, in showing order,
// each of gray pixels; raw is a scratch file.
std::vector<Bytes> grayPictures(const std::string &path, const std::string &raw, std::size_t pixels) {
    std::vector<Bytes> out;
    if (!ffmpeg({"-i", path, "-f", "rawvideo", "-pix_fmt", "gray", "-fps_mode", "passthrough", raw}))
        return out;
    const Bytes bytes = readFile(raw);
    for (std::size_t at = 0; at + pixels <= bytes.size(); at += pixels)
        out.push_back(bytes.substr(at, pixels));
    return out;
}

// The index of the picture of pictures most like picture.
std::size_t likest(const Bytes &picture, const std::vector<Bytes> &pictures) {
    std::size_t best = 0;
    long bestDistance = -1;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        long distance = 0;
        for (std::size_t k = 0; k < picture.size() && k < pictures[i].size(); ++k)
            distance += std::abs(static_cast<int>(static_cast<unsigned char>(picture[k])) -
                                 static_cast<unsigned char>(pictures[i][k]));
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// An edit that starts in a movie's last group of pictures exports the
// pictures it plays, each the source's picture of its time: also when the
// movie marks every sample as a key frame (its sample table has no sync
// samples), so that the seek lands on a picture the decoder cannot start
// from and none comes from there to the end of the file.
TEST(MovieLengthTest, AnEditInTheLastGroupOfPicturesExportsItsPictures) {
    vmtest::TempFolder dir;
    const std::string source = dir / "source.mp4";
    // Ten pictures a second, in three groups of ten, with B-frames.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=3", "-c:v", "libx264",
                        "-bf", "2", "-g", "10", source}));
    const Bytes marked = readFile(source);
    const std::size_t stss = marked.rfind("stss"); // in the record, which comes last
    ASSERT_NE(stss, Bytes::npos);
    Bytes unmarked = marked;
    unmarked.replace(stss, 4, "free");
    const std::vector<Bytes> pictures = grayPictures(source, dir / "source.gray", 64 * 48);
    ASSERT_EQ(pictures.size(), 30u);
    struct Case {
        const char *name;
        const Bytes &movie;
        int from; // the edit's start, a tenth of a second each
    };
    const Case cases[] = {
        {"at the last key frame", marked, 20},
        {"inside the last group", marked, 25},
        {"at the last picture", marked, 29},
        {"at the last key frame, every sample marked a key frame", unmarked, 20},
        {"inside the last group, every sample marked a key frame", unmarked, 25},
        {"at the last picture, every sample marked a key frame", unmarked, 29},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = writeMovie(dir / "in.mp4", c.movie), out = dir / "out.mov";
        const auto movie = qt::Movie::OpenMovieFile(in);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->GetMovieTimeScale(), 1000);
        ASSERT_EQ(movie->DeleteMovieSegment(0, 100 * c.from), qt::noErr);
        ASSERT_EQ(exportMovie(*movie, out, qt::FourCC("MooV")), qt::noErr); // the source's rate
        const std::vector<Bytes> got = grayPictures(out, dir / "out.gray", 64 * 48);
        ASSERT_EQ(got.size(), static_cast<std::size_t>(30 - c.from));
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(likest(got[i], pictures), static_cast<std::size_t>(c.from) + i) << "picture " << i;
        std::filesystem::remove(out);
    }

    // A movie whose video gives no picture at all, from anywhere, is an
    // export error, not a movie exported without its video.
    Bytes blank = marked;
    const std::size_t mdat = blank.find("mdat");
    ASSERT_LT(mdat, stss);
    std::fill(blank.begin() + static_cast<std::ptrdiff_t>(mdat + 4),
              blank.begin() + static_cast<std::ptrdiff_t>(mdat - 4 + vmtest::readBe(blank, mdat - 4, 4)),
              '\0');
    const auto movie = qt::Movie::OpenMovieFile(writeMovie(dir / "in.mp4", blank));
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->DeleteMovieSegment(0, 2500), qt::noErr);
    std::vector<std::string> warnings;
    const std::string out = dir / "out.mov";
    EXPECT_EQ(qt::ExportMovieToFile(*movie, out, qt::DefaultExportSettings(qt::FourCC("MooV")), warnings),
              qt::invalidMovie);
    EXPECT_EQ(warnings.empty() ? "" : warnings.back(),
              "A>Export: no picture of the movie's video can be decoded where its edits lead");
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
