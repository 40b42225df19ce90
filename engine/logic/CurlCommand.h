#pragma once
// What the engine adds to a curl command before it runs: "--fail", so that a
// download the server refuses ends with a non-zero status instead of saving the
// error page, and a private config file for credentials, so that a proxy or
// server password never appears in curl's argument vector (which other users
// can read from the process list). The file lies in the work folder, is
// readable by the user only, and is removed when the job lets go of it.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/FolderItem.h"

namespace engine {

// A file that holds secrets; removed when the last copy is dropped.
class SecretFile {
public:
    // Creates a new file (mode 0600, a fresh name) in folder holding text; null
    // when it cannot be created or written.
    static std::shared_ptr<SecretFile> Create(const fw::FolderItem &folder, const std::string &text);
    ~SecretFile();
    SecretFile(const SecretFile &) = delete;
    SecretFile &operator=(const SecretFile &) = delete;
    const std::string &Path() const { return path_; }

private:
    explicit SecretFile(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// True when program (a path or a bare name) is curl.
bool IsCurl(const std::string &program);

struct CurlPreparation {
    std::vector<std::string> argv;       // ready to run
    std::shared_ptr<SecretFile> secrets; // the credentials file, when there were credentials
    std::string error;                   // non-empty: the command cannot run safely
};

// argv of a curl command with "--fail" added (unless -f/--fail/--fail-with-body
// is there) and every credential option (-U/--proxy-user, -u/--user, with its
// value as the next word or attached to -U/-u) moved into a config file in
// workFolder. Without credentials no file is made and workFolder may be none.
// A credential value that is a key of `shown` (the masked form a line shows)
// goes into the file as the value it maps to.
CurlPreparation PrepareCurlArguments(std::vector<std::string> argv,
                                     const std::optional<fw::FolderItem> &workFolder,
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
