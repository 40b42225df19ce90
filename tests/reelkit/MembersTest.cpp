// ReelKit loaded through the program's plug-in host from the application
// folder, its members bound by declaration text and called on movies made
// with ffmpeg at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>

#include "platform/framework/PluginHost.h"
#include "platform/quicktime/Components.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MovieController.h"
#include "tests/platform/quicktime/QuickTimeTestSupport.h"
#include "tests/reelkit/ReelKitTestSupport.h"

namespace {

using fw::PluginHost;
using rktest::host;
using rktest::member;
using Int = std::int32_t;

// ffmpeg's MP4: movie record after the media data, one video and one sound track.
class ReelKitMembers : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one input file and must not change it. A
    // test that risks its input works on a copy, as the import test does. If making the media
    // fails, the fatal assertion marks the suite as failed.
    static void SetUpTestSuite() {
        folder = new vmtest::TempFolder;
        moviePath = *folder / "in.mp4";
        // The creation time given here is the one ReadsTheMovieAndItsTracks expects back, so the
        // two must change together. The sound codec is named because several tests need both a
        // video and a sound track.
        ASSERT_TRUE(qttest::makeMedia(moviePath, {"creation_time=2020-01-02T03:04:05Z"}, true,
                                      {"-c:v", "libx264", "-c:a", "aac", "-video_track_timescale", "600"}));
    }
    // Clears the pointer after the delete, so that a later set-up of the suite starts from null
    // and not from a dangling address.
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    // Opens the file anew for each test, so a disabled track, a volume or a selection set by one
    // test does not reach the next. The plug-in class is checked first: a plug-in that did not
    // load then fails here, before a member is bound.
    void SetUp() override {
        ASSERT_TRUE(host().IsPluginClass("QTAtomContainerQRN"));
        // Opened through the toolbox directly, then wrapped. Both handles stand for the same
        // movie, so a test can set a value through a plug-in member and read it back from the
        // toolbox.
        toolbox = qt::Movie::OpenMovieFile(moviePath);
        ASSERT_TRUE(toolbox);
        movie = PluginHost::WrapMovie(toolbox);
    }
    // The returned reference is a temporary. In a call such as flatten(..., item(out).get(), ...)
    // it lives until the full expression ends, so the raw pointer is valid for the call but must
    // not be kept longer. The path need not exist yet, since output files are named this way too.
    static fw::FolderItemRef item(const std::string &path) { return rktest::item(path); }

    // A pointer and not an object, so the folder is made when the suite starts and not during
    // static initialisation.
    static inline vmtest::TempFolder *folder = nullptr;
    static inline std::string moviePath;
    // Owns the movie for the length of a test. The player test also relies on this, since its
    // controller is given only the raw pointer.
    std::shared_ptr<qt::Movie> toolbox;
    fw::MovieRef movie;
};

// Binds each member twice over: by a C++ function type, whose first parameter is the object, and
// by the declaration text. The two have to agree by hand, because the compiler cannot check the
// text against the type.
TEST_F(ReelKitMembers, ReadsTheMovieAndItsTracks) {
    auto trackCount = member<Int(REALmovie)>("Movie", "GetMovieTrackCountQRN As Integer");
    auto mediaType =
        member<REALstring(REALmovie, Int)>("Movie", "GetMovieTrackMediaTypeQRN(track As Integer) As String");
    auto mediaDuration =
        member<double(REALmovie, Int)>("Movie", "GetMediaDurationQRN(track As Integer) As Double");
    auto created = member<double(REALmovie)>("Movie", "GetMovieCreationTimeQRN As Double");
    auto enabled = member<bool(REALmovie, Int)>("Movie", "GetTrackEnabledQRN(track As Integer) As Boolean");
    // Same name and parameters as the member above; only the result type in the text differs. The
    // text therefore has to carry the result type, and the C++ type has to follow it.
    auto enabledAsInteger =
        member<Int(REALmovie, Int)>("Movie", "GetTrackEnabledQRN(track As Integer) As Integer");
    auto setEnabled =
        member<void(REALmovie, Int, bool)>("Movie", "SetTrackEnabledQRN( track As Integer, b As Boolean)");

    EXPECT_EQ(trackCount(movie.get()), 2);
    // The movie's length gets a tolerance, while the media durations below are compared exactly
    // because they come back as whole seconds.
    const auto duration = host().GetProperty<double>("Movie", "DurationQRN", movie.get());
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration, 1.0, 0.1);
    // 2020-01-02T03:04:05Z in seconds since 1904.
    EXPECT_EQ(created(movie.get()), 3660779045.0);

    // A set, so the test does not depend on which of the two tracks comes first.
    std::set<std::string> types;
    for (Int track = 1; track <= 2; ++track) {
        fw::StringRef type = fw::StringRef::Adopt(mediaType(movie.get(), track));
        types.insert(PluginHost::StringBytes(type.get()));
        EXPECT_EQ(mediaDuration(movie.get(), track), 1.0) << track; // whole seconds
    }
    EXPECT_EQ(types, (std::set<std::string>{"vide", "soun"}));
    // Tracks count from 1, so 3 is the first number past the end. The result is nil and not an
    // empty string.
    EXPECT_EQ(mediaType(movie.get(), 3), nullptr);

    // Both forms of the enabled state read the same flag; track 0 is none.
    EXPECT_TRUE(enabled(movie.get(), 1));
    // Only track 1 is switched off. Track 2 still reading 1 below shows that the change stays with
    // the track it was asked for.
    setEnabled(movie.get(), 1, false);
    EXPECT_FALSE(enabled(movie.get(), 1));
    EXPECT_EQ(enabledAsInteger(movie.get(), 1), 0);
    EXPECT_EQ(enabledAsInteger(movie.get(), 2), 1);
    EXPECT_FALSE(enabled(movie.get(), 0));
    EXPECT_EQ(enabledAsInteger(movie.get(), 0), 0);
}

