/*
 * Keeps a table, by path, of the placeholder files and private folders this run has made, and
 * deletes those that ended runs still name. Each change to the table writes the whole table over
 * this run's record, under one mutex. RemoveLeftovers holds the same mutex while it parses the
 * records of ended runs, skips paths in this run's own table and checks each remaining item
 * against its recorded identity before deleting it. The credentials files are in no record and are
 * found by name, owner and mode instead.
 */
#include "settings/Leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/framework/FileDescriptor.h"
#include "platform/framework/Signing.h"
#include "platform/framework/TrustedPath.h"
#include "settings/LeftoverRecords.h"

namespace settings::leftovers {

namespace {

// Fixed, because a fingerprint written by one run is compared by a later one. With another key,
// placeholders recorded earlier would no longer match and would stay on disk.
constexpr const char *kFingerprintKey = "Vidmori placeholder";
constexpr const char *kCredentialsPrefix = ".vidmori-credentials-";
// A placeholder holds one command line: anything larger is no placeholder.
constexpr std::size_t kMaxPlaceholderBytes = 1024 * 1024;

// A folder keeps size 0 and an empty fingerprint; only its identity, owner and mode are checked
// before removal.
struct Entry {
    char kind = 'F'; // 'P' a placeholder, 'F' a private folder
    fw::FileIdentity identity;
    std::size_t size = 0;    // a placeholder's byte count
    std::string fingerprint; // a placeholder's HMAC
};

// This run's entries by path. Guarded by mutex().
std::map<std::string, Entry> &entries() {
    static std::map<std::string, Entry> table;
    return table;
}
std::mutex &mutex() {
    static std::mutex m;
    return m;
}

std::string fingerprintOf(std::string_view bytes) {
    return fw::HmacSha256Hex(kFingerprintKey, bytes);
}

// A path on one line: backslash and line breaks escaped.
std::string escaped(const std::string &path) {
    // The backslash is escaped too, or a path holding a real backslash followed by "n" would come
    // back with a line break in it.
    std::string out;
    for (char c : path) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}
std::string unescaped(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

// This run's record file. Guarded by mutex().
OwnRecord &record() {
    static OwnRecord own;
    return own;
}

// Writes this run's entries over its record. Called with mutex() held.
void writeRecord() {
    // The lines are rebuilt from the whole table, so an empty table gives no lines and Write then
    // removes the record file.
    std::vector<std::string> lines;
    for (const auto &[path, e] : entries()) {
        std::ostringstream line;
        // The path comes last because it may hold spaces, and "-" stands in for an empty
        // fingerprint so that the reader still finds five fields before it. A folder gives, for
        // example, "F 2049 131 0 - /home/u/work".
        line << e.kind << ' ' << e.identity.device << ' ' << e.identity.inode << ' ' << e.size << ' '
             << (e.fingerprint.empty() ? "-" : e.fingerprint) << ' ' << escaped(path);
        lines.push_back(line.str());
    }
    record().Write(lines);
}

// The entries of a record as an ended run left it. A line that is cut short
// or names no absolute path is passed over.
std::map<std::string, Entry> parseRecord(const std::vector<std::string> &lines) {
    std::map<std::string, Entry> found;
    for (const std::string &line : lines) {
        std::istringstream in(line);
        Entry e;
        std::string fingerprint;
        // The get() takes the one space before the path; on a line that ends after the fingerprint
        // it meets the end and the line is dropped. A line cut inside its path still parses, and
        // the identity check at removal then has to turn the shorter path down.
        if (!(in >> e.kind >> e.identity.device >> e.identity.inode >> e.size >> fingerprint) ||
            (e.kind != 'P' && e.kind != 'F') || in.get() != ' ')
            continue;
        std::string path;
        std::getline(in, path);
        path = unescaped(path);
        if (path.empty() || path.front() != '/')
            continue;
        if (fingerprint != "-")
            e.fingerprint = fingerprint;
        found[path] = e;
    }
    return found;
}

// The bytes of the regular file at path (no link followed) when it is the
// file identity and holds at most limit bytes.
std::optional<std::string> bytesOf(const std::string &path, const fw::FileIdentity &identity,
                                   std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting for a writer when the name now belongs to a FIFO. The
    // checks use fstat on the open descriptor, so they describe the same file that is read below.
    fw::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_dev) != identity.device ||
        static_cast<std::uint64_t>(st.st_ino) != identity.inode ||
        static_cast<std::size_t>(st.st_size) > limit)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file has shrunk since fstat, so its bytes are no longer the recorded
        // ones. An empty file never enters the loop and gives an empty string, not none.
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

// The size read from a record is capped before it sets the buffer. For a recorded size of 2 MiB
// the limit is 1 MiB: a larger file is refused by bytesOf, a smaller one by the size comparison.
bool removePlaceholder(const std::string &path, const Entry &e) {
    const std::optional<std::string> bytes =
        bytesOf(path, e.identity, std::min(e.size, kMaxPlaceholderBytes));
    if (!bytes || bytes->size() != e.size || !fw::ConstantTimeEquals(fingerprintOf(*bytes), e.fingerprint))
        return false;
    return fw::RemoveFileIfSame(path, e.identity, *bytes);
}

// The user's own folder of mode 0700 at path (no link followed), as identity.
bool isOwnPrivateFolder(const std::string &path, const std::optional<fw::FileIdentity> &identity) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !fw::IsOwnPrivateFolder(st, fw::OwnFolderAccess::OwnerOnly))
        return false;
    return !identity || (static_cast<std::uint64_t>(st.st_dev) == identity->device &&
                         static_cast<std::uint64_t>(st.st_ino) == identity->inode);
}

