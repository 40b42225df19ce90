/*
 * Turns one command line into an argument list and its two derived members, the last index and the
 * program path. SplitToolCommandLine hides quoted blanks under a marker, cuts at the blanks that
 * remain and turns the markers back. Both constructors and SetLine end in SetArgs, which sets the
 * three members together.
 */
#include "tools/ToolCommandLine.h"

#include <string_view>
#include <utility>

namespace tools {

namespace {

// A quoted blank is carried through the cut at blanks under this marker.
constexpr std::string_view kSpaceMarker = "<-----SPACE---->";

std::vector<std::string> cutAt(const std::string &text, char separator) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position, hence the early return.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty())
        return text;
    std::string::size_type at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

} // namespace

std::vector<std::string> SplitToolCommandLine(const std::string &line) {
    const std::vector<std::string> pieces = cutAt(line, '"');
    std::string work = line;
    // Two quotes give three pieces; a lone quote gives two and stays in the text as an ordinary
    // character. For tool "a b" c the pieces are [tool ], [a b] and [ c], and the arguments become
    // tool, a b and c.
    if (pieces.size() > 2) {
        work = replaceAll(line, "\"", "");
        // Every second piece was between quotes (the text after an unmatched
        // last quote counts as quoted). Its first occurrence in the work text
        // gets its blanks protected.
        for (std::size_t i = 1; i < pieces.size(); i += 2) {
            const std::string &quoted = pieces[i];
            if (quoted.empty())
                continue;
            const auto at = work.find(quoted);
            if (at == std::string::npos)
                continue;
            work.replace(at, quoted.size(), replaceAll(quoted, " ", kSpaceMarker));
        }
    }
    std::vector<std::string> args;
    for (const std::string &field : cutAt(work, ' '))
        args.push_back(replaceAll(field, kSpaceMarker, " "));
    return args;
}

ToolCommandLine::ToolCommandLine(const std::string &line) {
    SetLine(line);
}

ToolCommandLine::ToolCommandLine(std::vector<std::string> args) {
    SetArgs(std::move(args));
}

void ToolCommandLine::SetLine(const std::string &line) {
    SetArgs(SplitToolCommandLine(line));
}

void ToolCommandLine::SetArgs(std::vector<std::string> args) {
    ParamStr = std::move(args);
    ParamCount = static_cast<int32_t>(ParamStr.size()) - 1;
    EXEName = ParamStr.empty() ? std::string() : ParamStr.front();
}

} // namespace tools