// Sets values through the plug-in and reads most of them back from the toolbox, so that an error
// made alike in a setter and its getter could not cancel out. Volume and rate are read through the
// plug-in's own getters.
TEST_F(ReelKitMembers, MovieSettersFollowTheirConversions) {
    // The member is bound by this text, so its spelling has to stay as it is.
    auto setBox = member<void(REALmovie, Int, Int, Int, Int)>(
        "Movie", "SetMovieBoxQRN( left as integer, top as integer, widht as integer, height as integer )");
    auto setSelection = member<void(REALmovie, double, double)>(
        "Movie", "SetMovieSelectionQRN(start as double, duration as double)");
    auto setPoster = member<void(REALmovie, double)>("Movie", "SetMoviePosterTimeQRN( poster as double )");
    auto setPreferred =
        member<void(REALmovie, Int)>("Movie", "SetMoviePreferredVolumeQRN( volume As Integer)");
    auto getVolume = member<Int(REALmovie)>("Movie", "GetMovieVolumeQRN As Integer");
    auto setRate = member<void(REALmovie, double)>("Movie", "SetMovieRateQRN(rate as double)");
    auto getRate = member<double(REALmovie)>("Movie", "GetMovieRateQRN as double");

    // The arguments are left, top, width and height, but the rectangle holds top, left, bottom and
    // right. So 10, 20, 320, 240 becomes top 20, left 10, bottom 20 + 240 = 260 and right 10 + 320
    // = 330.
    setBox(movie.get(), 10, 20, 320, 240);
    EXPECT_EQ(toolbox->GetMovieBox(), (qt::Rect{20, 10, 260, 330}));

    const qt::TimeScale ts = toolbox->GetMovieTimeScale();
    const double length = double(toolbox->GetMovieDuration()) / ts;
    // Starts at -1, which is no expected result, so a call that left these untouched would fail
    // the checks.
    qt::TimeValue start = -1, span = -1;
    // The duration is cut to what remains after the start. With a length of 1.0 and 600 units a
    // second, the start would be 300 and the span 300, not the 3000 that five seconds would give.
    setSelection(movie.get(), length - 0.5, 5.0); // ends at the movie's end
    toolbox->GetMovieSelection(start, span);
    EXPECT_EQ(start, qt::TimeValue((length - 0.5) * ts));
    EXPECT_EQ(span, qt::TimeValue(0.5 * ts));

    setPoster(movie.get(), 100.0); // the poster time is not limited
    EXPECT_EQ(toolbox->GetMoviePosterTime(), 100 * ts);
    // NaN has no integer value, and a plain C++ cast of it to an integer is undefined, so the
    // result is pinned to 0. The poster time was 100 seconds before, so the 0 must come from this
    // call.
    setPoster(movie.get(), std::nan(""));
    EXPECT_EQ(toolbox->GetMoviePosterTime(), 0);

    setPreferred(movie.get(), 128);
    EXPECT_EQ(getVolume(movie.get()), 128); // the volume members are the preferred volume's

    // 1.5 has an exact binary form, so it can be compared without a tolerance after the round
    // trip.
    setRate(movie.get(), 1.5);
    EXPECT_EQ(getRate(movie.get()), 1.5);

    // Position: seconds to movie time, limited to the movie.
    struct Case {
        // One value below the movie, one inside it and one far past it. At 600 units a second, 1e9
        // seconds would be 6e11 units, more than 32 bits hold, so the limit matters for the
        // conversion as well as for the position.
        double seconds;
        qt::TimeValue expected;
    };
    for (const Case &c :
         {Case{-1.0, 0}, Case{0.25, qt::TimeValue(0.25 * ts)}, Case{1e9, toolbox->GetMovieDuration()}}) {
        ASSERT_TRUE(host().SetProperty<double>("Movie", "PositionQRN", movie.get(), c.seconds));
        EXPECT_EQ(toolbox->GetMovieTime(), c.expected) << c.seconds;
    }
    // Relies on the last case above, which left the movie at its end. Reordering the cases would
    // break this check.
    EXPECT_EQ(host().GetProperty<bool>("Movie", "EofQRN", movie.get()), true);
}

