// Edit lists: ranges taken, removed and put in at movie times, and the bound
// on how many segments a track holds, for movies made by ffmpeg and by hand;
// lists from outside (long, far past the media, with empty stretches) read by
// the toolbox alone, in bounded memory, for export, flattening and editing.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "QuickTimeTestSupport.h"
#include "platform/quicktime/FlattenMovie.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MovieController.h"
#include "platform/quicktime/MovieEdits.h"
#include "platform/quicktime/MovieExport.h"
#include "tests/support/EditListBytes.h"
#include "tests/support/SharedTestData.h"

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

    // Segments from outside play at normal speed, held to the media: one
    // past their end goes, one that runs past it ends there (whatever its
    // rate), an empty one lasts no longer than the longest media, and one
    // that fits stays as it is. Unknown media hold nothing.
    const EditList far{{20000, -1, kNormal}, {4000000, 8000, kNormal}, {10, 99999, kNormal},
                       {500, 0, 0},          {4000000, 0, 1},          {2000, 0, 0x7FFF0000}};
    EXPECT_EQ(qt::EditListHeldToMedia(far, 80000, 10000, scales), (EditList{{10000, -1, kNormal},
                                                                            {9000, 8000, kNormal},
                                                                            {500, 0, kNormal},
                                                                            {10000, 0, kNormal},
                                                                            {2000, 0, kNormal}}));
    EXPECT_EQ(qt::EditListHeldToMedia(far, 0, 0, scales), (EditList{{20000, -1, kNormal},
                                                                    {4000000, 8000, kNormal},
                                                                    {10, 99999, kNormal},
                                                                    {500, 0, kNormal},
                                                                    {4000000, 0, kNormal},
                                                                    {2000, 0, kNormal}}));
    EXPECT_EQ(qt::EditListHeldToMedia(offset, 80000 + 32000, 14000, scales), offset);
    EXPECT_EQ(qt::TimeSum(std::numeric_limits<qt::TimeValue>::max(), 1),
              std::numeric_limits<qt::TimeValue>::max());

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

// The peak resident size of this process so far, in bytes.
long peakResident() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// Movies whose lists come from outside: a million segments, and segments
// that claim 49.7 days or 2^63 units of a one-second movie. Each is read,
// exported, flattened and edited in bounded memory, or refused with the
// toolbox's error; a held movie keeps its real length through a cut, and
// its controller stays at its end when stepped past it.
TEST(EditListTest, ListsFromOutsideAreHeldOrRefused) {
    vmtest::TempFolder dir;
    const std::string made = dir / "made.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", made}));
    const Bytes bytes = readFile(made);
    const Bytes million = [] {
        Bytes entries;
        entries.reserve(12'000'000);
        for (int i = 0; i < 1'000'000; ++i)
            entries += vmtest::elstEntry(1, i % 500);
        return vmtest::editsAtom(0, 1'000'000, entries);
    }();
    struct Case {
        const char *name;
        Bytes edts;
        bool held; // false: refused
    };
    const Case cases[] = {
        {"a million segments", million, false},
        {"49.7 days", vmtest::editsAtom(0, 1, vmtest::elstEntry(0xFFFFFFFFu, 0)), true},
        {"2^63 units",
         vmtest::editsAtom(1, 1, vmtest::elstEntry64(std::numeric_limits<std::int64_t>::max(), 0)), true},
    };
    const long before = peakResident();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir / "in.mp4", out = dir / "out.3gp", flat = dir / "flat.mp4";
        std::ofstream(in, std::ios::binary | std::ios::trunc) << vmtest::withEditLists(bytes, c.edts);
        const auto movie = qt::Movie::OpenMovieFile(in);
        ASSERT_TRUE(movie);
        std::vector<std::string> warnings;
        const qt::OSErr exported =
            qt::ExportMovieToFile(*movie, out, qt::DefaultExportSettings(qt::FourCC("3gpp")), warnings);
        ASSERT_EQ(movie->FlattenMovieData(1, flat), qt::noErr);
        if (!c.held) {
            EXPECT_EQ(exported, qt::invalidMovie);
            EXPECT_EQ(warnings.empty() ? "" : warnings.back(),
                      "A>Export: a track's edit list is longer than 1024 segments");
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_EQ(movie->DeleteMovieSegment(0, 250), qt::paramErr);
            continue;
        }
        EXPECT_EQ(exported, qt::noErr);
        EXPECT_LE(movie->GetMovieDuration(), 1100);
        EXPECT_NEAR(probed(out, "v:0"), 1.0, 0.15);
        EXPECT_NEAR(probed(out, "a:0"), 1.0, 0.15);

        // A cut keeps the real length (the longest track's), and so does the
        // flattened cut.
        ASSERT_EQ(movie->DeleteMovieSegment(0, 250), qt::noErr);
        qt::TimeValue longest = 0;
        for (const qt::Track &t : movie->Tracks())
            longest = std::max(longest, t.duration);
        EXPECT_EQ(movie->GetMovieDuration(), longest);
        EXPECT_LE(longest, 1100 - 250);
        EXPECT_EQ(movie->FlattenMovieData(1, flat), qt::noErr);
        EXPECT_NEAR(probed(flat, "format"), static_cast<double>(longest) / 1000.0, 0.01);

        // Stepping past the end stays there.
        qt::MovieController controller(movie.get());
        movie->GoToEndOfMovie();
        std::int32_t steps = 1;
        controller.MCDoAction(qt::mcActionStep, &steps);
        EXPECT_EQ(movie->GetMovieTime(), movie->GetMovieDuration());
        steps = std::numeric_limits<std::int32_t>::max();
        controller.MCDoAction(qt::mcActionStep, &steps);
        EXPECT_EQ(movie->GetMovieTime(), movie->GetMovieDuration());
    }
    EXPECT_LT(peakResident() - before, 256L << 20) << "bytes more at the peak";
}

