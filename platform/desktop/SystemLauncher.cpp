/*
 * Starts applications and looks them up by name. OpenWith leaves the choice of command to
 * LaunchCommand and starts the result detached. FindApplication walks two groups of folders in
 * order, the $PATH folders for executables and then the XDG data folders for desktop entries, and
 * the first hit ends the search.
 */
#include "platform/desktop/SystemLauncher.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/framework/FileDescriptor.h"
#include "platform/framework/NameIgnoringCase.h"
#include "platform/framework/NameSearch.h"

namespace desktop {

namespace {

namespace fs = std::filesystem;

// Splits a colon list and keeps absolute folders only: "/usr/bin::bin:/opt" gives "/usr/bin" and
// "/opt". An unset or empty value uses the fallback, but a list with only relative entries gives
// an empty result.
std::vector<std::string> splitList(const char *value, const std::string &fallback) {
    std::string text = value && *value ? value : fallback;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // start may equal the size after a trailing colon; substr accepts that position and gives an
    // empty part, which is skipped.
    while (start <= text.size()) {
        const auto end = text.find(':', start);
        const std::string part =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty() && part[0] == '/')
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// The entry named name in folder: the exact name first, then one that differs
// only in letter case (first in name order), when accept says yes to it.
template <typename Accept>
std::optional<std::string> findIn(const fs::path &folder, const std::string &name, Accept accept) {
    const auto found = fw::FindNameIgnoringCase(
        folder.string(), name, [&](const std::string &path) { return accept(fs::path(path)); });
    if (!found)
        return std::nullopt;
    return (folder / *found).string();
}

bool isRegularFile(const fs::path &p) {
    // The error_code overload turns an unreadable or missing path into false instead of an
    // exception.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

} // namespace

bool SystemLauncher::OpenWith(const std::string &application, const std::string &document,
                              bool /*inBackground*/) {
    // Window managers decide about focus themselves; a background start cannot be
    // asked for portably, so the wish is not passed on.
    const auto argv = LaunchCommand(application, document);
    if (!argv)
        return false;
    QStringList arguments;
    for (std::size_t i = 1; i < argv->size(); ++i)
        arguments << QString::fromStdString((*argv)[i]);
    fw::CloseOnExecAboveStdio();
    // The program goes in apart from its arguments, so blanks in either need no quoting.
    return QProcess::startDetached(QString::fromStdString(argv->front()), arguments);
}

std::optional<std::string> SystemLauncher::FindApplication(const std::string &name) {
    // The name is joined to folders below, so a slash or a dot name could lead outside them.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    for (const std::string &dir : splitList(std::getenv("PATH"), "/usr/local/bin:/usr/bin:/bin"))
        if (auto hit = findIn(dir, name, [](const fs::path &p) { return fw::IsExecutableFile(p.string()); }))
            return hit;
    const char *home = std::getenv("HOME");
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    std::vector<std::string> dataDirs;
    // The user's own data folder goes in first, so an entry there wins over a system one of the
    // same name. A relative $XDG_DATA_HOME is ignored in favour of $HOME/.local/share.
    if (dataHome && dataHome[0] == '/')
        dataDirs.push_back(dataHome);
    else if (home && home[0] == '/')
        dataDirs.push_back(std::string(home) + "/.local/share");
    for (const std::string &dir : splitList(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        dataDirs.push_back(dir);
    for (const std::string &dir : dataDirs)
        if (auto hit = findIn(fs::path(dir) / "applications", name + ".desktop", isRegularFile))
            return hit;
    return std::nullopt;
}

} // namespace desktop
