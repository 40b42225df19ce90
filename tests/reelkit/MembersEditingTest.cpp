// ReelKit's editing members through the program's plug-in host: cut, copy,
// paste, clear and undo on a movie made with ffmpeg, the edited movie
// flattened, saved and exported, and read back by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/framework/PluginHost.h"
#include "platform/framework/Shell.h"
#include "platform/quicktime/FlattenMovie.h"
#include "platform/quicktime/Movie.h"
#include "platform/quicktime/MovieController.h"
#include "tests/platform/quicktime/QuickTimeTestSupport.h"
#include "tests/reelkit/ReelKitTestSupport.h"

namespace {

using fw::PluginHost;
using rktest::item;
using rktest::member;
using Int = std::int32_t;
using Spans = std::vector<std::pair<double, double>>;

// The frames of each stream as ffmpeg decodes them, the file's edit lists
// applied: presentation time in seconds and the MD5 of the decoded bytes.
using Packets = std::map<int, std::vector<std::pair<double, std::string>>>;

// Runs ffmpeg's framemd5 output over all streams and reads its text. A header line such as "#tb 0:
// 1/8" gives a stream's time base, so a later row with pts 16 on that stream lies at 16 * 1/8 =
// 2.0 seconds. Errors only are logged, to keep other messages out of the text.
Packets packetsOf(const std::string &path) {
    const auto run = fw::Shell::Run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0", "-f", "framemd5", "-"}, 60000);
    EXPECT_TRUE(run.status.Ok()) << run.output;
    std::map<int, double> timeBase;
    Packets packets;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        int stream = 0, num = 0, den = 0;
        // All three numbers must be read, and a zero denominator is passed over before it could
        // divide.
        if (std::sscanf(line.c_str(), "#tb %d: %d/%d", &stream, &num, &den) == 3 && den > 0) {
            timeBase[stream] = double(num) / den;
        } else if (!line.empty() && line[0] != '#') {
            long long dts = 0, pts = 0;
            // Room for 32 hex digits and the closing null, which matches the %32s that limits the
            // read.
            char md5[33] = {};
            // The two %*d fields are read but not stored, and sscanf does not count them: a full
            // row gives 4.
            if (std::sscanf(line.c_str(), "%d, %lld, %lld, %*d, %*d, %32s", &stream, &dts, &pts, md5) == 4)
                packets[stream].push_back({double(pts) * timeBase[stream], md5});
        }
    }
    return packets;
}

// Each stream's packets of whole's spans of time, one span after another.
std::map<int, std::vector<std::string>> kept(const Packets &whole, const Spans &spans) {
    // Spans include their start and exclude their end, with a microsecond of slack for rounding.
    // With {0, 2} and {2, 4} the packet at 2.0 goes to the second span alone. The order of the
    // spans is the order of the result, so {2, 4} before {0, 2} describes moved material. A stream
    // with no packet in the spans gets no entry.
    std::map<int, std::vector<std::string>> out;
    for (const auto &[stream, packets] : whole)
        for (const auto &[from, to] : spans)
            for (const auto &[seconds, md5] : packets)
                if (seconds >= from - 1e-6 && seconds < to - 1e-6)
                    out[stream].push_back(md5);
    return out;
}

// One span wide enough for any file, so nothing is filtered. What remains is the order of the
// packets; their times are dropped.
std::map<int, std::vector<std::string>> hashes(const Packets &packets) {
    return kept(packets, {{-1e9, 1e9}});
}

// atof gives 0 for output that is no number, so an unreadable file fails the duration check of the
// caller.
double probedDuration(const std::string &path) {
    const auto run = fw::Shell::Run(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}, 60000);
    EXPECT_TRUE(run.status.Ok()) << run.output;
    return std::atof(run.output.c_str());
}

