#pragma once
// The file an operation writes: a temporary file in the destination's
// folder, renamed over the destination only when the operation succeeded and
// removed otherwise, so a failure never replaces a good file.
#include <string>

#include "platform/framework/FileDescriptor.h"
#include "platform/quicktime/MoviesError.h"

namespace qt {

class OutputFile {
public:
    // Creates the temporary file beside destination (same extension).
    explicit OutputFile(std::string destination);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    bool IsOpen() const { return fd_.IsOpen(); }
    int Descriptor() const { return fd_.get(); }
    const std::string &TemporaryPath() const { return temporary_; }
    // Writes all bytes at the file's position; false on an error.
    bool Write(const void *bytes, std::size_t length);
    // Closes the file and renames it over the destination.
    OSErr Commit();

private:
    std::string destination_;
    std::string temporary_;
    fw::FileDescriptor fd_;
    bool committed_ = false;
};

// True when a and b name the same file (both exist and are one file, or the
// same path once made absolute and normal).
bool SameFile(const std::string &a, const std::string &b);

} // namespace qt
