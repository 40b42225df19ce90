#pragma once
// The curl line of a download job, as the download dialog builds it, and the
// checks of what the user typed.
//
// The line is an entry of a job's command list: in double quotes, which the
// runner strips. Inside, every piece the user typed (the address, the proxy
// server and port, the user name and password) is one single-quoted word, so
// no character of it can become another option or a shell operator; the
// address follows "--url", so one that begins with "-" is still the address.
// The password never appears in the line: the line carries it as asterisks,
// and the job keeps the typed value beside it (CConvSetting::mCredentials),
// in memory, for the config the engine hands curl on its standard input.
#include <map>
#include <optional>
#include <string>

namespace download {

struct CurlLineInput {
    std::string url;
    bool useProxy = false; // the proxy box
    std::string proxyServer, proxyPort;
    bool needPassword = false; // the password box
    std::string user, password;
};

struct CurlCmdLine {
    std::string line; // as shown and as queued
    // The credential word as the line shows it -> as typed; empty without one.
    std::map<std::string, std::string> credentials;
};

// One word for the shell: in single quotes, each single quote inside written
// as '"'"'.
std::string ShellWord(const std::string &text);

// The address without its control characters (a line break typed or pasted
// into the field among them).
std::string CleanAddress(const std::string &url);

// The curl line for the input.
CurlCmdLine MakeCurlCmdLine(const CurlLineInput &in);

// The credentials of a line (possibly edited by hand) that still holds the
// masked credential word as it was built.
std::map<std::string, std::string> CredentialsStillShown(const std::string &line, const CurlCmdLine &built);

// The save name an address proposes: everything after its last "/", with the
// percent escapes of the path segment decoded when they make UTF-8 (and
// neither "/" nor a control character); otherwise as written. The address
// itself is never changed.
std::string SaveNameOf(const std::string &url);

// Why a save name cannot name a file in the destination folder; none when it
// can. A name must be a plain name: not empty, no "/" or control character,
// at most 255 bytes, and not beginning with "." (no hidden files).
std::optional<std::string> SaveNameProblem(const std::string &name);

} // namespace download
