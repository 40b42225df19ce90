#include "platform/framework/FileIdentity.h"

#include <cerrno>
#include <cstdio> // renameat2
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework/FileDescriptor.h"

namespace fw {

namespace {

FileIdentity identityOf(const struct stat &st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Whether the open file holds exactly bytes.
bool holdsExactly(int fd, std::string_view bytes) {
    std::string read;
    char buf[4096];
    while (read.size() <= bytes.size()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        read.append(buf, static_cast<std::size_t>(n));
    }
    return read == bytes;
}

} // namespace

EntryKind EntryKindAt(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return EntryKind::None;
    if (S_ISREG(st.st_mode))
        return EntryKind::RegularFile;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

std::optional<FileIdentity> RegularFileAt(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return identityOf(st);
}

NewFile WriteNewFile(const std::string &path, std::string_view bytes) {
    NewFile result;
    // O_EXCL with O_CREAT never opens what is there, a link (even a dangling
    // one) included; O_NOFOLLOW says so once more.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.IsOpen()) {
        result.error = errno;
        return result;
    }
    struct stat st {};
    int error = ::fstat(fd.get(), &st) == 0 ? WriteAll(fd.get(), bytes) : errno;
    if (const int closed = fd.Close(); closed != 0 && error == 0)
        error = closed;
    if (error != 0) {
        RemoveFileIfSame(path, identityOf(st));
        result.error = error;
        return result;
    }
    result.identity = identityOf(st);
    return result;
}

bool RemoveFileIfSame(const std::string &path, const FileIdentity &identity,
                      std::optional<std::string_view> bytes) {
    if (RegularFileAt(path) != identity)
        return false;
    if (bytes) {
        // Opened without following a link and without blocking on a FIFO put
        // there meanwhile; what was opened must still be that file.
        const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            identityOf(st) != identity || !holdsExactly(fd.get(), *bytes))
            return false;
    }
    return ::unlink(path.c_str()) == 0;
}

Replacement ReplaceFileIfSame(const std::string &from, const std::string &to, const FileIdentity &identity,
                              int *error) {
    if (RegularFileAt(to) != identity)
        return Replacement::NotThatFile;
    // rename() replaces the name itself: a link put there meanwhile is
    // replaced, never followed.
    if (::rename(from.c_str(), to.c_str()) == 0)
        return Replacement::Done;
    if (error)
        *error = errno;
    return Replacement::Failed;
}

int RenameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails where anything is.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str()) == 0 ? 0 : errno;
    if (errno == EEXIST)
        return EEXIST;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::optional<std::uint64_t> DeviceOf(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_dev);
}

} // namespace fw
