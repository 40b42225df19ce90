#include "platform/quicktime/OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qt {

OutputFile::OutputFile(std::string destination) : destination_(std::move(destination)) {
    const std::filesystem::path dest(destination_);
    const std::string ext = dest.extension().string();
    std::string pattern = (dest.parent_path() / ".vm-export-XXXXXX").string() + ext;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemps(name.data(), static_cast<int>(ext.size()), O_CLOEXEC);
    if (fd_ >= 0) {
        temporary_ = name.data();
        // The permissions a new file gets, not mkstemp's 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

bool OutputFile::Write(const void *bytes, std::size_t length) {
    const auto *p = static_cast<const char *>(bytes);
    while (length > 0) {
        const ssize_t n = ::write(fd_, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

OSErr OutputFile::Commit() {
    if (fd_ < 0)
        return ioErr;
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return ioErr;
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0)
        return ioErr;
    committed_ = true;
    return noErr;
}

bool SameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec) && !ec)
        return true;
    const auto na = std::filesystem::absolute(a, ec).lexically_normal();
    const auto nb = std::filesystem::absolute(b, ec).lexically_normal();
    return !ec && na == nb;
}

} // namespace qt
