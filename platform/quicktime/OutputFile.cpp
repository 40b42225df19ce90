/*
 * Writes an output under a temporary name and puts it in place with a rename. The caller fills the
 * file through Write or the descriptor and then calls Commit; without a successful Commit the
 * destructor removes it.
 */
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
    // The destination's own folder keeps both names on one file system, which rename needs.
    std::string pattern = (dest.parent_path() / ".vm-export-XXXXXX").string() + ext;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemps fills in the X's in front of a suffix, so it must be told the extension's length.
    fd_.reset(::mkostemps(name.data(), static_cast<int>(ext.size()), O_CLOEXEC));
    if (fd_.IsOpen()) {
        temporary_ = name.data();
        // The permissions a new file gets, not mkstemp's 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_.get(), 0666 & ~mask);
    }
}

OutputFile::~OutputFile() {
    fd_.reset();
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

bool OutputFile::Write(const void *bytes, std::size_t length) {
    return fw::WriteAll(fd_.get(), bytes, length) == 0;
}

OSErr OutputFile::Commit() {
    if (!fd_.IsOpen())
        return ioErr;
    // Closing can report a late write error, so it comes before the rename.
    if (fd_.Close() != 0)
        return ioErr;
    if (std::rename(temporary_.c_str(), destination_.c_str()) != 0)
        return ioErr;
    committed_ = true;
    return noErr;
}

bool SameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    // This fails when either file does not exist; the normalized paths then decide.
    if (std::filesystem::equivalent(a, b, ec) && !ec)
        return true;
    const auto na = std::filesystem::absolute(a, ec).lexically_normal();
    const auto nb = std::filesystem::absolute(b, ec).lexically_normal();
    return !ec && na == nb;
}

} // namespace qt
