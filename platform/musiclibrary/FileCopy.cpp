#include "platform/musiclibrary/FileCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/framework/FileCopy.h"
#include "platform/framework/FileDescriptor.h"

namespace musiclibrary {

namespace {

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
    const fw::FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!in.IsOpen() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string temp = withSlash(folder) + ".vidmori-add-XXXXXX";
    fw::FileDescriptor out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.IsOpen())
        return std::nullopt;
    // A library file is readable by others, as a copy by cp would be.
    const bool copied = fw::CopyFileData(in.get(), out.get()) == 0 && ::fchmod(out.get(), 0644) == 0;
    if (out.Close() != 0 || !copied) {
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
