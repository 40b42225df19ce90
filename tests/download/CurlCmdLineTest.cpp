// The download line: which pieces it has, that every typed piece reaches curl
// as exactly one argument, that the password never stands in it, and the
// checks of a save name.
#include <gtest/gtest.h>

#include "download/CurlCmdLine.h"
#include "engine/logic/CommandLine.h"

namespace {

using download::CurlLineInput;

// The words the runner gives curl: the outer quotes stripped, split as sh would.
std::vector<std::string> wordsOf(const std::string &line) {
    const engine::CommandWords w = engine::SplitCommandWords(line.substr(1, line.size() - 2));
    EXPECT_TRUE(w.ok()) << w.error << "\n" << line;
    return w.words;
}

TEST(CurlCmdLine, PiecesFollowTheProxyBoxes) {
    struct Case {
        const char *name;
        CurlLineInput in;
        std::vector<std::string> words;
    };
    const std::string url = "http://example.com/a.mov";
    const std::vector<Case> cases = {
        {"proxy off, whatever the fields hold",
         {url, false, "p.example", "3128", true, "me", "pw"},
         {"curl", "--fail", "--globoff", "--noproxy", "*", "-o", "<%InputFile%>", "--url", url}},
        {"proxy without password",
         {url, true, "p.example", "3128", false, "me", "pw"},
         {"curl", "--fail", "--globoff", "-x", "p.example:3128", "-o", "<%InputFile%>", "--url", url}},
        {"password box on but no user name",
         {url, true, "p.example", "3128", true, "", "pw"},
         {"curl", "--fail", "--globoff", "-x", "p.example:3128", "-o", "<%InputFile%>", "--url", url}},
        {"password box on but no password",
         {url, true, "p.example", "3128", true, "me", ""},
         {"curl", "--fail", "--globoff", "-x", "p.example:3128", "-o", "<%InputFile%>", "--url", url}},
        {"empty port: the colon stays",
         {url, true, "p.example", "", false, "", ""},
         {"curl", "--fail", "--globoff", "-x", "p.example:", "-o", "<%InputFile%>", "--url", url}},
        {"user and password: asterisks, one per character",
         {url, true, "p.example", "0", true, "me", "pä$s"},
         {"curl", "--fail", "--globoff", "-U", "me:****", "-x", "p.example:0", "-o", "<%InputFile%>", "--url",
          url}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto built = download::MakeCurlCmdLine(c.in);
        EXPECT_EQ(wordsOf(built.line), c.words) << built.line;
        EXPECT_EQ(built.line.find("pw"), std::string::npos);
        EXPECT_EQ(built.line.find("pä$s"), std::string::npos);
    }
    const auto withPassword = download::MakeCurlCmdLine({url, true, "p", "1", true, "me", "pä$s"});
    EXPECT_EQ(withPassword.credentials, (std::map<std::string, std::string>{{"me:****", "me:pä$s"}}));
}

TEST(CurlCmdLine, TypedPiecesStayOneArgumentEach) {
    const std::vector<std::string> urls = {
        "http://example.com/it's a file.mov",
        "http://example.com/$(touch PWNED)",
        "http://example.com/`id`;rm -rf x|y&z>w<v",
        "-K/etc/passwd",
        "--config=/tmp/x",
        "http://example.com/\"quoted\"",
        "http://example.com/${HOME}/$HOME",
    };
    for (const std::string &url : urls) {
        SCOPED_TRACE(url);
        const auto built = download::MakeCurlCmdLine({url, true, "h'x ;", "1 2", true, "u'v", "p"});
        const auto words = wordsOf(built.line);
        ASSERT_GE(words.size(), 2u);
        EXPECT_EQ(words[words.size() - 2], "--url");
        EXPECT_EQ(words.back(), url);
        EXPECT_NE(std::find(words.begin(), words.end(), "h'x ;:1 2"), words.end());
        EXPECT_NE(std::find(words.begin(), words.end(), "u'v:*"), words.end());
    }
    // Control characters never reach the line: no line break can split a job file's line.
    const auto built =
        download::MakeCurlCmdLine({"http://example.com/a\n--x\r\t\x7f.mov", false, "", "", false, "", ""});
    EXPECT_EQ(wordsOf(built.line).back(), "http://example.com/a--x.mov");
    EXPECT_EQ(built.line.find_first_of("\r\n\t\x7f"), std::string::npos);
}

TEST(CurlCmdLine, AnEditedLineKeepsOnlyTheCredentialsItStillShows) {
    const auto built = download::MakeCurlCmdLine({"http://h/a", true, "p", "1", true, "me", "pw"});
    EXPECT_EQ(download::CredentialsStillShown(built.line, built), built.credentials);
    std::string edited = built.line;
    edited.replace(edited.find("me:**"), 5, "you:x");
    EXPECT_TRUE(download::CredentialsStillShown(edited, built).empty());
}

TEST(SaveName, ProposedFromTheLastFieldAndChecked) {
    const std::vector<std::pair<std::string, std::string>> proposals = {
        {"http://example.com/dir/clip.mov", "clip.mov"},
        {"http://example.com/watch?v=1&t=2", "watch?v=1&t=2"},
        {"http://example.com/dir/", ""},
        {"http://", ""},
        {"http://example.com/$(touch PWNED)", "$(touch PWNED)"},
        // Escapes of the last path segment are decoded when they make UTF-8.
        {"http://example.com/%E3%82%A6%E3%82%A7%E3%83%96.mp4", "ウェブ.mp4"},
        {"http://example.com/a%20b%2Bc.mp4?q=%E3%82%A6", "a b+c.mp4?q=%E3%82%A6"},
        {"http://example.com/%FF%FE.mp4", "%FF%FE.mp4"},               // no UTF-8: as written
        {"http://example.com/%ED%A0%80.mp4", "%ED%A0%80.mp4"},         // a surrogate is no UTF-8
        {"http://example.com/..%2Fetc%2Fpasswd", "..%2Fetc%2Fpasswd"}, // "/" never comes in
        {"http://example.com/a%0Ab.mp4", "a%0Ab.mp4"},
        {"http://example.com/%2", "%2"},
        {"http://example.com/%2E%2Ebashrc", "..bashrc"}, // then refused as a dot name
    };
    for (const auto &[url, name] : proposals)
        EXPECT_EQ(download::SaveNameOf(url), name) << url;

    const std::vector<std::pair<std::string, bool>> names = {
        {"clip.mov", true},   {"$(touch PWNED)", true},
        {"日本語.mp4", true}, {std::string(255, 'a'), true},
        {"", false},          {".", false},
        {"..", false},        {"a/b", false},
        {"/", false},         {std::string(256, 'a'), false},
        {"a\nb", false},      {".bash_profile", false},
        {".profile", false},  {"...mp4", false},
        {"a.b.", true},
    };
    for (const auto &[name, ok] : names)
        EXPECT_EQ(!download::SaveNameProblem(name).has_value(), ok) << name.substr(0, 20);
    EXPECT_NE(download::SaveNameProblem(".profile")->find("「.」で始まる名前"), std::string::npos);
    std::string japanese; // 86 characters of 3 bytes: 258 bytes
    for (int i = 0; i < 86; ++i)
        japanese += "動";
    EXPECT_TRUE(download::SaveNameProblem(japanese).has_value());
}

} // namespace
