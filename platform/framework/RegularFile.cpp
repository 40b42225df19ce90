/*
 * Both public checks go through openChecked, which tests the path before opening it and the
 * descriptor afterwards. CheckRegularFile stops there, while ReadRegularFile reads on through that
 * same descriptor, so the bytes come from the very file that was tested. A failure at either stage
 * comes back as a FileRefusal, which FileRefusalText puts into words.
 */
#include "platform/framework/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/framework/FileDescriptor.h"

namespace fw {

namespace {

// Opens without blocking (a FIFO without a writer would wait for one) and
// checks the kind and size of what was opened.
FileRefusal openChecked(const std::string &path, std::uint64_t maxBytes, std::optional<FileDescriptor> &out) {
    if (path.empty())
        return FileRefusal::Missing;
    // A device is not even opened: opening some has effects of its own.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0)
        return FileRefusal::Missing;
    if (!S_ISREG(before.st_mode))
        return FileRefusal::NotRegular;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENXIO ? FileRefusal::NotRegular : FileRefusal::Missing;
    out.emplace(fd);
    // The path may name something else by now than at the stat above; the descriptor cannot
    // change, so its own kind and size decide.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return FileRefusal::ReadError;
    if (!S_ISREG(st.st_mode))
        return FileRefusal::NotRegular;
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return FileRefusal::TooLarge;
    return FileRefusal::None;
}

} // namespace

FileRefusal CheckRegularFile(const std::string &path, std::uint64_t maxBytes) {
    std::optional<FileDescriptor> fd;
    return openChecked(path, maxBytes, fd);
}

RegularFileBytes ReadRegularFile(const std::string &path, std::uint64_t maxBytes) {
    std::optional<FileDescriptor> fd;
    RegularFileBytes result;
    result.Refusal = openChecked(path, maxBytes, fd);
    if (result.Refusal != FileRefusal::None)
        return result;
    std::string bytes;
    char chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd->get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.Refusal = FileRefusal::ReadError;
            return result;
        }
        if (n == 0)
            break;
        // Tested before the append, so bytes never holds more than maxBytes: with a limit of
        // 100000, a read of 65536 fits, and a further 34465 would make 100001 and is refused.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            result.Refusal = FileRefusal::TooLarge;
            return result;
        }
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    // Set only after the end of the file was reached: a failure part-way hands out no partial
    // text, and an empty file gives a set but empty string.
    result.Bytes = std::move(bytes);
    return result;
}

std::string FileRefusalText(FileRefusal refusal) {
    switch (refusal) {
    case FileRefusal::None:
        return "読み込めます";
    case FileRefusal::Missing:
        return "ファイルを開けません";
    case FileRefusal::NotRegular:
        return "通常のファイルではありません";
    case FileRefusal::TooLarge:
        return "大きすぎます";
    case FileRefusal::ReadError:
        return "読み込み中にエラーが起きました";
    }
    // Reached only by a value that is none of the enumerators, as every case returns.
    return {};
}

} // namespace fw
