/*
 * Filters addresses, then starts a detached opener process on the ones that pass. OpenURL runs
 * IsOpenableURL first, asks HasBrowser about web addresses next, and starts the opener last, so a
 * refused address starts no process. URLSetting puts environment values through the same filter,
 * and FileURL builds addresses that pass it. The backend in use lives in one holder that urlOpener
 * reads and setUrlOpener replaces.
 */
#include "platform/desktop/OpenURL.h"

#include <cstdlib>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/desktop/Backend.h"
#include "platform/framework/FileDescriptor.h"
#include "platform/framework/Text.h"

namespace desktop {

namespace {

Backend<UrlOpener, SystemUrlOpener> gUrlOpenerBackend;

// HasBrowser blocks its caller for up to this long, and for up to a second more while a killed
// query ends.
constexpr int kQueryTimeoutMs = 5000;

// The browsers xdg-open tries, in its order, when the desktop names no handler.
constexpr const char *kFallbackBrowsers[] = {"x-www-browser",    "firefox",       "iceweasel",   "seamonkey",
                                             "mozilla",          "epiphany",      "konqueror",   "chromium",
                                             "chromium-browser", "google-chrome", "www-browser", "links2",
                                             "elinks",           "links",         "lynx",        "w3m"};

QString openerPath(const std::string &path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

UrlOpener &urlOpener() {
    return gUrlOpenerBackend.Get();
}

void setUrlOpener(std::shared_ptr<UrlOpener> backend) {
    gUrlOpenerBackend.Set(std::move(backend));
}

std::string URLSetting(const char *variable, const std::string &builtIn) {
    const char *value = std::getenv(variable);
    // An unset, empty or refused value falls back to builtIn, which is handed back unchecked.
    if (value && IsOpenableURL(value))
        return value;
    return builtIn;
}

bool IsOpenableURL(const std::string &url) {
    std::size_t schemeLength = 0;
    for (const char *scheme : {"http://", "https://", "file://"}) {
        if (fw::StartsWithText(url, scheme)) {
            schemeLength = std::char_traits<char>::length(scheme);
            break;
        }
    }
    if (schemeLength == 0 || url.size() == schemeLength)
        return false;
    for (const char c : url) {
        // Without the cast, a signed char would make UTF-8 bytes negative and the test below would
        // refuse them; as unsigned values of 0x80 and up they pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

std::string FileURL(const std::string &path) {
    if (path.empty() || path.front() != '/')
        return {};
    static const char *const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0f];
        }
    }
    return url;
}

SystemUrlOpener::SystemUrlOpener(std::vector<std::string> opener, std::vector<std::string> browserQuery)
    : opener_(std::move(opener)), browserQuery_(std::move(browserQuery)) {}

bool SystemUrlOpener::HasBrowser(const std::string &scheme) const {
    if (browserQuery_.empty())
        return true;
    QProcess query;
    QStringList args;
    for (std::size_t i = 1; i < browserQuery_.size(); ++i)
        args << openerPath(browserQuery_[i]);
    args << QString::fromStdString("x-scheme-handler/" + scheme);
    query.setStandardErrorFile(QProcess::nullDevice());
    fw::CloseOnExecAboveStdio();
    query.start(openerPath(browserQuery_.front()), args);
    // False also when the query program could not be started; that case, like a timeout, goes on
    // to the search for a browser below instead of answering false.
    if (query.waitForFinished(kQueryTimeoutMs)) {
        // A clean exit with blank output counts as no handler, so the exit code alone does not
        // decide.
        if (query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
            !query.readAllStandardOutput().trimmed().isEmpty())
            return true;
    } else {
        query.kill();
        query.waitForFinished(1000);
    }
    // The browsers the opener tries when the desktop names none: those of
    // $BROWSER (each entry's first word), then its own list.
    std::vector<std::string> names;
    // "firefox %s:lynx" yields the names "firefox" and "lynx"; empty entries are skipped.
    if (const char *browser = std::getenv("BROWSER"))
        for (const std::string &entry : fw::Split(browser, ":"))
            if (const std::string word = fw::NthField(fw::Trim(entry), " ", 1); !word.empty())
                names.push_back(word);
    for (const char *name : kFallbackBrowsers)
        names.emplace_back(name);
    for (const std::string &name : names)
        if (!QStandardPaths::findExecutable(openerPath(name)).isEmpty())
            return true;
    return false;
}

bool SystemUrlOpener::OpenURL(const std::string &url) {
    if (opener_.empty() || !IsOpenableURL(url))
        return false;
    if (!fw::StartsWithText(url, "file://") && !HasBrowser(fw::Lowercase(fw::NthField(url, ":", 1))))
        return false;
    QProcess opener;
    opener.setProgram(openerPath(opener_.front()));
    QStringList arguments;
    for (std::size_t i = 1; i < opener_.size(); ++i)
        arguments << openerPath(opener_[i]);
    arguments << QString::fromStdString(url);
    opener.setArguments(arguments);
    // The opener's complaints do not belong on the terminal the program was
    // started from; the caller reports a failure.
    opener.setStandardOutputFile(QProcess::nullDevice());
    opener.setStandardErrorFile(QProcess::nullDevice());
    fw::CloseOnExecAboveStdio();
    // True means the opener was started, not that a page appeared.
    return opener.startDetached();
}

} // namespace desktop