// Bass and treble are set by separate members but must not disturb each other. Both are set before
// either is read, so a setter that reset its partner would show up as a lost -20.
TEST_F(ReelKitMembers, SoundStateKeepsTheOtherValue) {
    auto getType =
        member<REALstring(REALmovie, Int)>("Movie", "GetMovieTrackMediaTypeQRN(track As Integer) As String");
    auto setBass = member<void(REALmovie, Int, Int)>(
        "Movie", "MediaSetSoundBassQRN( track As Integer, bass As Integer)");
    auto setTreble = member<void(REALmovie, Int, Int)>(
        "Movie", "MediaSetSoundTrebleQRN( track As Integer, bass As Integer)");
    auto getBass = member<Int(REALmovie, Int)>("Movie", "MediaGetSoundBassQRN(track As Integer) As Integer");
    auto getTreble =
        member<Int(REALmovie, Int)>("Movie", "MediaGetSoundTrebleQRN(track As Integer) As Integer");
    // Looks the tracks up by media type and does not assume their order. 0 can mean "not found"
    // because track numbers start at 1.
    Int sound = 0, video = 0;
    for (Int t = 1; t <= 2; ++t) {
        fw::StringRef type = fw::StringRef::Adopt(getType(movie.get(), t));
        (PluginHost::StringBytes(type.get()) == "soun" ? sound : video) = t;
    }
    ASSERT_NE(sound, 0);
    setBass(movie.get(), sound, -20);
    setTreble(movie.get(), sound, 50);
    EXPECT_EQ(getBass(movie.get(), sound), -20);
    EXPECT_EQ(getTreble(movie.get(), sound), 50);
    setBass(movie.get(), video, 7); // a video handler has no sound state
    EXPECT_EQ(getBass(movie.get(), video), 0);
    // 0x12345 loses its upper bits: 0x12345 & 0xFFFF is 0x2345. The -20 read back earlier shows
    // that the 16 bits are taken as signed.
    setBass(movie.get(), sound, 0x12345); // 16 bits
    EXPECT_EQ(getBass(movie.get(), sound), 0x2345);
}

