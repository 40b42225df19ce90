/*
 * Makes the home trash ready: it takes the path from SpecialFolder::Trash(), checks that Qt's data
 * location leads to the same place, and only then makes the two folders inside, so that a refused
 * location is left without new folders.
 */
#include "platform/framework/HomeTrash.h"

#include "platform/framework/WellKnownFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace fw {

namespace {

bool isFolder(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes path and the folders above it that are missing, each with mode 0700.
bool makePrivateFolders(const std::string &path) {
    if (isFolder(path))
        return true;
    const std::size_t slash = path.rfind('/');
    // The recursion climbs until it meets an existing folder or a path directly under the root.
    if (slash != std::string::npos && slash > 0 && !makePrivateFolders(path.substr(0, slash)))
        return false;
    // Another process may make the folder between the test and mkdir, so EEXIST is fine if a
    // folder is there.
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && isFolder(path));
}

} // namespace

bool PrepareHomeTrash() {
    const std::optional<FolderItem> trash = SpecialFolder::Trash();
    if (!trash)
        return false;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QDir::isAbsolutePath(dataHome) ||
        QFile::encodeName(QDir::cleanPath(dataHome + QStringLiteral("/Trash"))).toStdString() !=
            trash->POSIXPath())
        return false;
    return makePrivateFolders(trash->Child("files").POSIXPath()) &&
           makePrivateFolders(trash->Child("info").POSIXPath());
}

} // namespace fw
