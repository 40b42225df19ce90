// The movie toolbox: atom containers, movies opened from files with their
// header fields, the exporter registry, the controller's state, pictures,
// and hostile files through open, flattening and export.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "QuickTimeTestSupport.h"
#include "platform/quicktime/AtomBytes.h"
#include "platform/quicktime/AtomContainer.h"
#include "platform/quicktime/Components.h"
#include "platform/quicktime/FlattenMovie.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MovieController.h"
#include "platform/quicktime/MovieExport.h"
#include "platform/quicktime/PictureFit.h"

namespace {

namespace fs = std::filesystem;
using namespace qttest;

// Runs the qt:: movie layer on containers built in memory and on media that ffmpeg makes in a
// temporary folder, and compares the results with numbers worked out by hand. Each test builds its
// own container, controller or folder, so none depends on another having run. The toolbox's last
// error is the one thing they have in common, and GetMoviesError() is read right after the call
// that sets it. The later tests overwrite chosen atom fields or cut files short, then check error
// codes, messages and what is left on disk.
TEST(AtomContainerTest, ChildrenAreWalkedInOrderAndDataIsCopied) {
    qt::QTAtomContainer c;
    // Atom 0 plays two parts: as a parent it is the container's top level, as a result it means
    // there is no such atom. An empty container therefore answers 0 at the first step of a walk.
    EXPECT_EQ(c.QTNextChildAnyType(0, 0), 0);
    const qt::QTAtom a = c.QTInsertChild(0, qt::FourCC("aaaa"), 5, 0, std::string("\1\2\3\4\5\6", 6));
    const qt::QTAtom b = c.QTInsertChild(0, qt::FourCC("bbbb"), -3, 0, std::nullopt);
    const qt::QTAtom first = c.QTInsertChild(0, qt::FourCC("zero"), 1, 1, std::nullopt);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    std::vector<qt::QTAtom> order;
    // Passing 0 as the previous atom starts the walk, passing the last result goes on, and a
    // result of 0 ends it.
    for (qt::QTAtom x = c.QTNextChildAnyType(0, 0); x; x = c.QTNextChildAnyType(0, x))
        order.push_back(x);
    EXPECT_EQ(order, (std::vector<qt::QTAtom>{first, a, b})) << "index 1 goes first, 0 appends";
    qt::QTAtomType type = 0;
    qt::QTAtomID id = 0;
    ASSERT_TRUE(c.QTGetAtomTypeAndID(b, type, id));
    EXPECT_EQ(type, qt::FourCC("bbbb"));
    EXPECT_EQ(id, -3);
    EXPECT_EQ(c.QTGetAtomDataPtr(a), std::string("\1\2\3\4\5\6", 6));
    // b was inserted without data and gives nullopt back, not an empty string.
    EXPECT_EQ(c.QTGetAtomDataPtr(b), std::nullopt);
    // A leaf with data takes no children; references stay valid after a removal.
    EXPECT_EQ(c.QTInsertChild(a, qt::FourCC("kid "), 1, 0, std::nullopt), 0);
    // With the front atom gone, a must still name the same atom: it is now the first child and
    // keeps its six bytes. Atom numbers are therefore not positions in the list.
    EXPECT_TRUE(c.QTRemoveAtom(first));
    EXPECT_EQ(c.QTNextChildAnyType(0, 0), a);
    EXPECT_EQ(c.QTGetAtomDataPtr(a)->size(), 6u);
    EXPECT_EQ(c.QTInsertChild(999, qt::FourCC("none"), 1, 0, std::nullopt), 0);
}

// Inserts blobs of 1 MiB until one is refused: sixteen go in and the seventeenth returns 0.
// Without a limit the loop would not end. The blobs share one type and the ID 1, so duplicates are
// accepted on the way.
TEST(AtomContainerTest, ItIsBoundedInAtomsAndBytes) {
    qt::QTAtomContainer c;
    const std::string mib(1 << 20, 'x');
    int inserted = 0;
    while (c.QTInsertChild(0, qt::FourCC("blob"), 1, 0, mib) != 0)
        ++inserted;
    EXPECT_EQ(inserted, 16);
    // The refused insertion is the last toolbox call before this line, so this is its error. A
    // call put in between could replace it.
    EXPECT_EQ(qt::GetMoviesError(), qt::paramErr);
}

TEST(ComponentRegistryTest, OurExportersOpenAndOthersDoNot) {
    const auto exporters = qt::FindComponents(qt::MovieExportType);
    // The count is exact, so registering another exporter means changing it together with the list
    // of subtypes below.
    ASSERT_EQ(exporters.size(), 3u);
    for (const char *sub : {"3gpp", "mpg4", "MooV"}) {
        const auto e = qt::OpenDefaultComponent(qt::MovieExportType, qt::OSTypeFromString(sub));
        ASSERT_TRUE(e) << sub;
        EXPECT_EQ(e->Description().componentManufacturer, qt::kVidmoriManufacturer);
    }
    // A three-letter code is filled up with a space, so this asks for "mp4 ", which is a different
    // subtype from the "mpg4" found above.
    EXPECT_FALSE(qt::OpenDefaultComponent(qt::MovieExportType, qt::OSTypeFromString("mp4")));
    EXPECT_EQ(qt::GetMoviesError(), qt::badComponentType);
    EXPECT_EQ(qt::OSTypeFromString("mp4"), qt::FourCC("mp4 "));
    qt::ComponentIterator it;
    int n = 0;
    while (it.NextComponentOfType(qt::MovieImportType))
        ++n;
    EXPECT_GT(n, 10) << "libavformat's demuxers are the importers";
}

TEST(MovieTest, AMoviesHeadersTracksAndMediaAreRead) {
    vmtest::TempFolder dir;
    const std::string path = dir / "m.mov";
    ASSERT_TRUE(
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=10", "-f", "lavfi", "-i", "sine", "-t", "2",
                "-c:v", "mpeg4", "-c:a", "aac", "-metadata", "creation_time=2020-01-02T03:04:05Z", path}));
    // Starts at 1 so that the noErr expected below proves that OpenMovieFile wrote it.
    qt::OSErr err = 1;
    const auto movie = qt::Movie::OpenMovieFile(path, &err);
    ASSERT_TRUE(movie);
    EXPECT_EQ(err, qt::noErr);
    EXPECT_TRUE(movie->IsIsoMedia());
    EXPECT_EQ(movie->GetMovieTimeScale(), 1000);
    // Two seconds at 1000 units a second make 2000. The tolerance of 50 is there because AAC sound
    // comes in whole frames and need not end exactly at two seconds.
    EXPECT_NEAR(static_cast<double>(movie->GetMovieDuration()), 2000, 50);
    // 2020-01-02T03:04:05Z in seconds since 1904.
    EXPECT_EQ(movie->GetMovieCreationTime(), 3660779045u);
    ASSERT_EQ(movie->GetMovieTrackCount(), 2);
    // Tracks are counted from 1, so 1 and 2 exist here while 0 and 3 give null. The dereference
    // relies on the count asserted just above.
    const qt::Track &video = *movie->GetMovieIndTrack(1);
    EXPECT_EQ(video.media.type, qt::VideoMediaType);
    EXPECT_TRUE(video.enabled);
    // The width is 16.16 fixed point: 96 pixels are held as 96 * 65536 = 6291456, and the shift
    // drops the fraction.
    EXPECT_EQ(video.width >> 16, 96);
    // The rectangle lists top, left, bottom, right, so the height 64 comes before the width 96.
    EXPECT_EQ(movie->GetMovieBox(), (qt::Rect{0, 0, 64, 96}));
    EXPECT_EQ(movie->GetMovieIndTrack(2)->media.type, qt::SoundMediaType);
    // Volume is 8.8 fixed point, so 256 is 1.0.
    EXPECT_EQ(movie->GetMovieIndTrack(2)->volume, 256);
    EXPECT_EQ(movie->GetMovieIndTrack(3), nullptr);
    EXPECT_EQ(movie->GetMovieIndTrack(0), nullptr);

    // Times in seconds are clamped to the movie.
    EXPECT_EQ(movie->TimeValueFromSeconds(-1), 0);
    EXPECT_EQ(movie->TimeValueFromSeconds(1.25), 1250);
    EXPECT_EQ(movie->TimeValueFromSeconds(99), movie->GetMovieDuration());

    // The time is in the movie's own scale, so 1000 is one second in. Pixels take three bytes each
    // and rows have no padding: 96 * 64 * 3 = 18432 bytes.
    const auto picture = movie->GetMoviePict(1000);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 96);
    EXPECT_EQ(picture->height, 64);
    EXPECT_EQ(picture->rgb.size(), 96u * 64u * 3u);
}

