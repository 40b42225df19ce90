#include "platform/framework/FileRangeCopier.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fw {

namespace {

constexpr std::size_t kPipeSize = 1u << 20;
constexpr std::uint64_t kPageSize = 4096;
constexpr std::uint64_t kLargeBlockSize = 64 * 1024;
constexpr std::uint64_t kLargeRange = 64ull << 20;

void closeIfOpen(int &fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

FileRangeCopier::FileRangeCopier(const std::string &sourcePath, const std::string &targetPath) {
    source_ = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    target_ = ::open(targetPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (::pipe2(pipe_, O_CLOEXEC) != 0 || ::fcntl(pipe_[1], F_SETPIPE_SZ, static_cast<int>(kPipeSize)) < 0) {
        closeIfOpen(pipe_[0]);
        closeIfOpen(pipe_[1]);
    }
}

FileRangeCopier::~FileRangeCopier() {
    closeIfOpen(source_);
    closeIfOpen(target_);
    closeIfOpen(pipe_[0]);
    closeIfOpen(pipe_[1]);
}

std::uint64_t FileRangeCopier::Copy(std::uint64_t sourcePos, std::uint64_t targetPos, std::uint64_t count) {
    if (source_ < 0 || target_ < 0)
        return 0;
    // Where source and target pages line up the system's own file copy is
    // fastest; where they do not, the pipe is.
    if ((sourcePos - targetPos) % kPageSize == 0) {
        const std::uint64_t copied = rangeCopy(sourcePos, targetPos, count);
        return copied + spliceCopy(sourcePos + copied, targetPos + copied, count - copied);
    }
    const std::uint64_t spliced = spliceCopy(sourcePos, targetPos, count);
    return spliced + rangeCopy(sourcePos + spliced, targetPos + spliced, count - spliced);
}

std::uint64_t FileRangeCopier::LineUpPadding(std::uint64_t sourcePos, std::uint64_t targetPos,
                                             std::uint64_t count, std::uint64_t minimum) {
    const std::uint64_t block = count >= kLargeRange ? kLargeBlockSize : kPageSize;
    std::uint64_t padding = (sourcePos - targetPos) % block;
    while (padding != 0 && padding < minimum)
        padding += block;
    return padding;
}

std::uint64_t FileRangeCopier::spliceCopy(std::uint64_t sourcePos, std::uint64_t targetPos,
                                          std::uint64_t count) {
    if (pipe_[0] < 0)
        return 0;
    auto in = static_cast<loff_t>(sourcePos);
    auto out = static_cast<loff_t>(targetPos);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t got = ::splice(
            source_, &in, pipe_[1], nullptr,
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kPipeSize)), SPLICE_F_MOVE);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ssize_t left = got;
        while (left > 0) {
            const ssize_t put =
                ::splice(pipe_[0], nullptr, target_, &out, static_cast<std::size_t>(left), SPLICE_F_MOVE);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // What is left in the pipe cannot be put back: the pipe is
                // given up and the caller copies from where the target stands.
                closeIfOpen(pipe_[0]);
                closeIfOpen(pipe_[1]);
                return done + static_cast<std::uint64_t>(got - left);
            }
            left -= put;
        }
        done += static_cast<std::uint64_t>(got);
    }
    return done;
}

std::uint64_t FileRangeCopier::rangeCopy(std::uint64_t sourcePos, std::uint64_t targetPos,
                                         std::uint64_t count) {
    auto in = static_cast<off_t>(sourcePos);
    auto out = static_cast<off_t>(targetPos);
    std::uint64_t done = 0;
    while (done < count && source_ >= 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, 1ull << 30));
        const ssize_t copied = ::copy_file_range(source_, &in, target_, &out, chunk, 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied <= 0) {
            // Not possible between these files (another file system, an old
            // kernel) or the source's end: the caller goes on.
            if (copied < 0)
                closeIfOpen(source_);
            break;
        }
        done += static_cast<std::uint64_t>(copied);
    }
    return done;
}

} // namespace fw
