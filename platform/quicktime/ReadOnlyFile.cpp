/*
 * Opens a regular file and reads it by position with pread, so no file offset is shared between
 * calls. The constructor sets the descriptor and size only once its checks pass, and ReadFully
 * loops over ReadAt, which retries interrupted reads.
 */
#include "platform/quicktime/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qt {

ReadOnlyFile::ReadOnlyFile(const std::string &path) {
    // An embedded NUL would cut c_str() short and open a different path.
    if (path.empty() || path.find('\0') != std::string::npos)
        return;
    // O_NONBLOCK keeps open() from waiting for a FIFO's writer; the type check follows.
    fw::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    // Testing the open descriptor, not the path, ensures the file checked is the file read.
    if (!fd.IsOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    fd_ = std::move(fd);
    size_ = st.st_size;
}

std::int64_t ReadOnlyFile::ReadAt(std::int64_t offset, void *buffer, std::size_t length) const {
    if (!fd_.IsOpen() || offset < 0)
        return -1;
    for (;;) {
        const ssize_t n = ::pread(fd_.get(), buffer, length, static_cast<off_t>(offset));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return -1;
    }
}

bool ReadOnlyFile::ReadFully(std::int64_t offset, void *buffer, std::size_t length) const {
    auto *out = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < length) {
        const std::int64_t n = ReadAt(offset + static_cast<std::int64_t>(done), out + done, length - done);
        // Zero means the end of the file, where looping on would never finish.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace qt
