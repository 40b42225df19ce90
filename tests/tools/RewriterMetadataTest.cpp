// The atom rewriter's track summary lines and its metadata user-data atom.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RewriterTestSupport.h"

using namespace rwtest;

namespace {

// Checks what the rewriter says about tracks in its log and which title and tag data it puts into
// a movie. The fixture runs the whole rewriter on a profile written for the case, then reads the
// log or the output file. The layout tests need no file: they call the functions that build the
// user data and compare the bytes, in a list form with nested data atoms and in a plainer text
// form. The remaining tests read the tags back from finished movies through ProbeTag.
class RewriterMetadataTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder / "cores"); }
    ToolRun rewrite(const std::string &input, const std::string &profile, const std::string &title) {
        // The profile is stored under cores but named on the command line by its bare file name.
        // Each call overwrites this profile and names the same output, so results have to be read
        // before the next call.
        writeFile(folder / "cores/p.ini", profile);
        return RunRewriter(RewriterLine(folder.path(), {input, out, "p.ini", title}));
    }
    std::vector<std::string> summary(const std::string &log) {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while ((at = log.find("Track : ", at)) != std::string::npos) {
            // The search hits the middle of a line, so the start is found backwards. With no
            // newline before it, rfind gives npos and adding 1 wraps to 0, the start of the log; a
            // last line without a newline runs to the end.
            const std::size_t start = log.rfind('\n', at) + 1;
            lines.push_back(log.substr(start, log.find('\n', at) - start));
            // Steps past this match, or the next search would find it again and never end.
            ++at;
        }
        return lines;
    }
    TempFolder folder;
    // Has to stay below folder: members are initialised in order of declaration, and this one uses
    // the folder's path.
    std::string out = folder / "out.mp4";
};

TEST_F(RewriterMetadataTest, TrackSummaryLines) {
    const std::string noTracks = folder / "none.mp4";
    // This track has size 0 x 0 and gets no summary line, while the one below differs in number
    // and size and is listed as video.
    writeFile(noTracks, Atom("ftyp", "isom") + Atom("moov", Atom("trak", Tkhd(1, 0, 0, 0, 0))));
    const std::string bare = folder / "bare.mp4";
    writeFile(bare, Atom("ftyp", "isom") + Atom("moov", Atom("trak", Tkhd(3, 0, 0, 320, 240))));
    struct Case {
        std::string movie;
        std::vector<std::string> prefixes;
    };
    const std::vector<Case> cases = {
        {MovieFile(Movie::ThreeGpp), {"VideoTrack : 1 176 x 144 015.00fps ", "AudioTrack : 2 16000Hz "}},
        {MovieFile(Movie::Psp), {"VideoTrack : 1 320 x 240 029.00fps ", "AudioTrack : 2 24000Hz 2ch "}},
        {MovieFile(Movie::AudioOnly), {"AudioTrack : 1 24000Hz "}},
        // No esds, so no bit rate: the line ends after the frame rate.
        {bare, {"VideoTrack : 3 320 x 240 001.00fps"}},
        {noTracks, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.movie);
        const ToolRun run = rewrite(c.movie, "[Config]\n", "");
        ASSERT_EQ(run.result, 0) << run.log;
        const auto lines = summary(run.log);
        ASSERT_EQ(lines.size(), c.prefixes.size()) << run.log;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Searching backwards from 0 can match only at the start, so this tests a prefix. An
            // expected text ending in a blank leaves the bit rate open and checks only its unit;
            // without the blank the whole line has to match.
            EXPECT_EQ(lines[i].rfind(c.prefixes[i], 0), 0u) << lines[i];
            if (c.prefixes[i].back() == ' ')
                EXPECT_EQ(lines[i].substr(lines[i].size() - 3), "bps");
            else
                EXPECT_EQ(lines[i], c.prefixes[i]);
        }
    }
}

