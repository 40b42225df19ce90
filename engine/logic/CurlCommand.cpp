/*
 * Rewrites the argument vector of a curl command before it is run. PrepareCurlArguments moves
 * credentials out of the arguments into config text for standard input and makes sure a fail
 * option is present. CurlWritesTo and RedirectCurlOutput share one walk over the output options,
 * the first to test for a path and the second to change it.
 */
#include "engine/logic/CurlCommand.h"

#include "engine/logic/CommandLine.h"
#include "platform/framework/Text.h"

namespace engine {

bool IsCurl(const std::string &program) {
    const auto slash = program.rfind('/');
    return fw::TextEquals(slash == std::string::npos ? program : program.substr(slash + 1), "curl");
}

std::string CurlConfigQuote(const std::string &value) {
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
        case '\n':
            out += "\\n";
            break; // a line break would start another option
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
        case '"':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

namespace {

// Calls visit(word, prefix) for each word of argv that holds the value of an
// output option: the word after -o or --output (prefix ""), or -oFILE
// (prefix "-o").
template <typename Visit> void forEachCurlOutput(std::vector<std::string> &argv, Visit visit) {
    // Starts at 1 because the first word is the program. The visitor gets a reference to the word,
    // so it can edit argv in place.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        std::string &a = argv[i];
        // Skipping the value keeps one that begins with -o from being read as an output option.
        if (a == "--url" || a == "--config" || a == "-K") {
            ++i; // its value is no option
        } else if ((a == "-o" || a == "--output") && i + 1 < argv.size()) {
            visit(argv[++i], "");
        } else if (a.size() > 2 && a.compare(0, 2, "-o") == 0) {
            visit(a, "-o");
        }
    }
}

} // namespace

bool CurlWritesTo(std::vector<std::string> argv, const std::string &path) {
    bool found = false;
    forEachCurlOutput(
        argv, [&](std::string &word, const std::string &prefix) { found = found || word == prefix + path; });
    return found;
}

bool RedirectCurlOutput(std::vector<std::string> &argv, const std::string &from, const std::string &to) {
    bool redirected = false;
    forEachCurlOutput(argv, [&](std::string &word, const std::string &prefix) {
        if (word == prefix + from) {
            word = prefix + to;
            redirected = true;
        }
    });
    return redirected;
}

// For curl -U bob:pw -o f the result is curl -K - --fail -o f, with proxy-user = "bob:pw" as the
// config line. On an error argv stays empty.
CurlPreparation PrepareCurlArguments(std::vector<std::string> argv,
                                     const std::map<std::string, std::string> &shown) {
    CurlPreparation prep;
    if (argv.empty()) {
        prep.error = "refused: empty command line";
        return prep;
    }
    std::vector<std::string> out{argv.front()};
    std::string config;
    bool hasFail = false;
    bool readsConfigFromInput = false;
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string &a = argv[i];
        // Only noted here; both words are still copied to the output, and the line is refused only
        // if credentials need standard input too.
        if ((a == "-K" || a == "--config") && i + 1 < argv.size() && argv[i + 1] == "-")
            readsConfigFromInput = true;
        std::string key;
        std::optional<std::string> value;
        if (a == "-U" || a == "--proxy-user" || a == "-u" || a == "--user") {
            key = (a == "-U" || a == "--proxy-user") ? "proxy-user" : "user";
            if (i + 1 < argv.size())
                value = argv[++i];
        } else if (a.size() > 2 && (a.compare(0, 2, "-U") == 0 || a.compare(0, 2, "-u") == 0)) {
            key = a[1] == 'U' ? "proxy-user" : "user";
            value = a.substr(2);
        }
        if (!key.empty()) {
            if (!value) {
                prep.error = "refused: " + a + " without its value";
                return prep;
            }
            // A masked value is swapped back for the real one, since curl must receive the actual
            // password.
            if (const auto real = shown.find(*value); real != shown.end())
                value = real->second;
            config += key + " = " + CurlConfigQuote(*value) + "\n";
            continue;
        }
        if (a == "-f" || a == "--fail" || a == "--fail-with-body")
            hasFail = true;
        // Credential words never get this far, because the branch above continues without copying
        // them.
        out.push_back(a);
    }
    if (!hasFail)
        out.insert(out.begin() + 1, "--fail");
    if (!config.empty()) {
        if (readsConfigFromInput) {
            prep.error = "refused: the line reads its own config from standard input";
            return prep;
        }
        // Inserted right after the program name, and so ahead of a --fail that was added before.
        out.insert(out.begin() + 1, {"-K", "-"});
        prep.standardInput = std::move(config);
    }
    prep.argv = std::move(out);
    return prep;
}

} // namespace engine
