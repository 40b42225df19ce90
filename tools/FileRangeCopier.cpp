/*
 * Copies ranges between two files with copy_file_range, on descriptors it opens by path and closes
 * in the destructor. A failed open is not reported by the constructor: Copy then returns 0. When
 * the system refuses the first call of a range, the source is closed and later calls return 0 at
 * once.
 */
#include "tools/FileRangeCopier.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tools {

FileRangeCopier::FileRangeCopier(const std::string &sourcePath, const std::string &targetPath) {
    mSource = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    mTarget = ::open(targetPath.c_str(), O_WRONLY | O_CLOEXEC);
}

FileRangeCopier::~FileRangeCopier() {
    if (mSource >= 0)
        ::close(mSource);
    if (mTarget >= 0)
        ::close(mTarget);
}

std::uint64_t FileRangeCopier::Copy(std::uint64_t sourcePos, std::uint64_t targetPos, std::uint64_t count) {
    if (mSource < 0 || mTarget < 0)
        return 0;
    auto in = static_cast<off_t>(sourcePos);
    auto out = static_cast<off_t>(targetPos);
    std::uint64_t done = 0;
    while (done < count) {
        // A call asks for at most 1 GiB. The kernel may copy less, and it advances in and out
        // itself, so the loop just adds up done.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, 1ull << 30));
        const ssize_t copied = ::copy_file_range(mSource, &in, mTarget, &out, chunk, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0) {
            // Not possible between these files (another file system, an
            // old kernel) or the source's end: the caller goes on.
            if (copied < 0 && done == 0) {
                ::close(mSource);
                // Keeps the destructor from closing the descriptor a second time.
                mSource = -1;
            }
            break;
        }
        done += static_cast<std::uint64_t>(copied);
    }
    return done;
}

} // namespace tools
