// One owner of a descriptor (given up, closed with its error, moved), and
// writing every byte through one: after a short write, after a signal, and
// with the error of the write that failed.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/framework/BinaryStream.h"
#include "platform/framework/FileDescriptor.h"
#include "platform/framework/FolderItem.h"
#include "platform/framework/TextStreams.h"
#include "tests/support/TempFolder.h"

using fw::FileDescriptor;

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

std::string writtenBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + i / 509);
    return bytes;
}

// The state letter of a thread of this process ('S': asleep in a call).
char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

std::atomic<int> gSignals{0};
void countSignal(int) {
    ++gSignals;
}

} // namespace

TEST(FileDescriptor, OwnsOneDescriptorUntilReleasedClosedOrMoved) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        FileDescriptor kept(ends[0]);
        const int released = kept.release();
        EXPECT_FALSE(kept.IsOpen());
        EXPECT_EQ(released, ends[0]);
    }
    EXPECT_TRUE(isOpen(ends[0])) << "a released descriptor stays open";

    FileDescriptor first(ends[0]);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Close(), 0);
    EXPECT_FALSE(isOpen(ends[0]));
    EXPECT_EQ(second.Close(), 0) << "nothing held, nothing to close";

    // A close that fails says why, and the descriptor counts as gone.
    FileDescriptor stale(ends[1]);
    ASSERT_EQ(::close(ends[1]), 0);
    EXPECT_EQ(stale.Close(), EBADF);
    EXPECT_FALSE(stale.IsOpen());
}

TEST(FileDescriptor, WriteAllWritesEveryByteOrSaysWhatFailed) {
    vmtest::TempFolder temp;
    const std::string bytes = writtenBytes(3 << 20);

    FileDescriptor file(::open((temp / "all").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(fw::WriteAll(file.get(), "head"), 0);
    ASSERT_EQ(fw::WriteAll(file.get(), bytes), 0);
    std::size_t written = 0;
    ASSERT_EQ(fw::WriteAllAt(file.get(), "HEAD", 4, 0, &written), 0);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), static_cast<off_t>(4 + bytes.size()))
        << "a write at an offset leaves the position alone";
    EXPECT_EQ(vmtest::readFile(temp / "all"), "HEAD" + bytes);

    struct Case {
        const char *name;
        const char *path;
        int flags;
        int error;
    } cases[] = {
        {"a full device", "/dev/full", O_WRONLY, ENOSPC},
        {"a descriptor open for reading", "/dev/null", O_RDONLY, EBADF},
    };
    for (const Case &c : cases) {
        FileDescriptor fd(::open(c.path, c.flags | O_CLOEXEC));
        ASSERT_TRUE(fd.IsOpen()) << c.name;
        written = 99;
        EXPECT_EQ(fw::WriteAll(fd.get(), bytes.data(), bytes.size(), &written), c.error) << c.name;
        EXPECT_EQ(written, 0u) << c.name;
    }

    // The system takes part of a write (the file size limit), then refuses the rest.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
    rlimit limit{}, oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    limit = oldLimit;
    limit.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    FileDescriptor limited(::open((temp / "limited").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    const int error = fw::WriteAll(limited.get(), bytes.data(), bytes.size(), &written);
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(written, 100000u);
    EXPECT_EQ(vmtest::readFile(temp / "limited"), bytes.substr(0, 100000));
}

TEST(FileDescriptor, WriteAllGoesOnAfterASignal) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    const FileDescriptor readEnd(ends[0]), writeEnd(ends[1]);
    // The pipe is full before the write starts, so the signal finds it
    // waiting with nothing written: the write fails with EINTR.
    std::size_t filled = 0;
    const char chunk[4096] = {};
    while (::write(writeEnd.get(), chunk, sizeof chunk) > 0)
        filled += sizeof chunk;
    ASSERT_EQ(::fcntl(writeEnd.get(), F_SETFL, 0), 0);

    struct sigaction count {
    }, old{};
    count.sa_handler = countSignal; // no SA_RESTART: the call is cut short
    ASSERT_EQ(::sigaction(SIGUSR1, &count, &old), 0);
    gSignals = 0;
    std::atomic<pid_t> writerTid{0};
    std::atomic<int> result{-1};
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        writerTid = ::gettid();
        result = fw::WriteAll(writeEnd.get(), "after the signal");
        finished = true;
    });
    while (writerTid == 0 || threadState(writerTid) != 'S')
        std::this_thread::yield();
    ::pthread_kill(writer.native_handle(), SIGUSR1);
    while (gSignals == 0)
        std::this_thread::yield();

    // The read end does not wait: it is emptied until the writer has finished.
    std::string drained;
    char buffer[65536];
    for (bool last = false; !last; std::this_thread::yield()) {
        last = finished;
        for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) > 0;)
            drained.append(buffer, static_cast<std::size_t>(n));
    }
    writer.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(drained.substr(filled), "after the signal");
}

// Every file the framework holds open is closed when a program starts, so a
// program started by other means than the framework's own (a detached start)
// never gets it.
TEST(FileDescriptor, FilesTheFrameworkHoldsOpenCloseAtAProgramStart) {
    vmtest::TempFolder temp("vm-fd");
    const std::string path = temp / "held";
    struct Case {
        const char *name;
        std::function<std::shared_ptr<void>()> open;
    };
    const auto folderItem = *fw::FolderItem::FromPath(path);
    const std::vector<Case> cases = {
        {"text input", [&] { return std::shared_ptr<void>(fw::TextInputStream::Open(path)); }},
        {"text output", [&] { return std::shared_ptr<void>(fw::TextOutputStream::Create(path)); }},
        {"text appended", [&] { return std::shared_ptr<void>(fw::TextOutputStream::Append(path)); }},
        {"text replacing",
         [&] { return std::shared_ptr<void>(fw::TextOutputStream::CreateReplacing(path)); }},
        {"binary created", [&] { return std::shared_ptr<void>(folderItem.CreateBinaryFile()); }},
        {"binary opened", [&] { return std::shared_ptr<void>(folderItem.OpenAsBinaryFile(true)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::writeFile(path, "line\n");
        const std::shared_ptr<void> held = c.open();
        ASSERT_TRUE(held);
        int opened = 0;
        for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path(), ec).string().rfind(temp.path() + "/", 0) != 0)
                continue; // not one of the test's files
            const int fd = std::stoi(entry.path().filename().string());
            ++opened;
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "descriptor " << fd;
        }
        EXPECT_GE(opened, 1);
    }
}