TEST(MovieTest, MissingAndNonMovieFilesAreTold) {
    vmtest::TempFolder dir;
    qt::OSErr err = 0;
    EXPECT_FALSE(qt::Movie::OpenMovieFile(dir / "lost.mov", &err));
    EXPECT_EQ(err, qt::fnfErr);
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // file is opened as a movie.
    std::ofstream(dir / "t.txt") << "plain text, not a movie, long enough for the probe to look at it";
    EXPECT_FALSE(qt::Movie::OpenMovieFile(dir / "t.txt", &err));
    EXPECT_EQ(err, qt::noMovieFound);
    EXPECT_EQ(qt::GetMoviesError(), qt::noMovieFound);
}

TEST(MovieExportTest, APictureKeepsItsShapeInAFixedFrame) {
    struct Case {
        int width, height, pixelNum, pixelDen, frameWidth, frameHeight;
        qt::PictureRect place;
    };
    // A place is x, y, width, height. The picture is scaled to the tighter side, then sizes and
    // offsets go down to even numbers. 1080x1920 in 320x240 gives 240 * 1080 / 1920 = 135, so 134
    // wide, and (320 - 134) / 2 = 93, so 92 from the left. With 32:27 pixels, 720 counts as 853.3
    // wide; 176 * 480 / 853.3 = 99 becomes 98 lines, starting at 22 and not 23.
    const Case cases[] = {
        {1920, 1080, 1, 1, 320, 240, {0, 30, 320, 180}}, // wide: bands above and below
        {1080, 1920, 1, 1, 320, 240, {92, 0, 134, 240}}, // portrait: bands left and right
        {640, 480, 1, 1, 320, 240, {0, 0, 320, 240}},    // the frame's own shape fills it
        {720, 480, 32, 27, 176, 144, {0, 22, 176, 98}},  // wide pixels count as shown
        {720, 480, 0, 1, 720, 480, {0, 0, 720, 480}},    // unknown pixel shape: square
        {8192, 2, 1, 1, 176, 144, {0, 70, 176, 2}},      // never thinner than two lines
    };
    for (const Case &c : cases)
        EXPECT_EQ(qt::FitPicture(c.width, c.height, c.pixelNum, c.pixelDen, c.frameWidth, c.frameHeight),
                  c.place)
            << c.width << "x" << c.height << " in " << c.frameWidth << "x" << c.frameHeight;
}

