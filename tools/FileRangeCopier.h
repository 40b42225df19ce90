#pragma once
// Copies byte ranges from one file into another inside the kernel
// (copy_file_range), so that media data does not pass through the tool's
// memory twice. The framework's streams hide their descriptors, so the two
// files are opened a second time by path here; the caller keeps writing
// everything else through its streams and moves its output position past
// each copied range.
#include <cstdint>
#include <string>

namespace tools {

class FileRangeCopier {
public:
    FileRangeCopier(const std::string &sourcePath, const std::string &targetPath);
    ~FileRangeCopier();
    FileRangeCopier(const FileRangeCopier &) = delete;
    FileRangeCopier &operator=(const FileRangeCopier &) = delete;

    // Copies up to count bytes from sourcePos to targetPos. Returns how many
    // were copied: fewer (down to 0) at the source's end, or when the system
    // cannot copy this way, in which case the caller copies the rest itself.
    std::uint64_t Copy(std::uint64_t sourcePos, std::uint64_t targetPos, std::uint64_t count);

private:
    int mSource = -1;
    int mTarget = -1;
};

} // namespace tools