// Ten seconds of intra-only video (MJPEG, 8 frames a second) and 16-bit PCM
// noise at 8192 Hz in 1024-sample packets (no two alike), so both tracks' packets end on
// every eighth of a second: a cut at a whole second falls between packets,
// nothing is primed or reordered, and the samples an edit keeps are exactly
// the source's.
class ReelKitEditing : public ::testing::Test {
protected:
    // Making and decoding the movie costs several seconds of media work, so it is done once for
    // the suite. Tests share the result and must leave the source file unchanged, writing their
    // own files beside it.
    static void SetUpTestSuite() {
        folder = new vmtest::TempFolder;
        source = *folder / "ten.mov";
        ASSERT_TRUE(qttest::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=8:duration=10", "-f",
                                    "lavfi", "-i", "anoisesrc=duration=10:sample_rate=8192:seed=29", "-c:v",
                                    "mjpeg", "-c:a", "pcm_s16le", source}));
        sourcePackets = packetsOf(source);
        // One video and one audio stream, which the later comparisons take for granted.
        ASSERT_EQ(sourcePackets.size(), 2u);
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        // The members below come from the plug-in, so without its classes there is nothing to look
        // up.
        ASSERT_TRUE(rktest::host().IsPluginClass("QTAtomContainerQRN"));
        // Each member is found by class and declaration, and the call goes straight through the
        // returned pointer. The C++ type in the template must therefore agree with the declaration
        // text beside it.
        enableEditing =
            member<void(REALmoviePlayer, bool)>("MoviePlayer", "EnableEditingQRN( ed as Boolean )");
        // The second number is a duration, not an end: 2.0, 2.0 selects seconds 2 to 4.
        selectRange = member<void(REALmoviePlayer, double, double)>(
            "MoviePlayer", "SetSelectionRangeQRN( start as double, duration as double )");
        cut = member<void(REALmoviePlayer, Int)>("MoviePlayer", "CutQRN( flag as integer )");
        copy = member<void(REALmoviePlayer, Int)>("MoviePlayer", "CopyQRN( flag as integer )");
        paste = member<void(REALmoviePlayer, Int)>("MoviePlayer", "PasteQRN( flag as integer )");
        clear = member<void(REALmoviePlayer)>("MoviePlayer", "ClearQRN");
        undo = member<void(REALmoviePlayer)>("MoviePlayer", "UndoQRN");
        info = member<Int(REALmoviePlayer)>("MoviePlayer", "GetControllerInfoQRN as integer");
        flatten = member<Int(REALmovie, Int, REALfolderItem, REALstring, Int, Int)>(
            "Movie", "FlattenMovieDataQRN(movieFlattenFlags As Integer, outputFile As FolderItem, "
                     "creator As String, scriptTag As Integer, createMovieFileFlags As Integer) as Integer");
        // Comes last because open already calls through enableEditing. Each test gets its own
        // movie and controller.
        open(source, toolbox, movie, player);
    }

    // Fills the caller's three handles for one movie file. The controller is built on the bare
    // pointer m.get(), so m has to live as long as playerRef is used. A failed ASSERT leaves only
    // this function, not the test that called it.
    void open(const std::string &path, std::shared_ptr<qt::Movie> &m, fw::MovieRef &ref,
              fw::MoviePlayerRef &playerRef) {
        m = qt::Movie::OpenMovieFile(path);
        ASSERT_TRUE(m);
        ref = PluginHost::WrapMovie(m);
        playerRef = PluginHost::WrapMoviePlayer(std::make_shared<qt::MovieController>(m.get()));
        enableEditing(playerRef.get(), true);
    }
    double duration() const {
        return *rktest::host().GetProperty<double>("Movie", "DurationQRN", movie.get());
    }
    // Position is in seconds, while the toolbox calls in the tests count in units of the movie's
    // time scale.
    void at(double seconds) const {
        ASSERT_TRUE(rktest::host().SetProperty<double>("MoviePlayer", "PositionQRN", player.get(), seconds));
    }
    // Writes the movie in its present, edited state to a new file in the suite's folder and gives
    // back the path, even if the call failed. The names must differ between uses, since tests read
    // earlier files again.
    std::string flattened(const std::string &name) const {
        const std::string out = *folder / name;
        // Held in a variable so that the string lives until the call returns; the folder item is a
        // temporary that lasts for the whole expression.
        fw::StringRef creator = PluginHost::NewString("TVOD");
        EXPECT_EQ(flatten(movie.get(), 65, item(out).get(), creator.get(), -1, int(0x80000000)), 0);
        return out;
    }
    // The file lasts length seconds and plays exactly the source's packets of spans.
    static void expectPlays(const std::string &path, const Spans &spans, double length) {
        // Adds the file's path to each failure below, as one test checks several files.
        SCOPED_TRACE(path);
        EXPECT_NEAR(probedDuration(path), length, 0.01);
        const auto got = hashes(packetsOf(path)), expected = kept(sourcePackets, spans);
        // Stops here on a missing stream, before the lookup by stream number in the loop.
        ASSERT_EQ(got.size(), expected.size());
        for (const auto &[stream, packets] : expected) {
            const std::vector<std::string> &have = got.at(stream);
            EXPECT_EQ(have.size(), packets.size()) << "stream " << stream;
            // The form with both ends copes with different lengths: it stops at the end of the
            // shorter list. Only if both iterators are at their end are the lists equal.
            const auto differ = std::mismatch(have.begin(), have.end(), packets.begin(), packets.end());
            EXPECT_TRUE(differ.first == have.end() && differ.second == packets.end())
                << "stream " << stream << " differs from packet " << (differ.first - have.begin());
        }
    }
    // True if any bit of flag is set, so callers pass one flag at a time and combine the answers
    // themselves.
    static bool has(Int flags, Int flag) { return (flags & flag) != 0; }

    static inline vmtest::TempFolder *folder = nullptr;
    static inline std::string source;
    static inline Packets sourcePackets;
    void (*enableEditing)(REALmoviePlayer, bool) = nullptr;
    void (*selectRange)(REALmoviePlayer, double, double) = nullptr;
    void (*cut)(REALmoviePlayer, Int) = nullptr;
    void (*copy)(REALmoviePlayer, Int) = nullptr;
    void (*paste)(REALmoviePlayer, Int) = nullptr;
    void (*clear)(REALmoviePlayer) = nullptr;
    void (*undo)(REALmoviePlayer) = nullptr;
    Int (*info)(REALmoviePlayer) = nullptr;
    Int (*flatten)(REALmovie, Int, REALfolderItem, REALstring, Int, Int) = nullptr;
    // Declared before movie and player on purpose of order: members are destroyed from the last to
    // the first, so the controller's wrapper goes before the movie it points to.
    std::shared_ptr<qt::Movie> toolbox;
    fw::MovieRef movie;
    fw::MoviePlayerRef player;
};