// A folder that could only be partly removed gives false, so no log line claims it.
bool removeFolder(const std::string &path, const Entry &e) {
    if (!isOwnPrivateFolder(path, e.identity))
        return false;
    // remove_all never follows a link inside the folder.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec;
}

// ".vidmori-credentials-" and the six characters mkstemp puts there.
bool isCredentialsName(const std::string &name) {
    const std::string prefix = kCredentialsPrefix;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    // The ranges are spelled out so that the locale has no say in what counts as a letter.
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Mode 0600 passes the mask 077, while 0640 leaves 040 and is passed over. A folder that cannot be
// opened gives an empty list, as the error goes to ec.
std::vector<std::string> removeCredentialsFiles(const std::string &workFolder) {
    std::vector<std::string> removed;
    if (workFolder.empty())
        return removed;
    std::error_code ec;
    for (const auto &item : std::filesystem::directory_iterator(workFolder, ec)) {
        const std::string path = item.path().string();
        struct stat st {};
        if (!isCredentialsName(item.path().filename().string()) || ::lstat(path.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            continue;
        if (::unlink(path.c_str()) == 0)
            removed.push_back(path);
    }
    return removed;
}

} // namespace

void RecordPlaceholder(const std::string &path, const fw::FileIdentity &identity, std::string_view bytes) {
    std::lock_guard<std::mutex> lock(mutex());
    entries()[path] = Entry{'P', identity, bytes.size(), fingerprintOf(bytes)};
    writeRecord();
}

// The folder must exist already, since its identity is taken from the disk here; if lstat fails,
// nothing is recorded. The new Entry is a folder by its default kind.
void RecordFolder(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    std::lock_guard<std::mutex> lock(mutex());
    Entry e;
    e.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    entries()[path] = e;
    writeRecord();
}

void Forget(const std::string &path) {
    std::lock_guard<std::mutex> lock(mutex());
    if (entries().erase(path) > 0)
        writeRecord();
}

// The mutex is held throughout, so no path can be recorded between the look in entries() and the
// removal. The handler must not call RecordPlaceholder, RecordFolder or Forget: they would lock
// the same non-recursive mutex again.
std::vector<std::string> RemoveLeftovers(const std::string &workFolder) {
    std::vector<std::string> log;
    std::lock_guard<std::mutex> lock(mutex());
    TakeEndedRecords(record().Identity(), [&log](const std::vector<std::string> &lines) {
        for (const auto &[path, e] : parseRecord(lines)) {
            if (entries().count(path))
                continue; // this run's own, still in use
            if (e.kind == 'P' && removePlaceholder(path, e))
                log.push_back("前回の終了時に残ったダウンロードの仮のファイルを削除しました: " + path);
            else if (e.kind == 'F' && removeFolder(path, e))
                log.push_back("前回の終了時に残った作業用のフォルダを削除しました: " + path);
        }
    });
    for (const std::string &path : removeCredentialsFiles(workFolder))
        log.push_back("前回の終了時に残った認証情報のファイルを削除しました: " + path);
    return log;
}

} // namespace settings::leftovers
