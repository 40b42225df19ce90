/*
 * Checks how a tool's command line is cut into arguments and how the argument members follow from
 * them. The first test runs a table of lines through the splitter, and the second builds the
 * command line object from a string and from ready-made lists.
 */
#include "tools/ToolCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char *name;
    std::string line;
    Args args;
};

TEST(ToolCommandLineTest, SplitsLikeTheToolsDo) {
    // The splitter treats this text as a protected blank, so it turns into a blank even when the
    // line has it outside quotes: "a", marker, "b" becomes the one argument "a b".
    const std::string marker = "<-----SPACE---->";
    const std::vector<SplitCase> cases = {
        {"plain words", "/A/cores/RADEVuzavur in.mp4 out.mp4", {"/A/cores/RADEVuzavur", "in.mp4", "out.mp4"}},
        {"quoted paths with blanks",
         "\"/A B/cores/RADEVuzavur\" \"/x y/in.mp4\" \"/x y/out.mp4\"",
         {"/A B/cores/RADEVuzavur", "/x y/in.mp4", "/x y/out.mp4"}},
        {"two blanks give an empty argument", "T  a", {"T", "", "a"}},
        {"trailing blank gives an empty last argument", "T a ", {"T", "a", ""}},
        {"leading blank gives an empty first argument", " T", {"", "T"}},
        {"empty quotes vanish", "T \"\" a", {"T", "", "a"}},
        {"a lone quote protects nothing", "T \"a b", {"T", "\"a", "b"}},
        {"text after an unmatched last quote counts as quoted", "T \"a b\" \"c d", {"T", "a b", "c d"}},
        {"quotes inside a word", "T x\"a b\"y", {"T", "xa by"}},
        {"first occurrence of the quoted text gets the blanks", "T a b \"a b\"", {"T", "a b", "a", "b"}},
        {"marker outside quotes becomes a blank", "T a" + marker + "b", {"T", "a b"}},
        {"empty line", "", {""}},
    };
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::SplitToolCommandLine(c.line), c.args);
    }
}

TEST(ToolCommandLineTest, ArgumentMembers) {
    const tools::ToolCommandLine line("/A/cores/RADEVuzavur in.mp4 out.mp4");
    EXPECT_EQ(line.ParamCount, 2);
    EXPECT_EQ(line.EXEName, "/A/cores/RADEVuzavur");
    // An assertion that ends the test, as the next line indexes the third element.
    ASSERT_EQ(line.ParamStr.size(), 3u);
    EXPECT_EQ(line.ParamStr[2], "out.mp4");

    const tools::ToolCommandLine one(Args{"tool"});
    EXPECT_EQ(one.ParamCount, 0);
    EXPECT_EQ(one.EXEName, "tool");

    const tools::ToolCommandLine none(Args{});
    // ParamCount leaves out the program name: three words give 2, one gives 0, and an empty list
    // gives -1.
    EXPECT_EQ(none.ParamCount, -1);
    EXPECT_EQ(none.EXEName, "");
}

} // namespace
