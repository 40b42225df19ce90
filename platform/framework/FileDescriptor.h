#pragma once
// An open POSIX file descriptor, closed when it goes (-1: none), and writing
// every byte through one.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fw {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it; the caller owns it now.
    int release() noexcept;
    // Closes the descriptor held (what close() says is not asked) and holds fd.
    void reset(int fd = -1) noexcept;
    // Closes the descriptor now: 0, or the errno value of a failed close()
    // (a write that failed late, on a network file system). The descriptor
    // is gone either way; close() is never tried twice. None held: 0.
    [[nodiscard]] int Close() noexcept;

private:
    int fd_ = -1;
};

// Marks every open descriptor above the standard streams close-on-exec, also
// those that a library or a C++ file stream opened without the flag. Called
// right before a program is started in a way that cannot close them in the
// child (Qt's starts, the detached ones above all): the program inherits its
// three standard streams and nothing else of ours.
void CloseOnExecAboveStdio();

// Writes size bytes from data at the descriptor's file position, going on
// after a write that a signal or the system cut short. 0 when all went out,
// else the errno value of the write that failed (ENOSPC when the system took
// no byte); written, when given, says how many bytes went out.
[[nodiscard]] int WriteAll(int fd, const void *data, std::size_t size, std::size_t *written = nullptr);
[[nodiscard]] int WriteAll(int fd, std::string_view bytes);
// The same at offset (pwrite), leaving the file position alone.
[[nodiscard]] int WriteAllAt(int fd, const void *data, std::size_t size, std::uint64_t offset,
                             std::size_t *written = nullptr);

} // namespace fw