TEST(RewriterMetadataLayoutTest, ITunesListForm) {
    const std::string encoder = CRADEVuzavur::kEncoderText;
    const std::string m = std::to_string(encoder.size());
    for (const std::string &title : {std::string(), std::string("日本語")}) {
        SCOPED_TRACE(title);
        const std::string item = CRADEVuzavur::ITunesUserDataItem(title);
        const std::size_t n = title.size();
        // The item starts with its type, without the four-byte size in front, hence the + 4. The
        // fixed 110 bytes are 8 for udta, 12 for meta, 34 for hdlr, 8 for ilst and 24 for each of
        // the two items. Lengths count bytes, so the Japanese title adds 9, not 3.
        ASSERT_EQ(item.size() + 4, 110 + n + encoder.size());
        EXPECT_EQ(item.substr(0, 8), "udta" + U32(static_cast<std::uint32_t>(102 + n + encoder.size())));
        EXPECT_EQ(item.substr(8, 8), "meta" + U32(0));
        EXPECT_EQ(item.substr(16, 34),
                  U32(34) + "hdlr" + U32(0) + U32(0) + "mdirappl" + U32(0) + U32(0) + std::string(2, '\0'));
        // The list's size takes in its own 8-byte header and both items: 8 + (24 + n) + (24 +
        // encoder.size()).
        EXPECT_EQ(item.substr(50, 8), U32(static_cast<std::uint32_t>(56 + n + encoder.size())) + "ilst");
        EXPECT_EQ(item.substr(58, 24 + n), U32(static_cast<std::uint32_t>(24 + n)) + "\xA9nam" +
                                               U32(static_cast<std::uint32_t>(16 + n)) + "data" + U32(1) +
                                               U32(0) + title);
        EXPECT_EQ(item.substr(82 + n), U32(static_cast<std::uint32_t>(24 + encoder.size())) + "\xA9too" +
                                           U32(static_cast<std::uint32_t>(16 + encoder.size())) + "data" +
                                           U32(1) + U32(0) + encoder);
    }
}

TEST(RewriterMetadataLayoutTest, ITunesListCarriesTheTagsGiven) {
    const std::string encoder = CRADEVuzavur::kEncoderText;
    // A text item is an 8-byte header around a data atom with 16 bytes before its text, so "2007"
    // gives sizes 28 and 20.
    const auto textItem = [](const std::string &type, const std::string &text) {
        return U32(static_cast<std::uint32_t>(24 + text.size())) + type +
               U32(static_cast<std::uint32_t>(16 + text.size())) + "data" + U32(1) + U32(0) + text;
    };
    // The number and the count sit in the middle of four 16-bit values: 16 + 8 = 24 for data, 32
    // for the item. The word after "data" is 0 here, against 1 for text.
    const auto trkn = [](std::uint16_t track, std::uint16_t count) {
        return U32(32) + "trkn" + U32(24) + "data" + U32(0) + U32(0) + U16(0) + U16(track) + U16(count) +
               U16(0);
    };
    struct Case {
        RewriterTags tags;
        std::string items; // after the title and encoder items
    };
    // The items follow in a fixed order: artist, album, year, track, genre; an empty tag adds no
    // item. The literals are split after \xA9 where the next letter is a hex digit (A, a, d),
    // because the escape would otherwise swallow it; "gen" needs no split.
    const std::vector<Case> cases = {
        {{}, ""},
        {{"歌手", "Album \"X\"", "2007", "3", ""},
         textItem("\xA9"
                  "ART",
                  "歌手") +
             textItem("\xA9"
                      "alb",
                      "Album \"X\"") +
             textItem("\xA9"
                      "day",
                      "2007") +
             trkn(3, 0)},
        {{"", "", "", "7/12", ""}, trkn(7, 12)},
        {{"", "", "", "7/12", "J-Pop"}, trkn(7, 12) + textItem("\xA9gen", "J-Pop")},
        {{"", "", "", "", "ロック"}, textItem("\xA9gen", "ロック")},
        {{"-f", "", "", " 65535/x", ""},
         textItem("\xA9"
                  "ART",
                  "-f") +
             trkn(65535, 0)},
        // No track number: nothing rather than a zero.
        {{"", "", "2007", "abc", ""},
         textItem("\xA9"
                  "day",
                  "2007")},
        {{"", "", "", "0", ""}, ""},
        {{"", "", "", "65536", ""}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tags.artist + "|" + c.tags.track);
        // The track text is read as a number with an optional count after a slash. " 65535/x"
        // shows that a leading blank is skipped and an unreadable count becomes 0, while "abc",
        // "0" and "65536" add no track item at all.
        const std::string item = CRADEVuzavur::ITunesUserDataItem("T", c.tags);
        // The length up to the end of the encoder item: the fixed 110, one byte for the title "T"
        // and the encoder text, less the 4 size bytes the item does not hold.
        const std::size_t head = 110 + 1 + encoder.size() - 4;
        ASSERT_EQ(item.size(), head + c.items.size());
        EXPECT_EQ(item.substr(0, 4), "udta");
        EXPECT_EQ(GetU32(item, 50), 56 + 1 + encoder.size() + c.items.size()); // the list's size
        EXPECT_EQ(item.substr(head), c.items);
    }
}

