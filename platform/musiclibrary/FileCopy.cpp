#include "platform/musiclibrary/FileCopy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace musiclibrary {

namespace {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Plain reads and writes, for file systems that offer nothing better.
bool copyByBuffer(int in, int out, off_t from) {
    std::vector<char> buffer(1 << 20);
    if (::lseek(in, from, SEEK_SET) < 0 || ::lseek(out, from, SEEK_SET) < 0)
        return false;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
}

bool copyData(int in, int out, off_t size) {
    if (size > 0 && ::ioctl(out, FICLONE, in) == 0)
        return true;
    off_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return copyByBuffer(in, out, done);
        if (n < 0)
            return false;
        if (n == 0) // the source got shorter meanwhile
            break;
        done += n;
    }
    // Whatever the source grew by meanwhile.
    return copyByBuffer(in, out, done);
}

std::string withSlash(const std::string &folder) {
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// "clip.m4a" → "clip", ".m4a"; a leading dot does not start an extension.
std::pair<std::string, std::string> splitName(const std::string &name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// Gives temp the first free name; the final path, or none.
std::optional<std::string> claimName(const std::string &temp, const std::string &folder,
                                     const std::string &name) {
    const auto [base, ext] = splitName(name);
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate =
            withSlash(folder) + (n == 1 ? base : base + " " + std::to_string(n)) + ext;
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return std::nullopt;
        // A file system without the no-replace rename: a hard link fails on an existing name too.
        if (::link(temp.c_str(), candidate.c_str()) == 0) {
            ::unlink(temp.c_str());
            return candidate;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> CopyIntoFolder(const std::string &source, const std::string &folder) {
    return CopyIntoFolder(source, folder, source.substr(source.rfind('/') + 1));
}

std::optional<std::string> CopyIntoFolder(const std::string &source, const std::string &folder,
                                          const std::string &name) {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.ok() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string temp = withSlash(folder) + ".vidmori-add-XXXXXX";
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.ok())
        return std::nullopt;
    // A library file is readable by others, as a copy by cp would be.
    const bool copied = copyData(in.get(), out.get(), st.st_size) && ::fchmod(out.get(), 0644) == 0;
    if (!out.close() || !copied) {
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    std::optional<std::string> final =
        claimName(temp, folder, name.empty() || name.find('/') != std::string::npos ? "track" : name);
    if (!final)
        ::unlink(temp.c_str());
    return final;
}

} // namespace musiclibrary
