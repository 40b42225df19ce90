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

// Whether path holds the regular file identity (a link not followed) and,
// when bytes are given, whether that file holds exactly them. The file is
// opened without blocking on a FIFO put there meanwhile; what was opened must
// still be that file.
bool holdsThatFile(const std::string &path, const FileIdentity &identity,
                   std::optional<std::string_view> bytes) {
    if (RegularFileAt(path) != identity)
        return false;
    if (!bytes)
        return true;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    return fd.IsOpen() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && identityOf(st) == identity &&
           static_cast<std::uint64_t>(st.st_size) == bytes->size() && holdsExactly(fd.get(), *bytes);
}

// Whether the file system refused a flag of renameat2 (or has no renameat2).
bool flagRefused(int error) {
    return error == EINVAL || error == ENOSYS;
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
    return holdsThatFile(path, identity, bytes) && ::unlink(path.c_str()) == 0;
}

Replacement ReplaceFileIfSame(const std::string &from, const std::string &to, const FileIdentity &identity,
                              std::string_view bytes, int *error) {
    const auto failed = [error](int number) {
        if (error)
            *error = number;
        return Replacement::Failed;
    };
    if (!holdsThatFile(to, identity, bytes))
        return Replacement::NotThatFile;
    // The two names swap their items in one step: to is never empty, and
    // nothing at it is followed or lost. What to held is now at from, where
    // only the caller reaches it, and is looked at once more there.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        if (holdsThatFile(from, identity, bytes)) {
            ::unlink(from.c_str()); // the replaced file; the caller's folder goes with it anyway
            return Replacement::Done;
        }
        // Changed since the first look: it goes back to its name, and from
        // holds what was swapped in.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
            return Replacement::NotThatFile;
        const int swapped = errno;
        // The name was emptied meanwhile: what it held goes back all the same.
        if (swapped == ENOENT)
            (void)RenameNoReplace(from, to);
        return failed(swapped);
    }
    const int swapped = errno;
    if (swapped == ENOENT && EntryKindAt(to) == EntryKind::None)
        return Replacement::NotThatFile; // gone since the look
    if (!flagRefused(swapped))
        return failed(swapped);
    if (!RemoveFileIfSame(to, identity, bytes))
        return Replacement::NotThatFile;
    const int moved = RenameNoReplace(from, to);
    if (moved == EEXIST)
        return Replacement::NotThatFile;
    return moved == 0 ? Replacement::Done : failed(moved);
}

int RenameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!flagRefused(errno))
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
