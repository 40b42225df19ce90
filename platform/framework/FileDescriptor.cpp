/*
 * Owns a POSIX descriptor and writes whole buffers through one. Ownership moves by release, which
 * leaves -1 behind, and reset, which closes the old descriptor before holding the new one; Close
 * is the path that reports a failure. The write functions share one loop and differ in whether
 * they pass an offset.
 */
#include "platform/framework/FileDescriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace fw {

namespace {

// One system call moves at most this much; larger writes loop.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

int writeLoop(int fd, const char *data, std::size_t size, const std::uint64_t *offset, std::size_t *written) {
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        // The chunk is worked out anew each round, so a short write goes on at the first byte not
        // yet taken.
        const std::size_t chunk = std::min(size - done, kMaxWriteChunk);
        const ssize_t n = offset ? ::pwrite(fd, data + done, chunk, static_cast<off_t>(*offset + done))
                                 : ::write(fd, data + done, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno and would loop forever if retried.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Set on failure too, so the caller knows how much went out.
    if (written)
        *written = done;
    return error;
}

} // namespace

void CloseOnExecAboveStdio() {
    if (::close_range(STDERR_FILENO + 1, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel older than the flag: one descriptor after the other.
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // The directory's own descriptor is left out, as closedir ends it below. The other
        // descriptor flags are kept.
        if (fd > STDERR_FILENO && fd != ::dirfd(dir))
            ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    ::closedir(dir);
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

int FileDescriptor::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset(int fd) noexcept {
    // Resetting to the descriptor already held must not close it.
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

int FileDescriptor::Close() noexcept {
    const int fd = release();
    // On Linux the descriptor is released even when close() fails: trying
    // again could close one that another thread has opened meanwhile.
    return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

int WriteAll(int fd, const void *data, std::size_t size, std::size_t *written) {
    return writeLoop(fd, static_cast<const char *>(data), size, nullptr, written);
}

int WriteAll(int fd, std::string_view bytes) {
    return writeLoop(fd, bytes.data(), bytes.size(), nullptr, nullptr);
}

int WriteAllAt(int fd, const void *data, std::size_t size, std::uint64_t offset, std::size_t *written) {
    return writeLoop(fd, static_cast<const char *>(data), size, &offset, written);
}

} // namespace fw