// A 3GPP export to 320x240 of a wide, a portrait and a wide-pixel movie: the
// picture keeps its shape and the bands are black, as ffmpeg's pad does.
TEST(MovieExportTest, AFixedFrameSizeLetterboxesAndPillarboxes) {
    struct Case {
        const char *name;
        const char *filter;
        // bandsAbove stands for bands at top and bottom together, bandsBeside for left and right
        // together.
        bool bandsAbove, bandsBeside;
    };
    // In 320x240 the wide clip keeps 320x180 and leaves 30 lines above and below. The portrait
    // clip comes to about 135x240, with some 92 columns free at each side. The 160x180 clip has
    // pixels twice as wide as high, so it shows as 320x180 and needs the same bands as the first.
    // The 160x120 clip is enlarged to fill the frame.
    const Case cases[] = {
        {"wide", "color=c=white:size=320x180:rate=5,format=yuv420p", true, false},
        {"portrait", "color=c=white:size=180x320:rate=5,format=yuv420p", false, true},
        {"wide-pixels", "color=c=white:size=160x180:rate=5,format=yuv420p,setsar=2", true, false},
        {"four-three", "color=c=white:size=160x120:rate=5,format=yuv420p", false, false},
    };
    vmtest::TempFolder dir;
    for (const Case &c : cases) {
        const std::string in = dir / (std::string(c.name) + ".mp4");
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", c.filter, "-t", "1", "-c:v", "mpeg4", in})) << c.name;
        const auto movie = qt::Movie::OpenMovieFile(in);
        ASSERT_TRUE(movie) << c.name;
        qt::ExportSettings settings = qt::DefaultExportSettings(qt::FourCC("3gpp"));
        settings.width = 320;
        settings.height = 240;
        const std::string out = dir / (std::string(c.name) + ".3gp");
        std::vector<std::string> warnings;
        ASSERT_EQ(qt::ExportMovieToFile(*movie, out, settings, warnings), qt::noErr) << c.name;
        // The first picture's luma plane, 320x240 bytes: black is 16, white 235.
        const auto luma = fw::Shell::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", out, "-frames:v", "1",
                                          "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                                         60000);
        // The lambda below indexes the bytes without a bounds check, so the size has to be
        // asserted first. It also shows that the export has the size asked for.
        ASSERT_EQ(luma.output.size(), 320u * 240u) << c.name;
        // The cast matters where char is signed: white at 235 would read as -21 and pass for
        // black.
        auto at = [&](int x, int y) { return static_cast<unsigned char>(luma.output[y * 320 + x]); };
        EXPECT_GT(at(160, 120), 200) << c.name << ": the middle is the picture";
        // The samples lie two pixels in from the edges, well inside bands of 30 lines or some 92
        // columns. Comparing darkness with the flag works both ways: a missing band fails, and so
        // does a band where the picture should reach the edge.
        EXPECT_EQ(at(160, 2) < 40, c.bandsAbove) << c.name << ": top edge " << int(at(160, 2));
        EXPECT_EQ(at(160, 237) < 40, c.bandsAbove) << c.name << ": bottom edge";
        EXPECT_EQ(at(2, 120) < 40, c.bandsBeside) << c.name << ": left edge " << int(at(2, 120));
        EXPECT_EQ(at(317, 120) < 40, c.bandsBeside) << c.name << ": right edge";
    }
}

