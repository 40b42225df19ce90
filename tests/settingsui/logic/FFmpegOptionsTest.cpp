#include "settingsui/logic/FFmpegOptions.h"

#include <gtest/gtest.h>

namespace {

using namespace FFmpegOptions;

const std::string kLine =
    R"(Command0=""<%AppPath%>\cores\ffmpeg" -i "<%InputFile%>" -b 300 -r 15 -s 176x144 -ab 32 -ar 16000 -ac 1 -f 3gp "<%OutputFile%>.3gp"")";

TEST(FFmpegOptionsTest, PickupTagDataReadsTheWordAfterTheOption) {
    struct Case {
        std::string line, option, value;
    };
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
    EXPECT_EQ(EmptyValueWritten(line, old, now, ticked), 7);
    ticked = {};
    now = old;
    now[4] = "";
    ticked[4] = true;
    EXPECT_FALSE(EmptyValueWritten(line, old, now, ticked)) << "-ar is absent and is not added";
}

} // namespace