// An empty stretch in the middle of a track (a paste past the end of the
// shorter video) shows nothing in the flattened movie: opened again and
// exported unedited, the stretch is black, not a picture from elsewhere.
TEST(EditListTest, AnEmptyStretchOfAReopenedMovieExportsBlack) {
    vmtest::TempFolder dir;
    const std::string made = dir / "made.mov", gap = dir / "gap.mov", out = dir / "out.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                        "sine=duration=2:sample_rate=8000", "-c:v", "mjpeg", "-c:a", "pcm_s16le", made}));
    {
        const auto movie = qt::Movie::OpenMovieFile(made);
        ASSERT_TRUE(movie);
        ASSERT_EQ(movie->GetMovieTimeScale(), 1000);
        const auto piece = movie->CopyMovieSegment(0, 500);
        ASSERT_TRUE(piece);
        ASSERT_EQ(movie->InsertMovieSegment(*piece, 1500), qt::noErr);
        ASSERT_EQ(movie->FlattenMovieData(1, gap), qt::noErr);
    }
    const auto reopened = qt::Movie::OpenMovieFile(gap);
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->IsEdited());
    std::vector<std::string> warnings;
    ASSERT_EQ(qt::ExportMovieToFile(*reopened, out, qt::DefaultExportSettings(qt::FourCC("mpg4")), warnings),
              qt::noErr);
    // The mean brightness of the exported pictures, a tenth of a second each.
    const std::string frames = dir / "frames.gray";
    ASSERT_TRUE(
        ffmpeg({"-i", out, "-vf", "fps=10,scale=32:24", "-f", "rawvideo", "-pix_fmt", "gray", frames}));
    const Bytes pixels = readFile(frames);
    auto brightness = [&](std::size_t tenth) {
        const std::size_t size = 32 * 24;
        if (pixels.size() < (tenth + 1) * size)
            return -1.0;
        double sum = 0;
        for (std::size_t i = tenth * size; i < (tenth + 1) * size; ++i)
            sum += static_cast<std::uint8_t>(pixels[i]);
        return sum / size;
    };
    EXPECT_GT(brightness(5), 40.0) << "the picture of the media";
    for (std::size_t tenth = 10; tenth < 15; ++tenth)
        EXPECT_LT(brightness(tenth), 24.0) << "black in the empty stretch, at tenth " << tenth;
    EXPECT_GT(brightness(17), 40.0) << "the pasted picture";
}