TEST(MovieControllerTest, ActionsKeepTheirState) {
    qt::Movie movie;
    // The controller is given the movie's address; movie is declared first, so it is destroyed
    // after the controller.
    qt::MovieController mc(&movie);
    bool flag = true;
    mc.MCDoAction(qt::mcActionSetKeysEnabled, &flag);
    bool got = false;
    mc.MCDoAction(qt::mcActionGetKeysEnabled, &got);
    EXPECT_TRUE(got);
    std::int16_t volume = 200;
    mc.MCDoAction(qt::mcActionSetVolume, &volume);
    // Overwritten so that the 200 expected below has to come from the controller.
    volume = -1;
    mc.MCDoAction(qt::mcActionGetVolume, &volume);
    EXPECT_EQ(volume, 200);
    mc.MCDoAction(qt::mcActionSetLooping, &flag);
    EXPECT_TRUE(mc.Looping());
    EXPECT_NE(mc.MCGetControllerInfo() & qt::mcInfoIsLooping, 0);
    qt::Rect grow{0, 0, 16, 16};
    mc.MCDoAction(qt::mcActionSetGrowBoxBounds, &grow);
    EXPECT_EQ(mc.GrowBoxBounds(), grow);
    // A controller without a movie must still answer: time 0, and noErr for a go-to-time action
    // even when its parameter is null.
    qt::MovieController none;
    qt::TimeScale scale = 1;
    EXPECT_EQ(none.MCGetCurrentTime(scale), 0);
    EXPECT_EQ(none.MCDoAction(qt::mcActionGoToTime, nullptr), qt::noErr);
}

