#include "platform/framework/FileCopy.h"

#include <algorithm>
#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/framework/FileDescriptor.h"

namespace fw {

namespace {

// One copy_file_range call moves at most this much; larger ranges loop.
constexpr std::uint64_t kMaxKernelChunk = std::uint64_t{1} << 30;

// Where copy_file_range cannot copy between two files at all.
bool kernelCannotCopy(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP;
}

// Reads and writes from offset from of both files to the source's end.
int copyByBuffer(int in, int out, off_t from) {
    if (::lseek(in, from, SEEK_SET) < 0 || ::lseek(out, from, SEEK_SET) < 0)
        return errno;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (const int error = WriteAll(out, buffer.data(), static_cast<std::size_t>(n)))
            return error;
    }
}

} // namespace

std::uint64_t CopyInKernel(int in, off_t *inPos, int out, off_t *outPos, std::uint64_t count, int &error) {
    error = 0;
    std::uint64_t done = 0;
    while (done < count) {
        const auto chunk = static_cast<std::size_t>(std::min(count - done, kMaxKernelChunk));
        const ssize_t copied = ::copy_file_range(in, inPos, out, outPos, chunk, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0)
            error = errno;
        if (copied <= 0)
            break;
        done += static_cast<std::uint64_t>(copied);
    }
    return done;
}

int CopyFileData(int in, int out) {
    struct stat st {};
    if (::fstat(in, &st) != 0)
        return errno;
    if (st.st_size > 0 && ::ioctl(out, FICLONE, in) == 0)
        return 0;
    int error = 0;
    const std::uint64_t done =
        CopyInKernel(in, nullptr, out, nullptr, static_cast<std::uint64_t>(st.st_size), error);
    if (error != 0 && !kernelCannotCopy(error))
        return error;
    // What the kernel could not copy, and whatever the source grew by meanwhile.
    return copyByBuffer(in, out, static_cast<off_t>(done));
}

} // namespace fw