TEST_F(ReelKitEditing, CutPasteAndUndoEditTheMovieAndItsFiles) {
    const qt::TimeScale ts = toolbox->GetMovieTimeScale();
    // Places the current time inside the coming selection of 2 to 4, to see where the cut leaves
    // it.
    at(3.0);
    selectRange(player.get(), 2.0, 2.0);
    Int flags = info(player.get());
    EXPECT_TRUE(has(flags, qt::mcInfoCutAvailable) && has(flags, qt::mcInfoCopyAvailable) &&
                has(flags, qt::mcInfoClearAvailable));
    // Nothing has been edited yet, and selecting does not count as an edit.
    EXPECT_FALSE(has(flags, qt::mcInfoUndoAvailable));

    cut(player.get(), 0);
    EXPECT_DOUBLE_EQ(duration(), 8.0);
    // The current time inside the cut went to where it was; the selection is empty there.
    EXPECT_EQ(toolbox->GetMovieTime(), 2 * ts);
    // Start from -1, a value the call must overwrite, so a selection that was not filled in cannot
    // pass as empty.
    qt::TimeValue start = -1, span = -1;
    toolbox->GetMovieSelection(start, span);
    EXPECT_EQ(start, toolbox->GetMovieTime());
    EXPECT_EQ(span, 0);
    flags = info(player.get());
    EXPECT_TRUE(has(flags, qt::mcInfoUndoAvailable) && has(flags, qt::mcInfoPasteAvailable));
    // Cut, copy and clear need a selection, and the cut has left an empty one.
    EXPECT_FALSE(has(flags, qt::mcInfoCutAvailable) || has(flags, qt::mcInfoCopyAvailable) ||
                 has(flags, qt::mcInfoClearAvailable));
    expectPlays(flattened("cut.mov"), {{0, 2}, {4, 10}}, 8.0);

    // Moves the insertion point to the start, so the seconds 2 to 4 from the scrap come before
    // everything else.
    at(0.0);
    paste(player.get(), 0);
    EXPECT_DOUBLE_EQ(duration(), 10.0);
    expectPlays(flattened("pasted.mov"), {{2, 4}, {0, 2}, {4, 10}}, 10.0);

    // Takes back the paste alone: the length returns to the 8 seconds after the cut, not to the
    // original 10.
    undo(player.get());
    EXPECT_DOUBLE_EQ(duration(), 8.0);
    const std::string undone = flattened("undone.mov");
    expectPlays(undone, {{0, 2}, {4, 10}}, 8.0);
    // Stronger than equal packets: the file is the same byte for byte, so undo restored the edits
    // exactly and left no trace of the paste.
    EXPECT_EQ(qttest::readFile(undone), qttest::readFile(*folder / "cut.mov"));

    // Saved as a movie file, and exported: the edited time only.
    auto save =
        member<Int(REALfolderItem, REALmovie)>("FolderItem", "SaveAsMovieQRN( m As Movie ) as Integer");
    const std::string saved = *folder / "saved.mov";
    ASSERT_EQ(save(item(saved).get(), movie.get()), 0);
    expectPlays(saved, {{0, 2}, {4, 10}}, 8.0);

    auto construct = member<void(REALobject, REALstring, REALstring)>(
        "ComponentInstanceQRN", "Constructor(componentType As String, componentSubType As String)");
    auto convert = member<Int(REALmovie, REALfolderItem, REALstring, REALstring, Int, Int, REALobject)>(
        "Movie", "ConvertMovieToFileQRN(outputFile As FolderItem, fileType As String, creator As String, "
                 "scriptTag As Integer, flags As Integer, userComp As ComponentInstanceQRN) as Integer");
    // A new object is not ready by itself here; the constructor is called as a separate step
    // before the exporter is passed on.
    fw::ObjectRef exporter = rktest::host().NewObject("ComponentInstanceQRN");
    fw::StringRef spit = PluginHost::NewString("spit"), gpp = PluginHost::NewString("3gpp");
    construct(exporter.get(), spit.get(), gpp.get());
    const std::string exported = *folder / "edited.3gp";
    fw::StringRef fileType = PluginHost::NewString("3gp2"), creator = PluginHost::NewString("TVOD");
    ASSERT_EQ(
        convert(movie.get(), item(exported).get(), fileType.get(), creator.get(), -1, 0, exporter.get()), 0);
    // For the export only lengths are compared, not packet hashes, and with a wider margin than
    // the 0.01 used for flattened files.
    EXPECT_NEAR(probedDuration(exported), 8.0, 0.15);
    // Checked for each stream as well, so that one stream still running the uncut 10 seconds
    // cannot hide behind the other.
    for (const char *stream : {"v:0", "a:0"}) {
        const auto run = fw::Shell::Run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                         "stream=duration", "-of", "csv=p=0", exported},
                                        60000);
        EXPECT_NEAR(std::atof(run.output.c_str()), 8.0, 0.15) << stream;
    }
}

