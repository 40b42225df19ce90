/*
 * Checks how command text becomes an argument list and how values take the place of markers in it.
 * The splitting tests pass plain text to SplitCommandWords and look at its words or its error. The
 * CommandLine tests build a line from a template, replace markers, then read it back as words, raw
 * text or escaped shell text. The last test covers the masking of passwords.
 */
#include <gtest/gtest.h>

#include "engine/logic/CommandLine.h"

using engine::CommandLine;
using engine::SplitCommandWords;

namespace {

struct SplitCase {
    std::string text;
    std::vector<std::string> words;
};

TEST(CommandWords, SplitsLikeShWithoutExpanding) {
    // Quoted and unquoted pieces that touch join into one word, so e"f g"h gives "ef gh", and an
    // empty pair of quotes still gives an empty word. A backslash inside double quotes stays when
    // the next character needs no escape, as in "c\d".
    const std::vector<SplitCase> cases = {
        {"a b  c", {"a", "b", "c"}},
        {"\t a\tb ", {"a", "b"}},
        {"\"a b\" 'c d' e\"f g\"h", {"a b", "c d", "ef gh"}},
        {"-metadata title=\"x y\"", {"-metadata", "title=x y"}},
        {"\"x\\\"y\" \"a\\\\b\" \"\\$HOME\" \"c\\d\"", {"x\"y", "a\\b", "$HOME", "c\\d"}},
        {"a\\ b \\'c", {"a b", "'c"}},
        {"\"\" ''", {"", ""}},
        // Operators lose their meaning inside quotes.
        {"'$(x) | ; `y`' \"a|b;c&d<e>f(g)\"", {"$(x) | ; `y`", "a|b;c&d<e>f(g)"}},
        {"-vf \"pad=176:144:(ow-iw)/2\" 5$ 100%", {"-vf", "pad=176:144:(ow-iw)/2", "5$", "100%"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const auto w = SplitCommandWords(c.text);
        EXPECT_TRUE(w.ok()) << c.text << ": " << w.error;
        EXPECT_EQ(w.words, c.words) << c.text;
    }
}

// Double quotes do not make $HOME, $(b) or back quotes acceptable, while the table above accepts a
// dollar sign in single quotes or after a backslash.
TEST(CommandWords, RefusesWhatOnlyAShellWouldDo) {
    const std::vector<std::string> refused = {
        "a | b",  "a; b", "a && b", "a > f", "a < f",  "a `b`", "a $(b)", "\"a $(b)\"", "\"$HOME\"",
        "a ${X}", "$x",   "a (b)",  "'open", "\"open", "a \\",  "a\nb",   "\"a `b`\"",
    };
    for (const auto &text : refused) {
        const auto w = SplitCommandWords(text);
        EXPECT_FALSE(w.ok()) << text;
        // Position 0 limits rfind to a match at the very start, so this is a prefix test.
        EXPECT_EQ(w.error.rfind("refused: ", 0), 0u) << w.error;
    }
}

TEST(CommandLine, ValuesAreOneArgumentAndNeverSearchedAgain) {
    const std::vector<std::string> values = {
        "/m/a\"b.mov",           "/m/$HOME.mov",
        "/m/`id`.mov",           "/m/a;rm -rf ~.mov",
        "/m/two words.mov",      "/m/line\nbreak.mov",
        "/m/日本語の表ソ能.mov", "/m/'quoted'.mov",
        "/m/<%OutputFile%>.mov", "",
    };
    for (const auto &v : values) {
        CommandLine line("ffmpeg -i \"<%InputFile%>\" -y \"<%OutputFile%>.3gp\"");
        EXPECT_EQ(line.ReplaceAll("<%INPUTFILE%>", v), 1);
        // For the value that itself holds <%OutputFile%>, a count of 1 shows that only the
        // template's marker was replaced.
        EXPECT_EQ(line.ReplaceAll("<%OutputFile%>", "/o/out"), 1) << v;
        const auto w = line.Words();
        ASSERT_TRUE(w.ok()) << v;
        EXPECT_EQ(w.words, (std::vector<std::string>{"ffmpeg", "-i", v, "-y", "/o/out.3gp"}));
    }
    // The shell form escapes each value's quote, backslash, dollar sign and back quote.
    CommandLine line("x \"<%Title%>\"");
    line.ReplaceAll("<%Title%>", "a\"b\\c$d`e");
    EXPECT_EQ(line.Text(), "x \"a\"b\\c$d`e\"");
    EXPECT_EQ(line.ShellText(), "x \"a\\\"b\\\\c\\$d\\`e\"");
}

TEST(CommandLine, CutsAndReadsAcrossValues) {
    CommandLine line("\"<%OutputPath%><%Title%>_v.mp4\" \"<%OutputFile%>.3gp\" -x");
    line.ReplaceAll("<%Title%>", "My Clip");
    // The cut runs from the marker up to the dot, which stays. The new marker takes the place of
    // both the old one and the cut text, which is returned with the title already filled in.
    EXPECT_EQ(line.CutAfterAndReplace("<%OutputPath%>", '.', "<%OutputFile%>"), "My Clip_v");
    EXPECT_EQ(line.Text(), "\"<%OutputFile%>.mp4\" \"<%OutputFile%>.3gp\" -x");
    EXPECT_EQ(line.TextAfter("<%OutputFile%>", '"'), ".mp4");
    EXPECT_EQ(line.TextAfter("<%Missing%>", '"'), std::nullopt);
    // A stop character inside a value does not end the text after a marker.
    CommandLine l2("\"<%OutputFile%><%Title%>.mp4\"");
    l2.ReplaceAll("<%Title%>", "a\"b");
    EXPECT_EQ(l2.TextAfter("<%OutputFile%>", '"'), "a\"b.mp4");
}

TEST(CommandLine, MasksCredentials) {
    // One asterisk stands for each character, not each byte: secret gives six and 日本 gives two.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"curl -U user:secret -x h:8080 -o \"/f\" 'u'", "curl -U user:****** -x h:8080 -o \"/f\" 'u'"},
        {"curl -U \"user:p w\" x", "curl -U \"user:***\" x"},
        {"curl --proxy-user u:pw x", "curl --proxy-user u:** x"},
        {"curl -Uu:pw x", "curl -Uu:** x"},
        {"curl -u me:日本 x", "curl -u me:** x"},
        {"\"\"curl -U a:b -o \"<%InputFile%>\"\"", "\"\"curl -U a:* -o \"<%InputFile%>\"\""},
        {"curl -U nocolon x", "curl -U nocolon x"},
        {"ffmpeg -i a:b -vf x", "ffmpeg -i a:b -vf x"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(engine::MaskCredentials(in), out) << in;
}

} // namespace