// Truncated and damaged movies, fragmented ones too, and the shared test
// files: a clear status, no crash, no hang, the input unchanged and no
// output after a failure.
TEST(HostileMovieTest, OpenFlattenAndExportFailCleanly) {
    vmtest::TempFolder dir;
    const std::string good = dir / "good.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-f", "lavfi", "-i", "sine", "-t",
                        "1", "-c:v", "mpeg4", "-c:a", "aac", good}));
    const Bytes bytes = readFile(good);
    std::vector<std::pair<std::string, Bytes>> inputs;
    // ffmpeg puts the movie record after the media data unless told otherwise, so the early cuts
    // lose it altogether, while the cut ten bytes before the end damages its tail. The 20 is
    // written as a size_t because the braced list needs one element type.
    for (std::size_t cut : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 10, std::size_t{20}})
        inputs.push_back({"cut" + std::to_string(cut), bytes.substr(0, cut)});
    // A chunk offset table that claims more entries than it holds, and one
    // whose offsets point past the file.
    const std::size_t stco = bytes.find("stco");
    ASSERT_NE(stco, Bytes::npos);
    Bytes many = bytes;
    many.replace(stco + 8, 4, be32(0x7FFFFFFF));
    inputs.push_back({"many", many});
    Bytes far = bytes;
    far.replace(stco + 12, 4, be32(0xFFFFFFF0));
    inputs.push_back({"far", far});
    Bytes huge = bytes;
    const std::size_t moov = bytes.find("moov");
    // The size field sits just before the type letters. With this value moov claims almost 4 GiB
    // in a small file.
    huge.replace(moov - 4, 4, be32(0xFFFFFFF0));
    inputs.push_back({"huge-moov", huge});
    // A fragmented movie cut short, and with a run of samples that claims
    // more than it holds, and one whose data lie past the file.
    const std::string fragmented = dir / "fragmented.mp4";
    // At five pictures a second with a key frame at least every five, two seconds make more than
    // one fragment, so a cut can leave a complete one in front of it.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-f", "lavfi", "-i", "sine", "-t",
                        "2", "-c:v", "libx264", "-g", "5", "-c:a", "aac", "-movflags",
                        "frag_keyframe+empty_moov", fragmented}));
    const Bytes fragments = readFile(fragmented);
    for (std::size_t cut : {fragments.size() / 3, fragments.size() / 2, fragments.size() - 10})
        inputs.push_back({"fragmented-cut" + std::to_string(cut), fragments.substr(0, cut)});
    // The search starts at the first moof, to hit a fragment's own run. If there were no moof,
    // both searches would give npos and the assertion would stop the test. The sample count is at
    // +8, after version and flags.
    const std::size_t trun = fragments.find("trun", fragments.find("moof"));
    ASSERT_NE(trun, Bytes::npos);
    Bytes claims = fragments;
    claims.replace(trun + 8, 4, be32(0x7FFFFFFF));
    inputs.push_back({"fragmented-many", claims});
    const std::size_t tfhd = fragments.find("tfhd", fragments.find("moof"));
    ASSERT_NE(tfhd, Bytes::npos);
    // Bit 0 of the flags says that an 8-byte base data offset is present. It follows the track ID:
    // flags at +4, track ID at +8, offset at +12. Without that bit, the bytes replaced below would
    // belong to other fields.
    ASSERT_EQ(vmtest::readBe(fragments, tfhd + 4, 4) & 1,
              1u); // ffmpeg's own: a base offset from the file's start
    Bytes past = fragments;
    past.replace(tfhd + 12, 8, be64(0x7FFFFFFFFFFFull));
    inputs.push_back({"fragmented-past", past});
    // sharedTestFiles() gives an empty list when the folder cannot be opened; then only the inputs
    // made above are tried.
    for (const std::string &shared : sharedTestFiles())
        inputs.push_back({fs::path(shared).filename().string(), readFile(shared)});

    for (const auto &[name, data] : inputs) {
        const std::string in = dir / ("in-" + name + ".mp4");
        std::ofstream(in, std::ios::binary) << data;
        const std::string flat = dir / "flat.mp4";
        const std::string out = dir / "out.3gp";
        const auto start = std::chrono::steady_clock::now();
        std::string message;
        // No input is required to fail, since some damage can be survived. What is required is a
        // consistent outcome: an error comes with a message that starts with "A>" and without an
        // output file.
        const qt::OSErr flattened = qt::FlattenMovieFile(in, flat, &message);
        if (flattened != qt::noErr) {
            EXPECT_FALSE(fs::exists(flat)) << name;
            EXPECT_EQ(message.rfind("A>", 0), 0u) << name << ": " << message;
        }
        if (const auto movie = qt::Movie::OpenMovieFile(in)) {
            std::vector<std::string> warnings;
            const qt::OSErr exported =
                qt::ExportMovieToFile(*movie, out, qt::DefaultExportSettings(qt::FourCC("3gpp")), warnings);
            if (exported != qt::noErr) {
                EXPECT_FALSE(fs::exists(out)) << name;
                // Has to stop the test here, because back() on an empty vector is undefined.
                ASSERT_FALSE(warnings.empty()) << name;
                EXPECT_EQ(warnings.back().rfind("A>", 0), 0u) << name;
            }
            // The picture itself is not checked; the call makes the decoder work on damaged data.
            movie->GetMoviePict(movie->GetMovieDuration() / 2);
        }
        // One limit covers flattening, opening, export and the picture together.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << name;
        EXPECT_EQ(readFile(in), data) << name << ": the input is unchanged";
        // Both outputs go before the next input; a file left by an earlier success would make the
        // exists checks fail for a later error. remove() does not mind a file that is not there.
        fs::remove(flat);
        fs::remove(out);
    }
    // No temporary file is left behind.
    for (const auto &e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("in-", 0) == 0 || e.path().filename() == "good.mp4" ||
                      e.path().filename() == "fragmented.mp4",
                  true)
            << e.path();
}

