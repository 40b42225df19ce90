#pragma once
// Copies byte ranges from one file into another inside the kernel, so that
// media data does not pass through the tool's memory twice. The framework's
// streams hide their descriptors, so the two files are opened a second time by
// path here; the caller keeps writing everything else through its streams and
// moves its output position past each copied range.
#include <cstdint>
#include <string>

#include "platform/framework/FileDescriptor.h"

namespace fw {

class FileRangeCopier {
public:
    FileRangeCopier(const std::string &sourcePath, const std::string &targetPath);
    FileRangeCopier(const FileRangeCopier &) = delete;
    FileRangeCopier &operator=(const FileRangeCopier &) = delete;

    // Copies up to count bytes from sourcePos to targetPos. Returns how many
    // were copied: fewer (down to 0) at the source's end, or when the system
    // cannot copy this way, in which case the caller copies the rest itself.
    std::uint64_t Copy(std::uint64_t sourcePos, std::uint64_t targetPos, std::uint64_t count);

    // How many bytes to put before targetPos so that a range of count bytes
    // from sourcePos lands on the same place within the blocks the system
    // caches files in, and the system copies whole blocks: 0 when it already
    // does, otherwise never fewer than minimum. The page cache holds a large
    // file in blocks of up to 64 KiB and copies a range shifted by a multiple
    // of 4 KiB only in about 1.5 times the time; a range of 64 MiB or more is lined
    // up with the large blocks (the padding is then under a thousandth of
    // it), a smaller one with the 4 KiB pages.
    static std::uint64_t LineUpPadding(std::uint64_t sourcePos, std::uint64_t targetPos, std::uint64_t count,
                                       std::uint64_t minimum);

private:
    std::uint64_t spliceCopy(std::uint64_t sourcePos, std::uint64_t targetPos, std::uint64_t count);
    std::uint64_t rangeCopy(std::uint64_t sourcePos, std::uint64_t targetPos, std::uint64_t count);

    FileDescriptor source_;
    FileDescriptor target_;
    // A pipe between the two files: pages move into it without a copy and
    // are copied once into the target. Used where source and target pages do
    // not line up (a page then feeds two target pages), where its 1 MiB size
    // makes the copy as fast as a lined-up one.
    FileDescriptor pipeWrite_; // the source's pages go in here
    FileDescriptor pipeRead_;  // and the target is filled from here
};

} // namespace fw