TEST_F(ReelKitEditing, ClearRemovesTheSelectionAndUndoTakesTurns) {
    selectRange(player.get(), 0.0, 1.0);
    clear(player.get());
    EXPECT_DOUBLE_EQ(duration(), 9.0);
    // A single span is left: the first second is gone and the rest follows without a gap.
    expectPlays(flattened("cleared.mov"), {{1, 10}}, 9.0);

    // Undone, the movie is as its file holds it and flattens as an unedited one does.
    undo(player.get());
    EXPECT_DOUBLE_EQ(duration(), 10.0);
    // The reference is made straight from the source file, without player or edits, so equal bytes
    // show that clear and undo left nothing behind in the movie.
    const std::string reference = *folder / "reference.mov";
    ASSERT_EQ(qt::FlattenMovieFile(source, reference), qt::noErr);
    EXPECT_EQ(qttest::readFile(flattened("restored.mov")), qttest::readFile(reference));

    // A second undo undoes the undo.
    undo(player.get());
    EXPECT_DOUBLE_EQ(duration(), 9.0);
}

TEST_F(ReelKitEditing, TrackDurationsAndOffsetsFollowTheEdits) {
    auto trackDuration =
        member<Int(REALmovie, Int)>("Movie", "GetTrackDurationQRN(track As Integer) As Integer");
    auto getOffset = member<Int(REALmovie, Int)>("Movie", "GetTrackOffsetQRN(track As Integer) As Integer");
    auto setOffset =
        member<void(REALmovie, Int, Int)>("Movie", "SetTrackOffsetQRN( track As Integer, Offset As Integer)");
    // Units per second of the movie: the track calls count in these, whereas the player's
    // selection is in seconds.
    const Int ts = toolbox->GetMovieTimeScale();
    selectRange(player.get(), 0.0, 3.0);
    clear(player.get());
    EXPECT_EQ(trackDuration(movie.get(), 1), 7 * ts);
    // Removing the front does not leave a hole. What follows moves up to time 0, so the offset is
    // still 0.
    EXPECT_EQ(getOffset(movie.get(), 1), 0);

    // The offset is empty time before the track's media: the track, and here
    // the movie, last that much longer.
    setOffset(movie.get(), 1, ts);
    EXPECT_EQ(getOffset(movie.get(), 1), ts);
    // 10 - 3 seconds of media plus 1 second of empty time.
    EXPECT_EQ(trackDuration(movie.get(), 1), 8 * ts);
    EXPECT_DOUBLE_EQ(duration(), 8.0);
    const std::string path = flattened("offset.mov");
    // Seven seconds of packets in a file of eight. The span check compares the order of packets,
    // not their times, so the empty second shows only in the length.
    expectPlays(path, {{3, 10}}, 8.0);
    // This is where the time is checked: the first packet of stream 0 has moved to one second.
    EXPECT_NEAR(packetsOf(path).at(0).front().first, 1.0, 1e-6);
}

