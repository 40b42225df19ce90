#pragma once
// A regular file opened for reading by position. Opening never blocks: a FIFO,
// a device or a folder is refused before anything is read, so a metadata probe
// cannot hang on a pipe that nobody writes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/framework/FileDescriptor.h"

namespace qt {

class ReadOnlyFile {
public:
    // Opens path; IsOpen() is false when it is not a readable regular file.
    explicit ReadOnlyFile(const std::string &path);

    bool IsOpen() const { return fd_.IsOpen(); }
    std::int64_t Size() const { return size_; }
    // Up to length bytes from offset; the count read, 0 at the end, -1 on an error.
    std::int64_t ReadAt(std::int64_t offset, void *buffer, std::size_t length) const;
    // Exactly length bytes from offset, or false.
    bool ReadFully(std::int64_t offset, void *buffer, std::size_t length) const;

private:
    fw::FileDescriptor fd_;
    std::int64_t size_ = 0;
};

} // namespace qt
