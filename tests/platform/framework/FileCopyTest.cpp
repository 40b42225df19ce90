// The one file copy: every byte arrives whichever rung of the ladder (clone,
// copy in the kernel, reads and writes) does the work, and a copy that cannot
// be written says why.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework/FileCopy.h"
#include "platform/framework/FileDescriptor.h"
#include "tests/support/TempFolder.h"

using fw::FileDescriptor;

namespace {

std::string copiedBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

int copyFile(const std::string &from, const std::string &to) {
    const FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor out(::open(to.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!in.IsOpen() || !out.IsOpen())
        return errno;
    const int error = fw::CopyFileData(in.get(), out.get());
    const int closed = out.Close();
    return error ? error : closed;
}

} // namespace

TEST(FileCopy, EveryByteArrivesWhicheverWayTheSystemCopies) {
    vmtest::TempFolder temp;
    const std::string bytes = copiedBytes((5 << 20) + 123);
    vmtest::writeFile(temp / "in", bytes);
    vmtest::writeFile(temp / "empty", "");
    // Another file system: the kernel may refuse to copy across (EXDEV)
    // and reads and writes take over.
    std::optional<vmtest::TempFolder> elsewhere;
    struct stat tmp {
    }, shm{};
    if (::stat("/dev/shm", &shm) == 0 && ::stat(temp.path().c_str(), &tmp) == 0 && shm.st_dev != tmp.st_dev &&
        ::access("/dev/shm", W_OK) == 0)
        elsewhere.emplace("/dev/shm/vm-copy");

    struct Case {
        const char *name;
        std::string from, to, bytes;
    };
    std::vector<Case> cases = {
        {"a file", temp / "in", temp / "copy", bytes},
        {"an empty file", temp / "empty", temp / "empty copy", ""},
        // A size of 0 for a file that holds data: all of it comes by reads.
        {"a file larger than its size says", "/proc/self/cmdline", temp / "cmdline",
         vmtest::readFile("/proc/self/cmdline")},
    };
    if (elsewhere)
        cases.push_back({"to another file system", temp / "in", *elsewhere / "copy", bytes});
    for (const Case &c : cases) {
        ASSERT_EQ(copyFile(c.from, c.to), 0) << c.name;
        EXPECT_EQ(vmtest::readFile(c.to), c.bytes) << c.name;
    }

    // A target that cannot be written to.
    const FileDescriptor in(::open((temp / "in").c_str(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor readOnly(::open((temp / "empty").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(fw::CopyFileData(in.get(), readOnly.get()), EBADF);
}
