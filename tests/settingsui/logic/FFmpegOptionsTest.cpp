/*
 * Tests the text functions behind the option editor: finding the ffmpeg line, reading its values,
 * checking new ones and rewriting the line. Values and ticks are arrays that share one index per
 * option, from 0 to kCount - 1. A line first goes through ReadValues, the caller then alters a
 * copy and sets ticks, and both checks and Rewrite receive the line, the old values, the new
 * values and the ticks. The checks return the index of the option at fault or nothing. Some
 * accepted and refused values are also given to a real ffmpeg, so that program has to be
 * installed.
 */
#include "settingsui/logic/FFmpegOptions.h"

#include <gtest/gtest.h>

#include "tests/support/FfmpegRun.h"

namespace {

using namespace FFmpegOptions;

// Has the options 0 to 5 and the input placeholder, but none of -ss, -t and -fs. That makes it a
// line where those three have a place without being present.
const std::string kLine =
    R"(Command0=""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -b 300 -r 15 -s 176x144 -ab 32 -ar 16000 -ac 1 -f 3gp "<%OutputFile%>.3gp"")";

TEST(FFmpegOptionsTest, PickupTagDataReadsTheWordAfterTheOption) {
    struct Case {
        std::string line, option, value;
    };
    // The option is given with a blank on both sides, so " -b " cannot match inside -ab. The value
    // ends at the next blank even within quotes, which is why "1 2" yields only its first half.
    const Case cases[] = {
        {kLine, " -b ", "300"},          {kLine, " -s ", "176x144"}, {kLine, " -t ", ""},
        {"x -ac 2", " -ac ", "2"},       {"x -ac", " -ac ", ""}, // no trailing blank: absent
        {"x -t  5", " -t ", ""},                                 // a blank right after: empty
        {"x -b \"1 2\"", " -b ", "\"1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PickupTagData(c.line, c.option), c.value) << c.line << " / " << c.option;
}

TEST(FFmpegOptionsTest, TheLastMarkedLineIsTheFFmpegLine) {
    EXPECT_FALSE(FindFFmpegLine("Command0=curl x\n\n").has_value());
    // Two lines carry the marker, the second in other letter case, so the search must ignore case.
    // The result comes without the line ends that follow it.
    const std::string text = "Command0=\"<%AppPath%>\\cores\\ffmpeg\" -b 1\n\nCommand1=x\n\n"
                             "Command2=\"<%apppath%>\\Cores\\FFmpeg\" -b 2\n\n";
    EXPECT_EQ(FindFFmpegLine(text).value(), "Command2=\"<%apppath%>\\Cores\\FFmpeg\" -b 2");
}

TEST(FFmpegOptionsTest, RewriteChangesExactlyTheTickedOptions) {
    struct Case {
        const char *name;
        std::string line;
        std::vector<std::pair<int, std::string>> edits; // index and new value, ticked
        std::string out;
    };
    // Options 0 to 5 are replaced only where the line has them, so -ar is dropped silently. The
    // times and the size limit, 6 to 8, are inserted after the input placeholder when absent.
    const std::string in = " -i \"<%InputFile%>\" -b 300 -s 176x144 -ac 2";
    const Case cases[] = {
        {"data rate", in, {{0, "384"}}, " -i \"<%InputFile%>\" -b 384 -s 176x144 -ac 2"},
        {"size", in, {{2, "640x480"}}, " -i \"<%InputFile%>\" -b 300 -s 640x480 -ac 2"},
        {"missing option is not added", in, {{4, "44100"}}, in},
        {"channels at the end", in, {{5, "1"}}, " -i \"<%InputFile%>\" -b 300 -s 176x144 -ac 1"},
        {"times inserted after the input, in order ss t fs",
         in,
         {{6, "10"}, {7, "30"}, {8, "5000"}},
         " -i \"<%InputFile%>\" -ss 10 -t 30 -fs 5000 -b 300 -s 176x144 -ac 2"},
        {"present time replaced in place",
         " -i \"<%InputFile%>\" -t 60 -y",
         {{7, "90"}},
         " -i \"<%InputFile%>\" -t 90 -y"},
        {"no input placeholder: nothing inserted", " -i x -b 1", {{6, "10"}}, " -i x -b 1"},
        {"current spelling",
         " -i \"<%InputFile%>\" -b:v 768k -b:a 128k",
         {{0, "384"}, {3, "96"}},
         " -i \"<%InputFile%>\" -b:v 384 -b:a 96"},
        {"nothing ticked", in, {}, in},
    };
    for (const Case &c : cases) {
        const Values old = ReadValues(c.line);
        // The new values start as a copy of the old ones, so an option without an edit keeps its
        // value, and the braces start the ticks as false.
        Values now = old;
        Ticks ticked{};
        for (const auto &[i, v] : c.edits) {
            now[static_cast<std::size_t>(i)] = v;
            ticked[static_cast<std::size_t>(i)] = true;
        }
        EXPECT_EQ(Rewrite(c.line, old, now, ticked), c.out) << c.name;
    }
}

TEST(FFmpegOptionsTest, AnEmptyValueThatWouldBeWrittenIsFound) {
    const std::string line = " -i \"<%InputFile%>\" -t 60 -b 300";
    const Values old = ReadValues(line);
    Values now = old;
    Ticks ticked{};
    now[7] = "";
    EXPECT_FALSE(EmptyValueWritten(line, old, now, ticked)) << "not ticked";
    ticked[7] = true;
    // The line has -t, so a ticked empty value would really be written, and the result is the
    // option's index, 7.
    EXPECT_EQ(EmptyValueWritten(line, old, now, ticked), 7);
    // Both arrays are reset so that the -t case cannot answer for this one. -ar is not in the line
    // and would not be inserted, so its empty value does no harm.
    ticked = {};
    now = old;
    now[4] = "";
    ticked[4] = true;
    EXPECT_FALSE(EmptyValueWritten(line, old, now, ticked)) << "-ar is absent and is not added";
}

TEST(FFmpegOptionsTest, EachOptionTakesOnlyValuesOfItsForm) {
    struct Case {
        int index;
        std::vector<std::string> good, bad;
    };
    // The rows are keyed by option index. A bit rate may have a fraction and a k or M, while a
    // size limit takes whole numbers with a suffix: 1.5M passes for 0, but 5.5 fails for 8.
    const Case cases[] = {
        {0, {"384", "128k", "1.5M"}, {"abc", "0", "128kb", "-3", "1 2", "k"}},
        {3, {"32", "64k"}, {"32kbps", ""}},
        {4, {"44100"}, {"44.1", "44100Hz", "0"}},
        {5, {"1", "2"}, {"6", "abc"}},
        {8, {"5000", "5M", "2G"}, {"5.5", "0", "5MB", "abc"}},
        // A value is written as one word of the line: no blank, quote or shell operator,
        // even where ffmpeg would take the text as one argument.
        {1, {}, {" 15", "15 -1", "(30)"}},
        {2, {}, {"640x480 VGA", "640\"480", "640;480"}},
        {2, {}, {"100000x100000"}}, // a picture ffmpeg cannot allocate (slow to show with ffmpeg itself)
        {6, {}, {" 10", "10 ", "1`0"}},
        {7, {}, {"60 ", "$((60))"}},
    };
    for (const Case &c : cases) {
        for (const std::string &v : c.good)
            EXPECT_TRUE(WellFormed(c.index, v)) << c.index << " \"" << v << "\"";
        for (const std::string &v : c.bad)
            EXPECT_FALSE(WellFormed(c.index, v)) << c.index << " \"" << v << "\"";
    }
}

// The frame rate, the picture size, the start time and the duration are taken
// exactly when ffmpeg takes them: each row is also given to the system's ffmpeg,
// so the table cannot drift from it.
TEST(FFmpegOptionsTest, RatesSizesAndTimesAreTakenAsFFmpegTakesThem) {
    struct Case {
        int index;
        const char *option;
        std::vector<std::string> takes, refuses;
    };
    // Some neighbouring values differ in result: a start time may be negative but a duration may
    // not, and the size separator may be a capital X while the size names must be in small
    // letters.
    const Case cases[] = {
        {1,
         "-r",
         {"15", "29.97", "30000/1001", "ntsc", "pal"},
         {"abc", "0", "30/0", "/1", "15fps", "1.2.3", "-15"}},
        {2,
         "-s",
         {"640x480", "176x144", "qvga", "hd720", "640X480"},
         {"QVGA", "640", "0x480", "x480", "640x"}},
        {6,
         "-ss",
         {"10", "1.5", "0", "1:30", "0:01:30", "12:00:00.25", "90s", "-5"},
         {"1:75", "abc", "1:3:0:0", "1:300", ":30"}},
        {7, "-t", {"60", "2:00", "90s", "1500ms", "1."}, {"1:75", "-5", "2h", "1e3"}},
    };
    // The value as one word for the shell: no row holds a single quote.
    const auto ffmpegTakes = [](const Case &c, const std::string &v) {
        EXPECT_EQ(v.find('\''), std::string::npos);
        // The input is a generated 16x16 picture lasting 0.04 seconds and the output is discarded,
        // so a run is short and its outcome depends on the option's value. The option stands after
        // the input and so applies to the output, as in the presets.
        return vmtest::ffmpeg("-f lavfi -i nullsrc=s=16x16:d=0.04 " + std::string(c.option) + " '" + v +
                              "' -f null -");
    };
    for (const Case &c : cases)
        for (const bool taken : {true, false})
            for (const std::string &v : taken ? c.takes : c.refuses) {
                // Our own check and ffmpeg are held to the same expectation separately, so a
                // failure tells which of the two differs from the table.
                EXPECT_EQ(WellFormed(c.index, v), taken) << c.option << " " << v;
                EXPECT_EQ(ffmpegTakes(c, v), taken)
                    << "the system's ffmpeg disagrees: " << c.option << " " << v;
            }
}

TEST(FFmpegOptionsTest, AnOptionHasAPlaceOnlyWhereTheRewriteCanWriteIt) {
    // Shipped video presets size and pace the picture with -vf: -s and -r have no place.
    const std::string scaled =
        R"("<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -vf scale=320:240,fps=15 -b:v 384k -ac 2)";
    const std::string noInput = R"("<%AppPath%>\cores\ffmpeg" -i x.mov -t 60)";
    struct Case {
        std::string line;
        std::vector<bool> place; // options 0 to 8
    };
    // A place is either an option already present or, for 6 to 8, the input placeholder to insert
    // after. noInput has no placeholder but does have -t, so 7 alone is true. An empty line offers
    // neither.
    const Case cases[] = {
        {kLine, {true, true, true, true, true, true, true, true, true}},
        {scaled, {true, false, false, false, false, true, true, true, true}},
        {noInput, {false, false, false, false, false, false, false, true, false}},
        {"", std::vector<bool>(kCount, false)},
    };
    for (const Case &c : cases)
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(HasPlace(c.line, i), c.place[static_cast<std::size_t>(i)]) << c.line << " / " << i;
            // The reason is empty exactly when there is a place, so callers can use it as the help
            // text without asking HasPlace first.
            EXPECT_EQ(NoPlaceReason(c.line, i).empty(), c.place[static_cast<std::size_t>(i)]);
        }
    // The two texts follow from the two kinds of place: -s is missing and cannot be added, whereas
    // -ss could be added if the input were there.
    EXPECT_EQ(NoPlaceReason(scaled, 2), "このffmpegの行には「-s」がないため、書き替えられません...");
    EXPECT_EQ(NoPlaceReason(noInput, 6),
              "このffmpegの行には入力ファイル（\"<%InputFile%>\"）がないため、「-ss」を加えられません...");
}

TEST(FFmpegOptionsTest, AMalformedValueThatWouldBeWrittenIsFound) {
    const std::string line = " -i \"<%InputFile%>\" -b 300 -s 176x144";
    const Values old = ReadValues(line);
    Values now = old;
    Ticks ticked{};
    now[6] = "abc";
    EXPECT_FALSE(MalformedValueWritten(line, old, now, ticked)) << "not ticked";
    ticked[6] = true;
    // The line has no -ss, but a ticked one would be inserted, so its value is checked too.
    EXPECT_EQ(MalformedValueWritten(line, old, now, ticked), 6);
    // Index 6 is made valid and stays ticked, so the result 2 can come from the size alone.
    // Emptying that size afterwards then leaves nothing to report.
    now[6] = "10";
    now[2] = "big";
    ticked[2] = true;
    EXPECT_EQ(MalformedValueWritten(line, old, now, ticked), 2);
    now[2] = "";
    EXPECT_FALSE(MalformedValueWritten(line, old, now, ticked)) << "an empty value is the other check's";
}

} // namespace
