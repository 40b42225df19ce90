/*
 * Copies byte ranges between two files inside the kernel, through a pipe or with copy_file_range.
 * Copy picks the first way by how the two positions line up within a page, then asks the other for
 * the rest. The pipe and the source are closed once they fail, and that state lasts for later
 * calls.
 */
#include "platform/framework/FileRangeCopier.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/framework/FileCopy.h"

namespace fw {

namespace {

constexpr std::size_t kPipeSize = 1u << 20;
constexpr std::uint64_t kPageSize = 4096;
constexpr std::uint64_t kLargeBlockSize = 64 * 1024;
constexpr std::uint64_t kLargeRange = 64ull << 20;

} // namespace

// The target must exist already and keeps its content, as it is opened without creating or
// truncating. Nothing is reported here: a file that did not open shows as Copy returning 0.
FileRangeCopier::FileRangeCopier(const std::string &sourcePath, const std::string &targetPath)
    : source_(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC)),
      target_(::open(targetPath.c_str(), O_WRONLY | O_CLOEXEC)) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    pipeRead_.reset(ends[0]);
    pipeWrite_.reset(ends[1]);
    // Without the full pipe size the pipe is not used at all; spliceCopy then returns 0 and leaves
    // the work to rangeCopy.
    if (::fcntl(pipeWrite_.get(), F_SETPIPE_SZ, static_cast<int>(kPipeSize)) < 0) {
        pipeRead_.reset();
        pipeWrite_.reset();
    }
}

// Returns the length of the unbroken run copied from the start of the range, so the caller can go
// on at exactly that byte.
std::uint64_t FileRangeCopier::Copy(std::uint64_t sourcePos, std::uint64_t targetPos, std::uint64_t count) {
    if (!source_.IsOpen() || !target_.IsOpen())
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
    // The unsigned difference may wrap, which does no harm as the block size divides 2^64. Source
    // 1000 and target 5000 give 96, and target 5096 is then one page from the source. With a
    // minimum of 100 the result is 4192; positions that line up already give 0 whatever the
    // minimum.
    std::uint64_t padding = (sourcePos - targetPos) % block;
    while (padding != 0 && padding < minimum)
        padding += block;
    return padding;
}

std::uint64_t FileRangeCopier::spliceCopy(std::uint64_t sourcePos, std::uint64_t targetPos,
                                          std::uint64_t count) {
    if (!pipeRead_.IsOpen())
        return 0;
    // Own offsets leave the files' positions alone.
    auto in = static_cast<loff_t>(sourcePos);
    auto out = static_cast<loff_t>(targetPos);
    std::uint64_t done = 0;
    while (done < count) {
        const ssize_t got = ::splice(
            source_.get(), &in, pipeWrite_.get(), nullptr,
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kPipeSize)), SPLICE_F_MOVE);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        ssize_t left = got;
        // The pipe is emptied before the next fill, so each round starts with its whole room free.
        while (left > 0) {
            const ssize_t put = ::splice(pipeRead_.get(), nullptr, target_.get(), &out,
                                         static_cast<std::size_t>(left), SPLICE_F_MOVE);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // What is left in the pipe cannot be put back: the pipe is
                // given up and the caller copies from where the target stands.
                pipeRead_.reset();
                pipeWrite_.reset();
                // Counts only what reached the target: with 65536 bytes read and 4096 left in the
                // pipe, this round adds 61440.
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
    int error = 0;
    // A short copy without an error, as at the source's end, keeps the source open for later
    // ranges.
    const std::uint64_t done =
        source_.IsOpen() ? CopyInKernel(source_.get(), &in, target_.get(), &out, count, error) : 0;
    // Not possible between these files (another file system, an old kernel):
    // the caller goes on, and this copier copies nothing more.
    if (error != 0)
        source_.reset();
    return done;
}

} // namespace fw