// Covers two kinds of absence: a Movie object with nothing inside it, and a nil FolderItem.
// Members that return a number or a picture give 0.0 or nil, and the flatten member gives an error
// code.
TEST_F(ReelKitMembers, AMovieObjectWithoutMovieGivesDefaults) {
    // This is a real framework object around a null movie, not a nil object, so the members do get
    // called with something to look into.
    fw::MovieRef empty = PluginHost::WrapMovie(nullptr);
    auto created = member<double(REALmovie)>("Movie", "GetMovieCreationTimeQRN As Double");
    auto pict = member<REALpicture(REALmovie, double)>("Movie", "GetMoviePictQRN( t as double ) as Picture");
    auto flatten = member<Int(REALmovie, Int, REALfolderItem, REALstring, Int, Int)>(
        "Movie",
        "FlattenMovieDataQRN(movieFlattenFlags As Integer, outputFile As FolderItem, creator As String, "
        "scriptTag As Integer, createMovieFileFlags As Integer) as Integer");
    EXPECT_EQ(created(empty.get()), 0.0);
    EXPECT_EQ(pict(empty.get(), 0.0), nullptr);
    fw::StringRef creator = PluginHost::NewString("TVOD");
    const std::string out = *folder / "never.mp4";
    // The literal 0x80000000 is too large for int and so is unsigned; the cast keeps its bits and
    // passes them as a negative Integer. A missing movie here and a missing output file in the
    // next call give the same -50.
    EXPECT_EQ(flatten(empty.get(), 65, item(out).get(), creator.get(), -1, int(0x80000000)), -50);
    EXPECT_EQ(flatten(movie.get(), 65, nullptr, creator.get(), -1, int(0x80000000)), -50);
    // The refusal has to come before the output is created, or an empty file would be left behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The member's result is unpacked by the host into width, height and pixels, which shows that it
// is a picture the framework itself can use.
TEST_F(ReelKitMembers, PicturesComeBackAsFrameworkPictures) {
    auto pict = member<REALpicture(REALmovie, double)>("Movie", "GetMoviePictQRN( t as double ) as Picture");
    fw::PictureRef picture = fw::PictureRef::Adopt(pict(movie.get(), 0.5));
    const fw::PluginPicture *p = PluginHost::PictureOf(picture.get());
    // Fatal, because the checks below read through the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 64);
    EXPECT_EQ(p->height, 48);
    // Four bytes for each pixel and no padding at the row ends: 64 * 48 * 4 = 12288.
    EXPECT_EQ(p->rgba.size(), 64u * 48u * 4u);
}

// The input has its movie record after the media data, so finding it in front in the output shows
// that the file was rearranged and not just copied.
TEST_F(ReelKitMembers, FlattenPutsTheMovieRecordFirst) {
    auto flatten = member<Int(REALmovie, Int, REALfolderItem, REALstring, Int, Int)>(
        "Movie",
        "FlattenMovieDataQRN(movieFlattenFlags As Integer, outputFile As FolderItem, creator As String, "
        "scriptTag As Integer, createMovieFileFlags As Integer) as Integer");
    const std::string out = *folder / "flat.mp4";
    fw::StringRef creator = PluginHost::NewString("TVOD");
    ASSERT_EQ(flatten(movie.get(), 65, item(out).get(), creator.get(), -1, int(0x80000000)), 0);
    const std::string bytes = qttest::readFile(out);
    // Searches the raw bytes for the first place where each four-letter atom type appears, which
    // is enough to compare their order without parsing the file.
    const auto moov = bytes.find("moov"), mdat = bytes.find("mdat");
    // Both searches must succeed before the comparison. npos is the largest value of its type, so
    // a file without "mdat" would otherwise pass the check that moov comes first.
    ASSERT_NE(moov, std::string::npos);
    ASSERT_NE(mdat, std::string::npos);
    EXPECT_LT(moov, mdat);
    EXPECT_TRUE(qt::Movie::OpenMovieFile(out));

    // The FolderItem form writes the same kind of file.
    auto flattenInto =
        member<Int(REALfolderItem, REALmovie)>("FolderItem", "FlattenMovieDataQRN( m As Movie ) as Integer");
    // A different name from the first output, so the file opened below can only come from this
    // call.
    const std::string second = *folder / "flat2.mp4";
    EXPECT_EQ(flattenInto(item(second).get(), movie.get()), 0);
    EXPECT_TRUE(qt::Movie::OpenMovieFile(second));
    // The file already exists here, so the error comes from the nil movie alone.
    EXPECT_EQ(flattenInto(item(second).get(), nullptr), -50);
}

// Reopens each written file through the toolbox, so a return of 0 alone does not pass. The order
// matters: the update needs the file that the save has just made.
TEST_F(ReelKitMembers, SavingAndUpdatingWriteWholeMovieFiles) {
    auto save =
        member<Int(REALfolderItem, REALmovie)>("FolderItem", "SaveAsMovieQRN( m As Movie ) as Integer");
    auto update = member<Int(REALfolderItem, REALmovie)>("FolderItem",
                                                         "UpdateMovieResourceQRN( m As Movie ) as Integer");
    const std::string saved = *folder / "saved.mp4";
    ASSERT_EQ(save(item(saved).get(), movie.get()), 0);
    EXPECT_TRUE(qt::Movie::OpenMovieFile(saved));
    EXPECT_EQ(save(item(saved).get(), nullptr), -50);

    // Updating rewrites an existing movie file in place, also the movie's own.
    EXPECT_EQ(update(item(saved).get(), movie.get()), 0);
    EXPECT_TRUE(qt::Movie::OpenMovieFile(saved));
    const std::string text = *folder / "notes.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the update looks at the file. The same holds for the text file in the import test.
    std::ofstream(text) << "not a movie";
    // The exact error code is left open. What counts is that the call fails and that the bytes of
    // the file stay as they were.
    EXPECT_NE(update(item(text).get(), movie.get()), 0);
    EXPECT_EQ(qttest::readFile(text), "not a movie");
    // No temporary file is left beside them.
    for (const auto &entry : std::filesystem::directory_iterator(folder->path()))
        EXPECT_EQ(entry.path().filename().string().find(".mp4."), std::string::npos) << entry.path();
}

TEST_F(ReelKitMembers, ImportNeverWritesOverItsInput) {
    auto import = member<Int(REALfolderItem, REALfolderItem, REALstring, Int, Int, REALobject)>(
        "FolderItem",
        "ConvertFileToMovieFileQRN(outputFile As FolderItem, creator As String, scriptTag As Integer, "
        "flags As Integer, userComp As ComponentInstanceQRN) as Integer");
    // Works on a copy, because the suite's own movie is shared and an import that did overwrite
    // its input would spoil it for the other tests.
    const std::string copy = *folder / "import-in.mp4";
    std::filesystem::copy_file(moviePath, copy, std::filesystem::copy_options::overwrite_existing);
    // Taken before the first call and compared after the third, so one check covers all the
    // refused imports.
    const std::string before = qttest::readFile(copy);
    fw::StringRef creator = PluginHost::NewString("TVOD");
    fw::FolderItemRef in = item(copy);
    // The missing output file is reported as -50 even though the flags ask for the dialog, so the
    // dialog does not make up for a nil FolderItem.
    EXPECT_EQ(import(in.get(), nullptr, creator.get(), -1, int(0x8000000E), nullptr), -50);
    // The input as its own destination, without a dialog to pick another: refused.
    EXPECT_EQ(import(in.get(), in.get(), creator.get(), -1, int(0x80000008), nullptr), -47);
    // With the dialog asked for but none installed: a cancel.
    qt::SetExportDialogRunner(nullptr);
    // Same files as the call before. The flags differ only by the bits 0x2 and 0x4, and that turns
    // the result from -47 into -128.
    EXPECT_EQ(import(in.get(), in.get(), creator.get(), -1, int(0x8000000E), nullptr), -128);
    EXPECT_EQ(qttest::readFile(copy), before);
    // A file that is no movie gives the toolbox's error.
    const std::string text = *folder / "import.txt";
    std::ofstream(text) << "not a movie";
    EXPECT_LT(import(item(text).get(), item(*folder / "x.mov").get(), creator.get(), -1, 0, nullptr), 0);
}

// Builds a container with one atom that has data and one that has none, then reads both back.
// Parent 0 is the container's root, and 0 as a returned atom means failure or the end of the walk.
TEST_F(ReelKitMembers, AtomContainersWalkAndCopy) {
    auto insert = member<Int(REALobject, Int, Int, Int, Int, Int, REALmemoryBlock)>(
        "QTAtomContainerQRN", "QTInsertChild(parentAtom As Integer, atomType As Integer, atomid As Integer, "
                              "index As Integer, dataSize As Integer, data As MemoryBlock) As Integer");
    auto next = member<Int(REALobject, Int, Int)>(
        "QTAtomContainerQRN",
        "QTNextChildAnyType(parentAtom As Integer, currentChild As Integer) As Integer");
    auto typeAndID = member<Int(REALobject, Int, Int)>(
        "QTAtomContainerQRN", "QTGetAtomTypeAndID(atom As Integer, typeOrID As Integer) As Integer");
    auto id = member<Int(REALobject, Int)>("QTAtomContainerQRN", "QTGetAtomID(atom As Integer) As Integer");
    auto data = member<REALmemoryBlock(REALobject, Int)>("QTAtomContainerQRN",
                                                         "QTGetAtomDataPtr(atom As Integer) As MemoryBlock");

    fw::ObjectRef container = host().NewObject("QTAtomContainerQRN");
    ASSERT_TRUE(container);
    // An empty container ends the walk at once.
    EXPECT_EQ(next(container.get(), 0, 0), 0);

    fw::MemoryBlockRef six =
        PluginHost::WrapMemoryBlock(std::make_shared<fw::MemoryBlock>(fw::MemoryBlock::FromBytes("abcdef")));
    // 0x76696465 is "vide" in ASCII, and 0x736F756E in the next call is "soun".
    const Int withData = insert(container.get(), 0, 0x76696465, 5, 0, 6, six.get());
    // 0x10000 & 0xFFFF is 0, the same index as in the call before. The walk below meets this atom
    // second, so index 0 adds at the end.
    const Int empty = insert(container.get(), 0, 0x736F756E, 6, 0x10000, 0, nullptr); // index: low 16 bits
    ASSERT_NE(withData, 0);
    ASSERT_NE(empty, 0);
    // Two bytes offered with a data size of 6. The insert returns 0 and adds nothing, as the walk
    // below confirms by finding just the two earlier atoms.
    fw::MemoryBlockRef shortBlock = PluginHost::WrapMemoryBlock(std::make_shared<fw::MemoryBlock>(2));
    EXPECT_EQ(insert(container.get(), 0, 1, 1, 0, 6, shortBlock.get()), 0); // never read past a block

    std::vector<Int> visited;
    // Starts with child 0 and passes each atom back in to get the one after it. The loop can stop
    // on 0 only because real atoms are not 0, which is asserted above.
    for (Int a = next(container.get(), 0, 0); a != 0; a = next(container.get(), 0, a))
        visited.push_back(a);
    EXPECT_EQ(visited, (std::vector<Int>{withData, empty}));
    // The second argument picks the answer: 0 gives the type, 2 gives the ID.
    EXPECT_EQ(typeAndID(container.get(), withData, 0), 0x76696465);
    EXPECT_EQ(typeAndID(container.get(), withData, 2), 5);
    EXPECT_EQ(id(container.get(), empty), 6);

    fw::MemoryBlockRef copy = fw::MemoryBlockRef::Adopt(data(container.get(), withData));
    ASSERT_TRUE(copy);
    EXPECT_EQ(PluginHost::MemoryBlockOf(copy.get())->ToString(), "abcdef");
    // An atom without data gives nil, not a block of length zero.
    EXPECT_EQ(data(container.get(), empty), nullptr);
}

// Opens exporters from texts, passes settings out and back in, answers the settings dialog from
// code, and finally exports with that same exporter, so the later steps depend on the earlier
// ones.
TEST_F(ReelKitMembers, ExportersOpenByTypeAndExportThroughTheirSettings) {
    // Called by hand after NewObject, which on its own leaves the object without a component. The
    // unopened object further down makes use of that.
    auto construct = member<void(REALobject, REALstring, REALstring)>(
        "ComponentInstanceQRN", "Constructor(componentType As String, componentSubType As String)");
    auto getSettings = member<void(REALobject, REALobject)>(
        "ComponentInstanceQRN", "MovieExportGetSettingsAsAtomContainer(settings As QTAtomContainerQrn)");
    auto setSettings = member<void(REALobject, REALobject)>(
        "ComponentInstanceQRN", "MovieExportSetSettingsFromAtomContainer(settings As QTAtomContainerQrn)");
    auto next = member<Int(REALobject, Int, Int)>(
        "QTAtomContainerQRN",
        "QTNextChildAnyType(parentAtom As Integer, currentChild As Integer) As Integer");
    auto setActive = member<void(REALmovie, bool)>("Movie", "SetMovieActiveQRN(act As Boolean)");
    auto convert = member<Int(REALmovie, REALfolderItem, REALstring, REALstring, Int, Int, REALobject)>(
        "Movie", "ConvertMovieToFileQRN(outputFile As FolderItem, fileType As String, creator As String, "
                 "scriptTag As Integer, flags As Integer, userComp As ComponentInstanceQRN) as Integer");

    // Four-character codes from texts: padded with blanks, only the first four count.
    struct Case {
        const char *type;
        const char *subType;
        bool opens;
    };
    // "3gppx" is cut to "3gpp" and opens. "spi" is padded to "spi " with a blank, which is a
    // different code from "spit", so it does not open.
    for (const Case &c :
         {Case{"spit", "3gpp", true}, Case{"spit", "3gppx", true}, Case{"spi", "3gpp", false},
          Case{"spit", nullptr, false}, Case{"spit", "", false}, Case{"spit", "mpg4", true}}) {
        // Replaces a null subtype by "nil", because building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(c.type) + "/" + (c.subType ? c.subType : "nil"));
        fw::ObjectRef exporter = host().NewObject("ComponentInstanceQRN");
        fw::StringRef type = PluginHost::NewString(c.type);
        fw::StringRef subType = c.subType ? PluginHost::NewString(c.subType) : fw::StringRef();
        construct(exporter.get(), type.get(), subType.get());
        fw::ObjectRef settings = host().NewObject("QTAtomContainerQRN");
        getSettings(exporter.get(), settings.get());
        // Whether the component opened is judged by its effect: an open exporter puts at least one
        // atom into the settings, otherwise the container stays empty.
        EXPECT_EQ(next(settings.get(), 0, 0) != 0, c.opens);
    }

    fw::ObjectRef exporter = host().NewObject("ComponentInstanceQRN");
    fw::StringRef spit = PluginHost::NewString("spit"), gpp = PluginHost::NewString("3gpp");
    construct(exporter.get(), spit.get(), gpp.get());
    fw::ObjectRef settings = host().NewObject("QTAtomContainerQRN");
    getSettings(exporter.get(), settings.get());
    setSettings(exporter.get(), settings.get());

    // The settings dialog: true when the user cancelled; its settings stay with the exporter.
    auto dialog = member<bool(REALobject, REALmovie, Int, double, double)>(
        "ComponentInstanceQRN", "MovieExportDoUserDialog(theMovie As Movie, onlyThisTrack As Integer, "
                                "startTime As double, duration As double) As Boolean");
    // The same member without a time range. The shorter parameter list in the text selects this
    // form.
    auto wholeMovieDialog = member<bool(REALobject, REALmovie, Int)>(
        "ComponentInstanceQRN",
        "MovieExportDoUserDialog(theMovie As Movie, onlyThisTrack As Integer) As Boolean");
    int shown = 0;
    // Takes the place of the user. The meanings are opposite: the runner returns true to accept,
    // the member returns true on cancel. So the first dialog gives false and the second gives
    // true.
    qt::SetExportDialogRunner([&shown](qt::ExportDialogRequest &request) {
        ++shown;
        EXPECT_EQ(request.subType, qt::FourCC("3gpp"));
        return shown == 1; // the second one is cancelled
    });
    // A negative start time and a duration of 0 do not keep the dialog from being shown.
    EXPECT_FALSE(dialog(exporter.get(), movie.get(), 0, -3.0, 0.0));
    EXPECT_TRUE(wholeMovieDialog(exporter.get(), movie.get(), 0));
    // The runner is shared by the whole program and refers to the local counter, so it has to be
    // removed before this test ends.
    qt::SetExportDialogRunner(nullptr);
    EXPECT_EQ(shown, 2);
    fw::ObjectRef unopened = host().NewObject("ComponentInstanceQRN");
    EXPECT_FALSE(dialog(unopened.get(), movie.get(), 0, 0.0, 0.0)); // no component: no dialog, not cancelled

    setActive(movie.get(), true);
    EXPECT_TRUE(toolbox->GetMovieActive());

    const std::string out = *folder / "out.3gp";
    fw::StringRef fileType = PluginHost::NewString("3gp2"), creator = PluginHost::NewString("TVOD");
    EXPECT_EQ(convert(movie.get(), nullptr, fileType.get(), creator.get(), -1, 0, exporter.get()), -50);
    ASSERT_EQ(convert(movie.get(), item(out).get(), fileType.get(), creator.get(), -1, 0, exporter.get()), 0);
    // A separate tool checks the result, so the test does not rely on the toolbox to judge its own
    // output. It prints the type of each stream, and searching the text leaves their order open.
    const auto probe = fw::Shell::Run(
        {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", out}, 60000);
    EXPECT_NE(probe.output.find("video"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("audio"), std::string::npos) << probe.output;
}

// Runs the members first on a player without a controller, then on one with a controller over the
// fixture's movie, where effects can also be read from the toolbox.
TEST_F(ReelKitMembers, PlayerMembersDriveTheController) {
    auto getVolume = member<Int(REALmoviePlayer)>("MoviePlayer", "GetVolumeQRN as integer");
    auto setVolume = member<void(REALmoviePlayer, Int)>("MoviePlayer", "SetVolumeQRN( vol as integer )");
    auto setKeys = member<void(REALmoviePlayer, bool)>("MoviePlayer", "SetKeysEnabledQRN( keys as Boolean )");
    auto getKeys = member<bool(REALmoviePlayer)>("MoviePlayer", "GetKeysEnabledQRN as Boolean");
    auto info = member<Int(REALmoviePlayer)>("MoviePlayer", "GetControllerInfoQRN as integer");
    auto picture =
        member<REALpicture(REALmoviePlayer)>("MoviePlayer", "GetMovieCurrentPictureQRN as Picture");
    auto selection = member<void(REALmoviePlayer, double, double)>(
        "MoviePlayer", "SetSelectionRangeQRN( start as double, duration as double )");
    auto doAction = member<void(REALmoviePlayer, Int, REALmemoryBlock)>(
        "MoviePlayer", "DoActionQRN( action As Integer, param As MemoryBlock)");

    // Without a controller: the defaults, and nothing changes.
    fw::MoviePlayerRef none = PluginHost::WrapMoviePlayer(nullptr);
    // -1 lies outside the range 0 to 256 that the setter allows, so it cannot be mistaken for a
    // real volume such as silence.
    EXPECT_EQ(getVolume(none.get()), -1);
    EXPECT_FALSE(getKeys(none.get()));
    EXPECT_EQ(info(none.get()), 0);
    EXPECT_EQ(picture(none.get()), nullptr);
    EXPECT_EQ(host().GetProperty<double>("MoviePlayer", "PositionQRN", none.get()), 0.0);
    EXPECT_EQ(host().GetProperty<bool>("MoviePlayer", "LoopingQRN", none.get()), false);
    setVolume(none.get(), 100);

    // Receives a raw pointer and so does not keep the movie alive by it. The fixture's toolbox
    // member outlives this local, which keeps the pointer valid.
    auto controller = std::make_shared<qt::MovieController>(toolbox.get());
    fw::MoviePlayerRef player = PluginHost::WrapMoviePlayer(controller);
    // Volumes are limited to 0 to 256: 300 becomes 256 and -5 becomes 0. The last pair leaves 77,
    // which the raw action below has to replace.
    for (auto [given, sent] : {std::pair{300, 256}, {-5, 0}, {256, 256}, {77, 77}}) {
        setVolume(player.get(), given);
        EXPECT_EQ(getVolume(player.get()), sent) << given;
    }
    // Switched off and then on, so the check holds whichever state the controller starts in.
    setKeys(player.get(), false);
    EXPECT_FALSE(getKeys(player.get()));
    setKeys(player.get(), true);
    EXPECT_TRUE(getKeys(player.get()));
    ASSERT_TRUE(host().SetProperty<bool>("MoviePlayer", "LoopingQRN", player.get(), true));
    EXPECT_EQ(host().GetProperty<bool>("MoviePlayer", "LoopingQRN", player.get()), true);

    const qt::TimeScale ts = toolbox->GetMovieTimeScale();
    ASSERT_TRUE(host().SetProperty<double>("MoviePlayer", "PositionQRN", player.get(), -2.0));
    EXPECT_EQ(toolbox->GetMovieTime(), 0);
    ASSERT_TRUE(host().SetProperty<double>("MoviePlayer", "PositionQRN", player.get(), 0.5));
    // The time passes through whole movie units on the way, hence a small tolerance.
    EXPECT_NEAR(*host().GetProperty<double>("MoviePlayer", "PositionQRN", player.get()), 0.5, 1e-6);

    const double length = double(toolbox->GetMovieDuration()) / ts;
    // The start is limited first and the duration then counts from the new start. With a length of
    // 1.0 the span stays half a second; measured from -1.0 the range would end at -0.5 and leave
    // nothing.
    selection(player.get(), -1.0, length / 2);
    qt::TimeValue start = -1, span = -1;
    toolbox->GetMovieSelection(start, span);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(span, qt::TimeValue(length / 2 * ts));

    fw::PictureRef current = fw::PictureRef::Adopt(picture(player.get()));
    EXPECT_TRUE(current);

    // A raw action: the low 16 bits of the code; a block too small is refused.
    fw::MemoryBlockRef volume = PluginHost::WrapMemoryBlock(std::make_shared<fw::MemoryBlock>(2));
    PluginHost::MemoryBlockOf(volume.get())->Data()[1] = 9; // 9, in the machine's order below
    std::int16_t nine = 9;
    // Copies the number as the machine stores it, 09 00 on a little-endian one, because the action
    // reads its parameter as a native 16-bit value.
    std::memcpy(PluginHost::MemoryBlockOf(volume.get())->Data(), &nine, 2);
    // 0x10000 is above the low 16 bits, so the code that remains is mcActionSetVolume itself.
    doAction(player.get(), 0x10000 + qt::mcActionSetVolume, volume.get());
    EXPECT_EQ(getVolume(player.get()), 9);
    fw::MemoryBlockRef tiny = PluginHost::WrapMemoryBlock(std::make_shared<fw::MemoryBlock>(1));
    // One byte is too short for a time. Only the volume is read back afterwards, to show that
    // neither this call nor the unknown action changed it.
    doAction(player.get(), qt::mcActionGoToTime, tiny.get());
    doAction(player.get(), 999, nullptr); // unknown action: nothing
    EXPECT_EQ(getVolume(player.get()), 9);
}

} // namespace
