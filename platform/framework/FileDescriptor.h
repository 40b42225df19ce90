#pragma once
// An open POSIX file descriptor, closed when it goes (-1: none).
#include <unistd.h>

namespace fw {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    int get() const { return mFd; }

private:
    int mFd;
};

} // namespace fw