// Every sample of each stream of path as ffmpeg's own reading gives them
// (its edit lists not applied), stream by stream in order: its size and
// checksum.
std::map<std::string, std::vector<std::string>> packetsOf(const std::string &path) {
    std::istringstream lines(fw::Shell::Run({"ffmpeg", "-nostdin", "-v", "quiet", "-ignore_editlist", "1",
                                             "-i", path, "-map", "0", "-c", "copy", "-f", "framemd5", "-"},
                                            60000)
                                 .output);
    std::map<std::string, std::vector<std::string>> streams;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field);
        if (fields.size() == 6)
            streams[fields[0]].push_back(fields[4] + fields[5]);
    }
    return streams;
}

// The top-level atom types of a file, in order.
std::vector<std::string> topLevelTypes(const Bytes &bytes) {
    std::vector<std::string> types;
    for (std::size_t pos = 0; pos + 8 <= bytes.size();) {
        const std::uint64_t size = vmtest::readBe(bytes, pos, 4);
        types.push_back(bytes.substr(pos + 4, 4));
        if (size < 8)
            break;
        pos += size;
    }
    return types;
}

// The times (seconds, ascending) at which ffmpeg's own reading of path shows
// its pictures.
std::vector<double> shownTimes(const std::string &path) {
    std::vector<double> times = pictureTimes(path);
    std::sort(times.begin(), times.end());
    return times;
}

// Whether two lists of times (seconds, ascending) agree, each within slack,
// counted from their first.
bool sameSpacing(const std::vector<double> &a, const std::vector<double> &b, double slack) {
    return a.size() == b.size() &&
           (a.empty() || std::equal(a.begin(), a.end(), b.begin(), [&](double x, double y) {
                return std::fabs((x - a.front()) - (y - b.front())) <= slack;
            }));
}

// Flattening a fragmented movie writes a plain one: its record first, every
// sample of its fragments in its sample tables and in its media data bit for
// bit, no fragment, no movie extends. Opened again it lasts as long, with
// the same lists (its video's starting with videoStart ms of nothing when
// the fragments start its media that late, two seconds or more), and
// ffmpeg's own reading lasts as long and shows the same pictures, as far
// apart. So it is with a second cut out at one second: the plain movie has
// the cut's lists and length.
void flattensIntoAPlainMovie(const std::string &in, const vmtest::TempFolder &dir,
                             qt::TimeValue videoStart = 0) {
    const std::string flat = dir / "flat.mp4", cut = dir / "cut.mp4";
    const auto movie = qt::Movie::OpenMovieFile(in);
    ASSERT_TRUE(movie);
    ASSERT_TRUE(movie->IsFragmented());
    const qt::TimeValue length = movie->GetMovieDuration();
    ASSERT_GE(length, 2500);
    const auto packets = packetsOf(in);
    ASSERT_FALSE(packets.empty());

    const auto plainOf = [&](const qt::Movie &from, const std::string &path, qt::TimeValue emptyStart) {
        ASSERT_EQ(const_cast<qt::Movie &>(from).FlattenMovieData(1, path), qt::noErr)
            << ::testing::PrintToString(qt::TakeMoviesWarnings());
        const Bytes bytes = readFile(path);
        const std::vector<std::string> types = topLevelTypes(bytes);
        ASSERT_GE(types.size(), 2u);
        EXPECT_EQ(types[types[0] == "ftyp" ? 1 : 0], "moov");
        EXPECT_EQ(std::count(types.begin(), types.end(), "moof"), 0);
        EXPECT_EQ(bytes.find("mvex"), Bytes::npos);
        const auto copied = packetsOf(path);
        for (const auto &[stream, list] : packets)
            EXPECT_TRUE(copied.count(stream) && copied.at(stream) == list)
                << "stream " << stream << ": " << list.size() << " packets, "
                << (copied.count(stream) ? copied.at(stream).size() : 0) << " in the plain movie, or others";
        EXPECT_EQ(copied.size(), packets.size());
        const auto reopened = qt::Movie::OpenMovieFile(path);
        ASSERT_TRUE(reopened);
        EXPECT_FALSE(reopened->IsFragmented());
        EXPECT_EQ(reopened->GetMovieDuration(), from.GetMovieDuration());
        ASSERT_EQ(reopened->Tracks().size(), from.Tracks().size());
        for (std::size_t i = 0; i < from.Tracks().size(); ++i) {
            const qt::Track &track = reopened->Tracks()[i];
            if (emptyStart == 0) {
                EXPECT_EQ(track.edits, from.Tracks()[i].edits) << "track " << i;
            } else if (track.media.type == qt::VideoMediaType) {
                ASSERT_FALSE(track.edits.empty());
                EXPECT_EQ(track.edits.front(), (Edit{emptyStart, -1, kNormal}));
            }
        }
        const std::string probe =
            fw::Shell::Run(
                {"ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of", "csv=p=0", path}, 60000)
                .output;
        EXPECT_NEAR(std::atof(probe.c_str()), static_cast<double>(from.GetMovieDuration()) / 1000.0, 0.01);
    };
    {
        SCOPED_TRACE("as it is");
        plainOf(*movie, flat, videoStart);
        const std::vector<double> shown = shownTimes(in), got = shownTimes(flat);
        ASSERT_GE(shown.size(), 30u);
        EXPECT_TRUE(sameSpacing(got, shown, 0.002))
            << ::testing::PrintToString(got) << " where " << ::testing::PrintToString(shown);
    }
    SCOPED_TRACE("with a second cut out");
    ASSERT_EQ(movie->DeleteMovieSegment(1000, 1000), qt::noErr);
    EXPECT_EQ(movie->GetMovieDuration(), length - 1000);
    plainOf(*movie, cut, videoStart > 0 ? videoStart - 1000 : 0);
}

