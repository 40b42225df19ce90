#include "settings/LeftoverRecords.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/framework/Random.h"
#include "platform/framework/RegularFile.h"
#include "platform/framework/TrustedPath.h"
#include "settings/SettingsFiles.h"

namespace settings::leftovers {

namespace {

constexpr const char *kFolderName = "Leftovers.d";
constexpr const char *kRecordPrefix = "run-";
constexpr const char *kSharedRecordName = "Leftovers";
// New names are random: a few tries find a free one.
constexpr int kCreateAttempts = 16;

fw::FileIdentity identityOf(const struct stat &st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A record of the user's own that no one else may write to.
bool ownAndPrivate(const struct stat &st) {
    return st.st_uid == ::geteuid() && !fw::WritableByOthers(st);
}

// The program's folder in the preferences folder, opened; not open when it
// cannot be had.
fw::FileDescriptor openPreferences() {
    const OrlanLapper::Item folder = PreferencesFolder({"Vidmori"});
    return fw::FileDescriptor(folder ? ::open(folder->POSIXPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                     : -1);
}

// The records folder in prefs (made first when create): a folder of the
// user's own that no one else may write to; one that is there already is
// judged as it is.
fw::FileDescriptor openRecordsFolder(int prefs, bool create) {
    return fw::OpenOwnFolder(prefs, kFolderName, fw::OwnFolderAccess::NoOtherWriter, create).fd;
}

// Whether name in folder still is the file open as fd.
bool nameHolds(int folder, const std::string &name, int fd) {
    struct stat atName {
    }, opened{};
    return ::fstatat(folder, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           identityOf(atName) == identityOf(opened);
}

void removeIfHolds(int folder, const std::string &name, int fd) {
    if (nameHolds(folder, name, fd))
        ::unlinkat(folder, name.c_str(), 0);
}

// The record at name in folder, opened for reading: a regular file of the
// user's own. A device is not even opened.
fw::FileDescriptor openRecord(int folder, const std::string &name) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return {};
    fw::FileDescriptor fd(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.IsOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    return fd;
}

// The lines of an open record; none when it cannot be read whole or is larger
// than any record.
std::optional<std::vector<std::string>> readLines(int fd) {
    std::string bytes;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(n) > fw::kMaxDocumentBytes)
            return std::nullopt;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return SplitLineBytes(std::move(bytes));
}

// The names of the records in folder.
std::vector<std::string> recordNames(int folder) {
    std::vector<std::string> names;
    DIR *dir = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind(kRecordPrefix, 0) == 0)
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

bool OwnRecord::Write(const std::vector<std::string> &lines) {
    if (lines.empty()) {
        remove();
        return true;
    }
    if (!file_.IsOpen() && !create())
        return false;
    std::string bytes;
    for (const std::string &line : lines)
        bytes += OneLine(line) + "\n";
    const std::size_t size = bytes.size();
    // What the record held past its new end turns blank first: a run killed
    // between the two steps leaves no line it had settled.
    struct stat st {};
    if (::fstat(file_.get(), &st) == 0 && static_cast<std::size_t>(st.st_size) > size)
        bytes.append(static_cast<std::size_t>(st.st_size) - size, '\n');
    return fw::WriteAllAt(file_.get(), bytes.data(), bytes.size(), 0) == 0 &&
           ::ftruncate(file_.get(), static_cast<off_t>(size)) == 0;
}

std::optional<fw::FileIdentity> OwnRecord::Identity() const {
    struct stat st {};
    if (!file_.IsOpen() || ::fstat(file_.get(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

bool OwnRecord::create() {
    const fw::FileDescriptor prefs = openPreferences();
    if (!prefs.IsOpen())
        return false;
    fw::FileDescriptor folder = openRecordsFolder(prefs.get(), true);
    if (!folder.IsOpen())
        return false;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%ld-%08x", kRecordPrefix, static_cast<long>(::getpid()),
                      static_cast<unsigned>(fw::Rnd() * 4294967296.0));
        fw::FileDescriptor file(
            ::openat(folder.get(), name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.IsOpen()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            // Another start took the new, empty file for an ended run's record
            // before the lock came; it removes it.
            if (errno == EWOULDBLOCK)
                continue;
            // No lock, no record: another start would take it for an ended run's.
            removeIfHolds(folder.get(), name, file.get());
            return false;
        }
        // ... or has removed it already.
        if (!nameHolds(folder.get(), name, file.get()))
            continue;
        folder_ = std::move(folder);
        file_ = std::move(file);
        name_ = name;
        return true;
    }
    return false;
}

void OwnRecord::remove() {
    // Removed while it is still locked, so no other start takes it meanwhile.
    if (file_.IsOpen())
        removeIfHolds(folder_.get(), name_, file_.get());
    file_.reset();
    folder_.reset();
    name_.clear();
}

void TakeEndedRecords(const std::optional<fw::FileIdentity> &own,
                      const std::function<void(const std::vector<std::string> &lines)> &handle) {
    const fw::FileDescriptor prefs = openPreferences();
    if (!prefs.IsOpen())
        return;
    // The record earlier versions shared between their runs: read once.
    if (const fw::FileDescriptor shared = openRecord(prefs.get(), kSharedRecordName); shared.IsOpen()) {
        if (const auto lines = readLines(shared.get())) {
            handle(*lines);
            removeIfHolds(prefs.get(), kSharedRecordName, shared.get());
        }
    }
    const fw::FileDescriptor folder = openRecordsFolder(prefs.get(), false);
    if (!folder.IsOpen())
        return;
    for (const std::string &name : recordNames(folder.get())) {
        const fw::FileDescriptor record = openRecord(folder.get(), name);
        struct stat st {};
        if (!record.IsOpen() || ::fstat(record.get(), &st) != 0 || !ownAndPrivate(st) ||
            (own && identityOf(st) == *own))
            continue;
        // Its run still goes on. (A record that a run has just made and not
        // yet locked is taken here too, empty: that run makes another.)
        if (::flock(record.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Its run removed it before the lock came.
        if (!nameHolds(folder.get(), name, record.get()))
            continue;
        if (const auto lines = readLines(record.get())) {
            handle(*lines);
            removeIfHolds(folder.get(), name, record.get());
        }
    }
}

} // namespace settings::leftovers