TEST(RewriterMetadataLayoutTest, TextItemForm) {
    const std::string software = CRADEVuzavur::kSoftwareText;
    const std::string date = "2008/12/24 '21:46:40";
    const std::string item = CRADEVuzavur::TextUserDataItem("", date);
    // The fixed 52 bytes are 8 for udta, 12 each for the title, date and software items, and 8 for
    // the closing mqds; the date adds 20. An empty title still gets its 12-byte item.
    ASSERT_EQ(item.size() + 4, 52 + 0 + 20 + software.size());
    EXPECT_EQ(item.substr(0, 16), "udta" + U32(12) + "\xA9nam" + U16(0) + U16(0));
    EXPECT_EQ(item.substr(16, 32), U32(32) +
                                       "\xA9"
                                       "day" +
                                       U16(20) + U16(0) + date);
    EXPECT_EQ(item.substr(item.size() - 8), U32(8) + "mqds");
    // A title longer than the 16-bit length holds is cut at a character.
    const std::string cut = CRADEVuzavur::TextUserDataItem(std::string(65534, 'x') + "日本", date);
    // The title has 65534 + 6 bytes and the limit is 65535. The one byte left cannot hold the
    // three of the next character, so the cut falls at 65534.
    EXPECT_EQ(GetU32(cut, 4), 12u + 65534u);
}

TEST_F(RewriterMetadataTest, PlayersReadTheTags) {
    struct Case {
        std::string profile;
        Movie movie;
        std::string title, date, encoder;
    };
    const std::string ipod =
        readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_iPod.ini");
    // The text item form holds the title as given with language 0, which
    // readers take as Mac Roman: ASCII titles there.
    const std::vector<Case> cases = {
        {ipod, Movie::VideoOnly, "Hello 日本", "", CRADEVuzavur::kEncoderText},
        {"[Config]\nBuild_iTunes=True\nMQV=1\n", Movie::ThreeGpp, "Hello", "", CRADEVuzavur::kEncoderText},
        {"[Config]\nMQV=1\n", Movie::Psp, "Hello", "2008/12/24 '21:46:40", CRADEVuzavur::kSoftwareText},
    };
    // The second profile asks for both forms and is expected to give the list form: its encoder
    // text is the list's and it has no date. Only MQV=1 alone gives the text form with its date
    // and software text.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        const ToolRun run = rewrite(MovieFile(c.movie), c.profile, c.title);
        ASSERT_EQ(run.result, 0) << run.log;
        // Tagging may change the atoms around the media but not the streams themselves.
        EXPECT_EQ(StreamHash(out), StreamHash(MovieFile(c.movie)));
        EXPECT_EQ(ProbeTag(out, "title"), c.title);
        EXPECT_EQ(ProbeTag(out, "date"), c.date);
        EXPECT_EQ(ProbeTag(out, "encoder"), c.encoder);
    }
}

TEST_F(RewriterMetadataTest, PlayersReadTheTagOptions) {
    // The package's line: the tags after the title; values are text whatever
    // they begin with or hold.
    const std::string ipod =
        readFile(std::string(VIDMORI_SOURCE_DIR) + "/package/cores/RADEVuzavur_iPod.ini");
    writeFile(folder / "cores/p.ini", ipod);
    // Called directly because rewrite() passes no tags. Each option has to take the next argument
    // as its value even if that is an option name: -author takes the first "-album", the second
    // one is the option, and -genre takes "-year". Matching names anywhere on the line would mix
    // these up.
    const ToolRun run = RunRewriter(RewriterLine(
        folder.path(), {MovieFile(Movie::VideoOnly), out, "p.ini", "-title", "-author", "-album", "-album",
                        "アルバム 'A'", "-year", "2007", "-track", "3/12", "-genre", "-year"}));
    ASSERT_EQ(run.result, 0) << run.log;
    EXPECT_EQ(ProbeTag(out, "title"), "-title");
    EXPECT_EQ(ProbeTag(out, "artist"), "-album");
    EXPECT_EQ(ProbeTag(out, "album"), "アルバム 'A'");
    EXPECT_EQ(ProbeTag(out, "date"), "2007");
    EXPECT_EQ(ProbeTag(out, "track"), "3/12");
    EXPECT_EQ(ProbeTag(out, "genre"), "-year");
    // All tags have to end up in a single user data atom of the movie, not one for each option.
    EXPECT_EQ(Find(ListAtoms(readFile(out)), "/moov/udta").size(), 1u);
}

TEST_F(RewriterMetadataTest, NoUserDataAtomUnlessAsked) {
    for (const char *profile : {"[Config]\nMQV=2\n", "[Config]\nMQV=0\n", "[Config]\n"}) {
        SCOPED_TRACE(profile);
        ASSERT_LE(rewrite(MovieFile(Movie::ThreeGpp), profile, "Hello").result, 0);
        // Compared with the input's own count rather than with 0, so a user data atom that the
        // source movie already has does not count as an added one.
        EXPECT_EQ(Find(ListAtoms(readFile(out)), "/moov/udta").size(),
                  Find(ListAtoms(readFile(MovieFile(Movie::ThreeGpp))), "/moov/udta").size());
    }
}

} // namespace
