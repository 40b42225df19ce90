#include "platform/framework/TopFolderTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/framework/ItemOperations.h"
#include "platform/framework/TrustedPath.h"

namespace fw {

namespace {

FileDescriptor openFolderAt(int parent, const std::string &name) {
    return FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder name inside parent, made with mode 0700 when missing, when it is
// a real folder that uid owns and only uid may use.
std::optional<FileDescriptor> openOwnFolder(int parent, const std::string &name, uid_t uid) {
    OwnFolder own = OpenOwnFolder(parent, name, OwnFolderAccess::OwnerOnly, true, uid);
    if (!own.Taken())
        return std::nullopt;
    return std::move(own.fd);
}

} // namespace

std::optional<FolderItem> TopFolderOf(const FolderItem &item) {
    const std::optional<FolderItem> parent = item.Parent();
    const std::optional<FolderItem> folder = parent ? ResolvedItem(*parent) : std::optional<FolderItem>(item);
    struct stat st {};
    if (!folder || ::stat(folder->POSIXPath().c_str(), &st) != 0)
        return std::nullopt;
    FolderItem top = *folder;
    for (std::optional<FolderItem> up = top.Parent(); up; up = up->Parent()) {
        struct stat above {};
        if (::stat(up->POSIXPath().c_str(), &above) != 0 || above.st_dev != st.st_dev)
            break;
        top = *up;
    }
    return top;
}

std::optional<OpenedTrash> OpenTopFolderTrash(const FolderItem &top, uid_t uid) {
    const FileDescriptor topFd(::open(top.POSIXPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFd.IsOpen())
        return std::nullopt;
    const std::string user = std::to_string(uid);
    // The administrator's shared trash: a real folder with the sticky bit, so
    // nobody can take away or rename what another user put in it.
    if (const FileDescriptor shared = openFolderAt(topFd.get(), ".Trash"); shared.IsOpen()) {
        struct stat st {};
        if (::fstat(shared.get(), &st) == 0 && (st.st_mode & S_ISVTX) != 0)
            if (std::optional<FileDescriptor> own = openOwnFolder(shared.get(), user, uid))
                return OpenedTrash{top.Child(".Trash").Child(user), std::move(*own)};
    }
    const std::string name = ".Trash-" + user;
    if (std::optional<FileDescriptor> own = openOwnFolder(topFd.get(), name, uid))
        return OpenedTrash{top.Child(name), std::move(*own)};
    return std::nullopt;
}

} // namespace fw
