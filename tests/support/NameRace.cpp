// The calls taken over (tests/support/NameRace.h). Built on its own, never
// batched with other files: it defines C library functions, so it must not
// see the inline versions that buffer-size checking puts in the headers.
#undef _FORTIFY_SOURCE

#include "tests/support/NameRace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace vmtest {

namespace {

enum class Call { None, LinkRead, FolderMade };

struct Armed {
    Call call = Call::None;
    std::string name;
    std::function<void()> move;
    bool ran = false;
};

std::mutex &armedMutex() {
    static std::mutex mutex;
    return mutex;
}

Armed &armed() {
    static Armed state;
    return state;
}

void arm(Call call, std::string name, std::function<void()> move) {
    const std::lock_guard<std::mutex> lock(armedMutex());
    armed() = Armed{call, std::move(name), std::move(move), false};
}

// The last name of path, trailing slashes aside.
std::string lastName(const char *path) {
    std::string p = path ? path : "";
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Runs the move armed for this call, once; it may itself make the calls
// taken over.
void moveBefore(Call call, const char *path) {
    std::function<void()> move;
    {
        const std::lock_guard<std::mutex> lock(armedMutex());
        Armed &a = armed();
        if (a.call != call || (call == Call::FolderMade && lastName(path) != a.name))
            return;
        move = std::move(a.move);
        a.call = Call::None;
        a.ran = true;
    }
    move();
}

} // namespace

void BeforeNextLinkRead(std::function<void()> move) {
    arm(Call::LinkRead, {}, std::move(move));
}

void BeforeFolderMade(std::string name, std::function<void()> move) {
    arm(Call::FolderMade, std::move(name), std::move(move));
}

bool MoveRan() {
    const std::lock_guard<std::mutex> lock(armedMutex());
    Armed &a = armed();
    const bool ran = a.ran;
    a = Armed{};
    return ran;
}

} // namespace vmtest

// The system calls themselves do the work, as the C library's functions do.
extern "C" {

ssize_t readlinkat(int dirfd, const char *path, char *buffer, size_t size) noexcept {
    vmtest::moveBefore(vmtest::Call::LinkRead, path);
    return ::syscall(SYS_readlinkat, dirfd, path, buffer, size);
}

ssize_t readlink(const char *path, char *buffer, size_t size) noexcept {
    return readlinkat(AT_FDCWD, path, buffer, size);
}

// What buffer-size checking calls in place of the two above.
ssize_t __readlinkat_chk(int dirfd, const char *path, char *buffer, size_t size, size_t) noexcept {
    return readlinkat(dirfd, path, buffer, size);
}

ssize_t __readlink_chk(const char *path, char *buffer, size_t size, size_t) noexcept {
    return readlinkat(AT_FDCWD, path, buffer, size);
}

int mkdirat(int dirfd, const char *path, mode_t mode) noexcept {
    vmtest::moveBefore(vmtest::Call::FolderMade, path);
    return static_cast<int>(::syscall(SYS_mkdirat, dirfd, path, mode));
}

int mkdir(const char *path, mode_t mode) noexcept {
    return mkdirat(AT_FDCWD, path, mode);
}

} // extern "C"