// A movie whose record comes first still opens when the file is cut short;
// the export must not end at the cut as if the movie ended there.
TEST(HostileMovieTest, AMovieCutShortIsAnExportError) {
    vmtest::TempFolder dir;
    const std::string whole = dir / "whole.mp4";
    // The faststart flag moves the movie record ahead of the media data, so a cut takes samples
    // away but leaves the record that describes them. The assertion on moov and mdat below pins
    // that order, on which the cases rest.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=15", "-f", "lavfi", "-i", "sine",
                        "-t", "3", "-c:v", "mpeg4", "-c:a", "aac", "-movflags", "+faststart", whole}));
    const Bytes bytes = readFile(whole);
    ASSERT_LT(bytes.find("moov"), bytes.find("mdat"));
    const std::string out = dir / "out.3gp";
    struct Case {
        std::size_t keep;
        qt::OSErr result;
    };
    // The whole file is the control case. A single missing byte must count as an error just as a
    // missing half does.
    for (const Case &c :
         {Case{bytes.size(), qt::noErr}, Case{bytes.size() * 45 / 100, qt::invalidMovie},
          Case{bytes.size() * 9 / 10, qt::invalidMovie}, Case{bytes.size() - 1, qt::invalidMovie}}) {
        SCOPED_TRACE(c.keep);
        const std::string in = dir / "in.mp4";
        std::ofstream(in, std::ios::binary | std::ios::trunc) << bytes.substr(0, c.keep);
        // An older output is put in place for each case, since a failed export must leave it as it
        // was and neither truncate nor delete it.
        std::ofstream(out, std::ios::binary | std::ios::trunc) << "the old output";
        const auto movie = qt::Movie::OpenMovieFile(in);
        ASSERT_TRUE(movie);
        std::vector<std::string> warnings;
        EXPECT_EQ(qt::ExportMovieToFile(*movie, out, qt::DefaultExportSettings(qt::FourCC("3gpp")), warnings),
                  c.result);
        if (c.result == qt::noErr)
            continue;
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.back(), "A>Export: the movie cannot be read to its end: the file is cut short");
        EXPECT_EQ(readFile(out), "the old output");
    }
}