// fragmented with every fragment's decoding time (tfdt) later by units.
Bytes withFragmentsLater(const Bytes &fragmented, std::uint64_t units) {
    Bytes out = fragmented;
    for (std::size_t pos = 0; pos + 8 <= out.size();) {
        const std::size_t size = static_cast<std::size_t>(vmtest::readBe(out, pos, 4));
        if (size < 8)
            break;
        if (out.compare(pos + 4, 4, "moof") == 0)
            for (std::size_t t = out.find("tfdt", pos); t != Bytes::npos && t < pos + size;
                 t = out.find("tfdt", t + 4)) {
                const int width = out[t + 4] == 1 ? 8 : 4;
                out.replace(t + 8, width, vmtest::be(vmtest::readBe(out, t + 8, width) + units, width));
            }
        pos += size;
    }
    return out;
}

TEST(EditListTest, AFragmentedMovieFlattensIntoAPlainOne) {
    vmtest::TempFolder dir;
    const auto made = [&](const std::string &flags) {
        const std::string path = dir / ("made-" + flags + ".mp4");
        EXPECT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=15:duration=4", "-f", "lavfi", "-i",
                            "sine=duration=4", "-c:v", "libx264", "-g", "30", "-c:a", "aac", "-movflags",
                            flags, path}));
        return readFile(path);
    };
    const Bytes afterEmptyRecord = made("frag_keyframe+empty_moov");
    struct Case {
        const char *name;
        Bytes movie;
        qt::TimeValue videoStart; // ms
    };
    const Case cases[] = {
        // ffmpeg's own: each fragment's data at an offset from the file's start.
        {"fragments after an empty record", afterEmptyRecord, 0},
        // The first group of pictures in the record, the rest in fragments.
        {"fragments after samples of the record", made("frag_keyframe"), 0},
        // The media of each track start later than its time 0 (the video's,
        // of time scale 15360, two seconds): the plain tables start at 0,
        // and the lists move with them.
        {"fragments that start later than their media's time 0",
         withFragmentsLater(afterEmptyRecord, 2 * 15360), 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir / "in.mp4";
        std::ofstream(in, std::ios::binary | std::ios::trunc) << c.movie;
        flattensIntoAPlainMovie(in, dir, c.videoStart);
    }
}

// The same for a real fragmented H.264 movie from another project's tests,
// its movie header's type mended (the file spells it "m\1hd").
TEST(EditListTest, ARealFragmentedMovieFlattensIntoAPlainOne) {
    VM_SKIP_WITHOUT_SHARED_TESTDATA();
    vmtest::TempFolder dir;
    Bytes bytes = readFile(vmtest::SharedMp4Folder() / "mp4parse" / "no_timescale.mp4");
    const std::size_t header = bytes.find(Bytes("m\1hd", 4));
    ASSERT_NE(header, Bytes::npos);
    bytes.replace(header, 4, "mvhd");
    const std::string in = dir / "in.mp4";
    std::ofstream(in, std::ios::binary) << bytes;
    flattensIntoAPlainMovie(in, dir);
}

} // namespace