TEST_F(ReelKitEditing, NothingChangesWithoutAMovieASelectionEditingOrTheSameFile) {
    // The scrap holds the first second of this movie.
    selectRange(player.get(), 0.0, 1.0);
    // Copying leaves the movie as it is but fills the scrap, and the rest of the test depends on
    // that content staying there.
    copy(player.get(), 0);
    EXPECT_DOUBLE_EQ(duration(), 10.0);

    // All the editing bits together, so that other information in the flags is left out of the
    // comparisons.
    const Int editingFlags = qt::mcInfoUndoAvailable | qt::mcInfoCutAvailable | qt::mcInfoCopyAvailable |
                             qt::mcInfoPasteAvailable | qt::mcInfoClearAvailable;
    // Two ways to have no movie: a player without any controller, and a controller without a
    // movie. Editing is switched on for the second, so that is not the reason why it refuses.
    fw::MoviePlayerRef noController = PluginHost::WrapMoviePlayer(nullptr);
    fw::MoviePlayerRef noMovie = PluginHost::WrapMoviePlayer(std::make_shared<qt::MovieController>(nullptr));
    enableEditing(noMovie.get(), true);
    for (REALmoviePlayer p : {noController.get(), noMovie.get()}) {
        cut(p, 0);
        copy(p, 0);
        paste(p, 0);
        clear(p);
        undo(p);
        // Includes paste, although the scrap is filled at this point.
        EXPECT_EQ(info(p) & editingFlags, 0);
    }

    // An empty selection: nothing to cut, copy or clear, and the scrap keeps its second.
    selectRange(player.get(), 5.0, 0.0);
    EXPECT_EQ(info(player.get()) &
                  (qt::mcInfoCutAvailable | qt::mcInfoCopyAvailable | qt::mcInfoClearAvailable),
              0);
    cut(player.get(), 0);
    copy(player.get(), 0);
    clear(player.get());
    EXPECT_DOUBLE_EQ(duration(), 10.0);
    // Calls that did nothing must not leave an undo step either.
    EXPECT_FALSE(has(info(player.get()), qt::mcInfoUndoAvailable));

    // Editing switched off: nothing is available and nothing changes.
    enableEditing(player.get(), false);
    // The selection is made while editing is off and is still in force when it is switched on
    // again: the paste further down replaces exactly these seconds 2 to 4.
    selectRange(player.get(), 2.0, 2.0);
    EXPECT_EQ(info(player.get()) & editingFlags, 0);
    cut(player.get(), 0);
    paste(player.get(), 0);
    clear(player.get());
    EXPECT_DOUBLE_EQ(duration(), 10.0);
    enableEditing(player.get(), true);

    // The scrap's second pastes in place of the selection.
    EXPECT_TRUE(has(info(player.get()), qt::mcInfoPasteAvailable));
    // 10 - 2 + 1 = 9 seconds. The source's first second appears twice in the result, which also
    // proves that none of the refused cuts and copies above had replaced the scrap.
    paste(player.get(), 0);
    EXPECT_DOUBLE_EQ(duration(), 9.0);
    expectPlays(flattened("replaced.mov"), {{0, 2}, {0, 1}, {4, 10}}, 9.0);

    // A movie of another file is not pasted: this movie's one data source is its file.
    const std::string other = *folder / "other.mov";
    // A plain copy with the same content, so the refusal below can come only from its being
    // another file.
    std::filesystem::copy_file(source, other, std::filesystem::copy_options::overwrite_existing);
    std::shared_ptr<qt::Movie> otherToolbox;
    fw::MovieRef otherMovie;
    fw::MoviePlayerRef otherPlayer;
    open(other, otherToolbox, otherMovie, otherPlayer);
    selectRange(otherPlayer.get(), 0.0, 1.0);
    // Replaces the scrap, which the two players share, with a second of the other movie.
    copy(otherPlayer.get(), 0);
    EXPECT_FALSE(has(info(player.get()), qt::mcInfoPasteAvailable));
    paste(player.get(), 0);
    // Read directly after the paste, which reports its refusal only through this error. The movie
    // keeps its 9 seconds.
    EXPECT_EQ(qt::GetMoviesError(), qt::couldNotResolveDataRef);
    EXPECT_DOUBLE_EQ(duration(), 9.0);
    // The scrap itself is usable: for the movie it was copied from, paste is available.
    EXPECT_TRUE(has(info(otherPlayer.get()), qt::mcInfoPasteAvailable));
}

} // namespace