// One cap on the movie record for opening and flattening, compared with
// the record's payload: a record at the cap opens and flattens, one a byte
// over it is refused by both with movieRecordTooLarge. (Sparse files: only
// the headers are written.)
TEST(HostileMovieTest, OneCapOnTheMovieRecordForOpenAndFlatten) {
    vmtest::TempFolder dir;
    constexpr std::uint64_t cap = qt::atoms::kMaxMovieRecordBytes;
    // A version 0 movie header: two dates, 1000 units a second, duration 0, rate 1.0 as 16.16,
    // volume 1.0 as 8.8, zeros for the reserved bytes, matrix and predefined fields, then next
    // track ID 1. The movie has no tracks, and at the cap it must still open and flatten.
    const Bytes mvhd = fullAtom("mvhd", be32(0) + be32(0) + be32(1000) + be32(0) + be32(0x10000) + be16(256) +
                                            Bytes(10 + 36 + 24, '\0') + be32(1));
    for (const std::uint64_t payload : {cap, cap + 1}) {
        SCOPED_TRACE(payload);
        const std::string in = dir / "in.mp4", flat = dir / "flat.mp4";
        // The size of moov counts its own 8-byte header but the cap does not, hence 8 + payload.
        // Inside, mvhd is followed by a single free atom that takes up the rest, its own header
        // included. Both sizes have to fit in 32 bits.
        const Bytes head = atom("ftyp", Bytes("isom") + be32(0) + "isom") +
                           be32(static_cast<std::uint32_t>(8 + payload)) + "moov" + mvhd +
                           be32(static_cast<std::uint32_t>(payload - mvhd.size())) + "free";
        std::ofstream(in, std::ios::binary | std::ios::trunc) << head;
        // head already ends with the 8 header bytes of free, and the size of free counts them
        // again, so they are taken off once. The file then ends exactly where moov ends; any
        // shorter and it would test a truncated file instead of the cap.
        fs::resize_file(in, head.size() - 8 + (payload - mvhd.size()));
        qt::OSErr opened = qt::noErr;
        const bool opens = qt::Movie::OpenMovieFile(in, &opened) != nullptr;
        std::string message;
        const qt::OSErr flattened = qt::FlattenMovieFile(in, flat, &message);
        if (payload <= cap) {
            EXPECT_TRUE(opens) << opened;
            EXPECT_EQ(flattened, qt::noErr) << message;
        } else {
            EXPECT_EQ(opened, qt::movieRecordTooLarge);
            EXPECT_EQ(flattened, qt::movieRecordTooLarge) << message;
            EXPECT_FALSE(fs::exists(flat));
        }
        fs::remove(flat);
    }
}

TEST(HostileMovieTest, AnOutputThatIsTheInputIsRefused) {
    vmtest::TempFolder dir;
    const std::string good = dir / "good.mp4";
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5", "-t", "1", "-c:v", "mpeg4", good}));
    const Bytes before = readFile(good);
    // Input and output are the same path. The comparison at the end covers this call and the
    // export below, so neither may truncate or rewrite the file before it refuses.
    EXPECT_EQ(qt::FlattenMovieFile(good, good), qt::fBsyErr);
    const auto movie = qt::Movie::OpenMovieFile(good);
    ASSERT_TRUE(movie);
    std::vector<std::string> warnings;
    EXPECT_EQ(qt::ExportMovieToFile(*movie, good, qt::DefaultExportSettings(qt::FourCC("mpg4")), warnings),
              qt::fBsyErr);
    EXPECT_EQ(readFile(good), before);
}

} // namespace
