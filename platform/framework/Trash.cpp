#include "platform/framework/Trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <QByteArray>

#include "platform/framework/FileDescriptor.h"
#include "platform/framework/HomeTrash.h"
#include "platform/framework/TopFolderTrash.h"
#include "platform/framework/WellKnownFolders.h"

namespace fw {

namespace {

// The name of the n-th try for name in the trash: name itself, then
// "stem 2.ext", "stem 3.ext", ...
std::string trashedName(const std::string &name, int n) {
    if (n == 1)
        return name;
    const std::size_t dot = name.rfind('.');
    const std::size_t cut = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, cut) + " " + std::to_string(n) + name.substr(cut);
}

// The record that tells where a trashed item came from and when.
std::string trashInfo(const std::string &path) {
    const QByteArray escaped = QByteArray::fromStdString(path).toPercentEncoding("/");
    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local))
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + escaped.toStdString() + "\nDeletionDate=" + date + "\n";
}

bool lexistsAt(int folder, const std::string &name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// "files" or "info" inside the trash, made with mode 0700 when missing.
FileDescriptor openTrashPart(int trash, const char *part) {
    ::mkdirat(trash, part, 0700);
    return FileDescriptor(::openat(trash, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Moves item into trash. acrossDevices: an item on another file
// system is copied in (and then removed); else that is EXDEV. 0 or errno.
int moveInto(const OpenedTrash &trash, const FolderItem &item, bool acrossDevices) {
    const std::string path = item.POSIXPath();
    const FileDescriptor files = openTrashPart(trash.fd.get(), "files");
    const FileDescriptor info = openTrashPart(trash.fd.get(), "info");
    if (!files.IsOpen() || !info.IsOpen())
        return EACCES;
    const std::string name = item.Name();
    for (int n = 1; n < 10000; ++n) {
        const std::string trashed = trashedName(name, n), record = trashed + ".trashinfo";
        FileDescriptor recordFd(
            ::openat(info.get(), record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!recordFd.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        int error = 0;
        if (lexistsAt(files.get(), trashed))
            error = EEXIST;
        if (!error)
            error = WriteAll(recordFd.get(), trashInfo(path));
        if (const int closed = recordFd.Close(); !error)
            error = closed;
        if (!error &&
            ::renameat2(AT_FDCWD, path.c_str(), files.get(), trashed.c_str(), RENAME_NOREPLACE) != 0) {
            error = errno;
            // No such flag on this file system: the name was free a moment
            // ago, in a folder only the user can write.
            if (error == EINVAL || error == ENOSYS)
                error = ::renameat(AT_FDCWD, path.c_str(), files.get(), trashed.c_str()) == 0 ? 0 : errno;
        }
        if (error == EXDEV && acrossDevices)
            error = item.MoveFileTo(trash.folder.Child("files").Child(trashed)) ? 0 : item.LastErrorCode();
        if (!error)
            return 0;
        ::unlinkat(info.get(), record.c_str(), 0);
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

std::optional<OpenedTrash> openHomeTrash() {
    const std::optional<FolderItem> home = SpecialFolder::Trash();
    if (!home || !PrepareHomeTrash())
        return std::nullopt;
    FileDescriptor fd(::open(home->POSIXPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen())
        return std::nullopt;
    return OpenedTrash{*home, std::move(fd)};
}

} // namespace

int MoveItemToTrash(const std::string &path) {
    const std::optional<FolderItem> item = FolderItem::FromPath(path);
    struct stat st {};
    if (!item || item->Name().empty())
        return EINVAL;
    if (::lstat(path.c_str(), &st) != 0)
        return errno;
    // Without a home trash nothing is trashed, also not into a top folder:
    // the item may lie where the home trash belongs.
    const std::optional<OpenedTrash> home = openHomeTrash();
    struct stat homeStat {};
    if (!home || ::fstat(home->fd.get(), &homeStat) != 0)
        return EACCES;
    if (homeStat.st_dev != st.st_dev) {
        const std::optional<FolderItem> top = TopFolderOf(*item);
        if (const std::optional<OpenedTrash> trash =
                top ? OpenTopFolderTrash(*top, ::getuid()) : std::nullopt) {
            const int error = moveInto(*trash, *item, false);
            if (error != EXDEV) // a mount of the same file system elsewhere: the home trash then
                return error;
        }
    }
    return moveInto(*home, *item, true);
}

} // namespace fw
