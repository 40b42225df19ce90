#pragma once
// What the engine adds to a curl command before it runs: "--fail", so that a
// download the server refuses ends with a non-zero status instead of saving the
// error page, and "-K -" with the credentials as config lines for curl's
// standard input, so that a proxy or server password never appears in curl's
// argument vector (which other users can read from the process list) and
// never touches the disk.
#include <map>
#include <string>
#include <vector>

namespace engine {

// True when program (a path or a bare name) is curl.
bool IsCurl(const std::string &program);

struct CurlPreparation {
    std::vector<std::string> argv; // ready to run
    // The config lines curl reads on its standard input ("-K -" is in argv);
    // empty without credentials.
    std::string standardInput;
    std::string error; // non-empty: the command cannot run safely
};

// argv of a curl command with "--fail" added (unless -f/--fail/--fail-with-body
// is there) and every credential option (-U/--proxy-user, -u/--user, with its
// value as the next word or attached to -U/-u) moved into config lines that
// curl reads on its standard input ("-K -"). A line that reads its own config
// from standard input already cannot take them and is refused. A credential
// value that is a key of `shown` (the masked form a line shows) goes into the
// config as the value it maps to.
CurlPreparation PrepareCurlArguments(std::vector<std::string> argv,
                                     const std::map<std::string, std::string> &shown = {});

// Whether an output option of a curl argv (-o FILE, -oFILE, --output FILE)
// names path.
bool CurlWritesTo(std::vector<std::string> argv, const std::string &path);
// Points every output option of a curl argv (-o FILE, -oFILE, --output FILE)
// that names `from` at `to` instead; true when one did.
bool RedirectCurlOutput(std::vector<std::string> &argv, const std::string &from, const std::string &to);

// A value as curl's config files write it: in double quotes, with backslash and
// double quote escaped and tab, CR and LF written as \t, \r and \n.
std::string CurlConfigQuote(const std::string &value);

} // namespace engine
