/*
 * Computes and compares message authentication codes and keeps the random key for them in a
 * private file. PrivateKeyFile looks at the path first: when nothing is there, makeKey creates and
 * fills the file, and when something is there, or creation fails, readKey checks and loads it. No
 * function keeps state between calls, so the file is read again each time.
 */
#include "platform/framework/Signing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include "platform/framework/FileDescriptor.h"

namespace fw {

namespace {

QByteArray bytesOf(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> makeKey(const std::string &path, std::size_t size) {
    const FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return std::nullopt;
    // fillRange writes whole 32-bit words, so the size is rounded up: 10 bytes need 3 words, and
    // the key takes the first 10 of their 12 bytes.
    std::vector<quint32> words((size + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    std::string key(reinterpret_cast<const char *>(words.data()), size);
    // A half-written file would fail readKey's size check on each later call, so it is removed.
    if (WriteAll(fd.get(), key) != 0 || ::fsync(fd.get()) != 0) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> readKey(const std::string &path, std::size_t size) {
    // O_NONBLOCK keeps the open from waiting on a FIFO. The checks use the open descriptor, so
    // they hold for the very file that is read.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0 || st.st_size != static_cast<off_t>(size))
        return std::nullopt;
    std::string key(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd.get(), key.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return key;
}

} // namespace

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
    const QByteArray mac =
        QMessageAuthenticationCode::hash(bytesOf(data), bytesOf(key), QCryptographicHash::Sha256);
    return mac.toHex().toStdString();
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Differences are gathered with OR instead of leaving the loop at the first one.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::optional<std::string> PrivateKeyFile(const std::string &path, std::size_t size) {
    if (path.empty() || size == 0)
        return std::nullopt;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return std::nullopt;
        if (auto made = makeKey(path, size))
            return made;
        // Another start of the program may have made it just now.
    }
    return readKey(path, size);
}

} // namespace fw
