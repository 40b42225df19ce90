#pragma once
// Opening a web page or a local file with the desktop's default application
// (the user's browser for http and https, the application the desktop
// associates with the file's type for a file). Callers go through urlOpener(),
// which answers the system backend unless a test has installed another one.
//
// Only http, https and file addresses are opened, and only when they hold no
// control character or blank: an address never becomes an option of the
// opener or anything but the one argument it is given. The system backend
// starts the opener (xdg-open) by argument vector, never through a shell, and
// does not wait for it.
#include <memory>
#include <string>
#include <vector>

namespace desktop {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens the address; false when it is refused (see above) or the opener
    // could not be started.
    virtual bool OpenURL(const std::string &url) = 0;
};

// The backend every caller uses.
UrlOpener &urlOpener();
// Installs another backend (a fake in tests); none goes back to the system's.
void setUrlOpener(std::shared_ptr<UrlOpener> backend);

// Whether the address may be handed to an opener: "http://", "https://" or
// "file://" (letter case ignored) followed by at least one character, and no
// character below 0x21 or 0x7f anywhere.
bool IsOpenableURL(const std::string &url);

// An address the user may set: the value of the environment variable when it
// holds an address IsOpenableURL accepts, else builtIn.
std::string URLSetting(const char *variable, const std::string &builtIn);

// The "file://" address of an absolute POSIX path, each byte outside the
// unreserved set and "/" written as %XX; empty for a relative or empty path.
std::string FileURL(const std::string &path);

class SystemUrlOpener : public UrlOpener {
public:
    // opener: the program (and leading arguments) that opens an address; the
    // address is appended as the last argument.
    // browserQuery: a program that prints the desktop's handler of a web
    // address; the type "x-scheme-handler/<scheme>" is appended. A web address
    // goes to the opener only when it prints a handler or a browser the opener
    // falls back to ($BROWSER, x-www-browser, firefox, …) is on PATH; without
    // either the opener would find nothing to start, and OpenURL answers false
    // so the caller can say so. Empty: start the opener without asking.
    explicit SystemUrlOpener(std::vector<std::string> opener = {"xdg-open"},
                             std::vector<std::string> browserQuery = {"xdg-mime", "query", "default"});
    bool OpenURL(const std::string &url) override;

    // Whether a web address of this scheme ("http", "https") has a browser to go to.
    bool HasBrowser(const std::string &scheme) const;

private:
    std::vector<std::string> opener_;
    std::vector<std::string> browserQuery_;
};

} // namespace desktop
