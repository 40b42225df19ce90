/*
 * Works on an absolute path with POSIX calls made anew for each query, so an item holds no cached
 * state beyond the errno in lastError_. FromPath normalizes the text and joinChild extends it in
 * the same form, which lets the rest of the code compare paths as plain strings. Operations that
 * change the file system end in fail or succeed, which set lastError_; plain queries such as
 * Exists and Length leave it alone. MoveFileTo tries a rename and turns to copyTree only across
 * devices, while CopyFileTo goes straight to copyTree with replacing on. Dates pass through
 * daysFromCivil and civilFromDays, which count whole days.
 */
#include "platform/framework/FolderItem.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/framework/BinaryStream.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/FileCopy.h"
#include "platform/framework/FileDescriptor.h"
#include "platform/framework/NameIgnoringCase.h"
#include "platform/framework/Trash.h"

namespace fw {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so that a leap day comes last in its year. January 1904 thus
    // becomes month index 10 of year 1903.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to land in the 400-year
    // era below.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1904-01-01: era 4, year 303 of it, day 306 of that year, so 584388 + 110973 - 719468 =
    // -24107.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t &y, unsigned &m, unsigned &d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes
    // 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get one year added back.
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

const std::int64_t kDaysFrom1904To1970 = -daysFromCivil(1904, 1, 1);

// Uses lstat, so a dangling symbolic link counts as present, unlike in Exists. After false, errno
// holds the reason, and callers pass it on before making another call.
bool lexists(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A folder that cannot be opened gives the same empty list as an empty one. Sorting matters
// because readdir promises no order, and Item relies on getting the same order at each call.
std::vector<std::string> entryNames(const std::string &path) {
    std::vector<std::string> names;
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Renames from to to without ever replacing what is at to (EEXIST then). Where
// the file system knows no such flag, an existence test stands in.
int renameNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    // Only these two errors lead on to the fallback. Others go back unchanged; MoveFileTo needs to
    // see EXDEV to know that it must copy.
    if (error != EINVAL && error != ENOSYS)
        return error;
    if (lexists(to))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Copies one regular file to target through a temporary file beside it, keeping
// the mode bits and the modification time; an item at target is replaced only
// with replace. Returns 0 or an errno value.
int copyRegularFile(const std::string &source, const struct stat &sourceStat, const std::string &target,
                    bool replace) {
    const FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.IsOpen())
        return errno;
    // The temporary file goes into the target's own folder because rename works only within one
    // file system. For /a/b.txt the pattern is /a/.copy-XXXXXX, and mkostemp writes the final name
    // into the string.
    const std::size_t slash = target.rfind('/');
    std::string temp = target.substr(0, slash + 1) + ".copy-XXXXXX";
    FileDescriptor copy(::mkostemp(temp.data(), O_CLOEXEC));
    if (!copy.IsOpen())
        return errno;
    const int out = copy.get();
    int error = CopyFileData(in.get(), out);
    // mkostemp creates the file with mode 0600, so the source's bits must be set explicitly; the
    // mask strips the file type from st_mode.
    if (!error && ::fchmod(out, sourceStat.st_mode & 07777) != 0)
        error = errno;
    if (!error) {
        // Set after the data is written, since each write would move the modification time again.
        const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        if (::futimens(out, times) != 0)
            error = errno;
    }
    // Some file systems report a failed write only at close, so the file is closed before the
    // rename and a failure here keeps it from reaching the target. An earlier error takes
    // precedence.
    if (const int closed = copy.Close(); closed != 0 && !error)
        error = closed;
    if (!error) {
        if (replace)
            error = ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
        else
            error = renameNoReplace(temp, target);
    }
    if (error)
        ::unlink(temp.c_str());
    return error;
}

// Copies source (file, symbolic link or folder tree) to target. Returns 0 or an errno value.
int copyTree(const std::string &source, const std::string &target, bool replace) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0)
        return errno;
    // Folders pass this test because mkdir below reports EEXIST itself.
    if (!replace && !S_ISDIR(st.st_mode) && lexists(target))
        return EEXIST;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        // The outcome of remove is not looked at: if the old item is still there, copy_symlink
        // fails on it and sets ec.
        if (lexists(target))
            std::filesystem::remove(target, ec);
        std::filesystem::copy_symlink(source, target, ec);
        return ec ? (ec.value() ? ec.value() : EIO) : 0;
    }
    if (S_ISDIR(st.st_mode)) {
        if (::mkdir(target.c_str(), 0777) != 0) {
            const int error = errno;
            struct stat existing {};
            if (error != EEXIST || !replace)
                return error;
            // stat follows links, so a symbolic link to a folder is accepted as the folder to
            // merge into.
            if (::stat(target.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode))
                return ENOTDIR;
        }
        // The source's mode is applied to the folder only after its children are in, since a mode
        // without write permission would stop them from being created. The first error ends the
        // copy and leaves what was copied so far; MoveFileTo clears that away.
        for (const std::string &name : entryNames(source)) {
            if (const int error = copyTree(source + "/" + name, target + "/" + name, replace))
                return error;
        }
        ::chmod(target.c_str(), st.st_mode & 07777);
        return 0;
    }
    if (S_ISREG(st.st_mode))
        return copyRegularFile(source, st, target, replace);
    return ENOTSUP; // devices, sockets and pipes are not copied
}

// The root already ends in a slash. Without the test, "/" and "etc" would give "//etc", which
// operator== takes for a different item than "/etc".
std::string joinChild(const std::string &folder, std::string_view name) {
    std::string path = folder;
    if (path != "/")
        path += '/';
    path += name;
    return path;
}

} // namespace

double UnixTimeToSeconds1904(double unixSeconds) {
    // floor keeps the fraction between 0 and 1 for times before 1970 too: -0.25 splits into -1 and
    // 0.75.
    const double whole = std::floor(unixSeconds);
    const auto t = static_cast<std::time_t>(whole);
    struct tm local {};
    if (!::localtime_r(&t, &local))
        return unixSeconds + static_cast<double>(kDaysFrom1904To1970 * kSecondsPerDay);
    const std::int64_t days = daysFromCivil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                                            static_cast<unsigned>(local.tm_mday)) +
                              kDaysFrom1904To1970;
    // Counts local clock time as if each day had 86400 seconds. Local midnight on 1970-01-01 gives
    // 24107 * 86400 = 2082844800, whatever the time zone.
    const std::int64_t seconds =
        days * kSecondsPerDay + local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    return static_cast<double>(seconds) + (unixSeconds - whole);
}

double Seconds1904ToUnixTime(double seconds1904) {
    const double whole = std::floor(seconds1904);
    const auto total = static_cast<std::int64_t>(whole);
    std::int64_t days = total / kSecondsPerDay;
    std::int64_t rest = total % kSecondsPerDay;
    // The remainder of a negative number is negative, so a day is borrowed: -1 becomes day -1 with
    // 86399 seconds, which is 1903-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    std::int64_t year;
    unsigned month, day;
    civilFromDays(days - kDaysFrom1904To1970, year, month, day);
    struct tm local {};
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(rest / 3600);
    local.tm_min = static_cast<int>(rest / 60 % 60);
    local.tm_sec = static_cast<int>(rest % 60);
    // Leaves it to mktime to find out whether daylight saving time applies on that date; a fixed 0
    // would put summer dates off by the saving.
    local.tm_isdst = -1;
    const std::time_t t = ::mktime(&local);
    return static_cast<double>(t) + (seconds1904 - whole);
}

std::optional<FolderItem> FolderItem::FromPath(std::string_view posixPath) {
    if (posixPath.empty() || posixPath.front() != '/' || posixPath.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string path;
    std::size_t start = 0;
    // The parts between slashes are added one by one, each with a slash before it: "/a//./b/"
    // becomes "/a/b". A ".." has to stay, because after a symbolic link it leads somewhere other
    // than the text suggests.
    while (start <= posixPath.size()) {
        std::size_t end = posixPath.find('/', start);
        if (end == std::string_view::npos)
            end = posixPath.size();
        const std::string_view part = posixPath.substr(start, end - start);
        if (!part.empty() && part != ".") {
            path += '/';
            path += part;
        }
        start = end + 1;
    }
    if (path.empty())
        path = "/";
    return FolderItem(std::move(path));
}

bool FolderItem::IsValidName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// An error of 0 is stored as EIO, so that a failure never reads as success in LastErrorCode. It
// returns false so that callers can report and return in one statement.
bool FolderItem::fail(int error) const {
    lastError_ = error ? error : EIO;
    return false;
}

bool FolderItem::succeed() const {
    lastError_ = 0;
    return true;
}

FolderItem FolderItem::Child(std::string_view name) const {
    if (!IsValidName(name))
        throw IOException("FolderItem: \"" + std::string(name) + "\" cannot name an item in " + path_);
    return FolderItem(joinChild(path_, name));
}

FolderItem FolderItem::ChildIgnoringCase(std::string_view name) const {
    // Built first because Child throws for an invalid name, before the folder is searched.
    FolderItem exact = Child(name);
    const auto found =
        FindNameIgnoringCase(path_, name, [](const std::string &path) { return lexists(path); });
    return found ? Child(*found) : exact;
}

std::optional<FolderItem> FolderItem::Parent() const {
    if (path_ == "/")
        return std::nullopt;
    // The path has no trailing slash, so the last slash ends the parent: "/a/b" gives "/a", while
    // "/a" has its slash at 0 and gives the root.
    const std::size_t slash = path_.rfind('/');
    return FolderItem(slash == 0 ? std::string("/") : path_.substr(0, slash));
}

std::string FolderItem::Name() const {
    if (path_ == "/")
        return {};
    return path_.substr(path_.rfind('/') + 1);
}

std::string FolderItem::DisplayName() const {
    if (path_ == "/")
        return "/";
    const std::string name = Name();
    // Bad bytes turn into U+FFFD, so the result may no longer name the file. Paths must be built
    // from Name.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdString();
}

bool FolderItem::Exists() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0;
}

bool FolderItem::Directory() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// access judges by the real user ID and follows links; a missing item is neither readable nor
// writeable.
bool FolderItem::IsReadable() const {
    return ::access(path_.c_str(), R_OK) == 0;
}

bool FolderItem::IsWriteable() const {
    return ::access(path_.c_str(), W_OK) == 0;
}

std::int64_t FolderItem::Length() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return 0;
    return static_cast<std::int64_t>(st.st_size);
}

int FolderItem::Count() const {
    return static_cast<int>(entryNames(path_).size());
}

std::optional<FolderItem> FolderItem::Item(int index) const {
    const std::vector<std::string> names = entryNames(path_);
    // Index 0 would pass the size test and then wrap around when 1 is subtracted, hence the
    // separate lower bound.
    if (index < 1 || static_cast<std::size_t>(index) > names.size())
        return std::nullopt;
    return FolderItem(joinChild(path_, names[static_cast<std::size_t>(index) - 1]));
}

std::vector<FolderItem> FolderItem::Items() const {
    std::vector<FolderItem> items;
    for (const std::string &name : entryNames(path_))
        items.push_back(FolderItem(joinChild(path_, name)));
    return items;
}

bool FolderItem::CreateAsFolder() const {
    if (::mkdir(path_.c_str(), 0777) == 0)
        return succeed();
    // Saved because Directory makes a system call of its own that may overwrite errno. EEXIST
    // alone does not tell a folder from a file.
    const int error = errno;
    if (error == EEXIST && Directory())
        return succeed();
    return fail(error);
}

std::optional<FolderItem> FolderItem::CreatePrivateFolder(std::string_view prefix) const {
    // The whole pattern is tested, not the prefix, so an empty prefix is allowed while one with a
    // slash or NUL is refused.
    if (!IsValidName(std::string(prefix) + "XXXXXX")) {
        fail(EINVAL);
        return std::nullopt;
    }
    std::string pattern = joinChild(path_, prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        fail(errno);
        return std::nullopt;
    }
    succeed();
    return FolderItem(pattern);
}

bool FolderItem::Delete() const {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0)
        return fail(errno);
    // st comes from lstat, so a link to a folder is unlinked and the folder it points to stays.
    // rmdir refuses a folder that still has entries.
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(path_.c_str()) : ::unlink(path_.c_str());
    return rc == 0 ? succeed() : fail(errno);
}

bool FolderItem::MoveFileTo(const FolderItem &dest) const {
    // The root is left out because its Name is empty, and Child would throw for that.
    const FolderItem target = dest.Directory() && path_ != "/" ? dest.Child(Name()) : dest;
    if (!lexists(path_))
        return fail(errno);
    // An item cannot go into itself. The added slash makes the prefix end at a whole name: "/a"
    // may not move to "/a/b", but may move to "/ab".
    if (target.path_ == path_ || target.path_.rfind(path_ + "/", 0) == 0)
        return fail(EINVAL);
    if (lexists(target.path_))
        return fail(EEXIST);
    const int error = renameNoReplace(path_, target.path_);
    if (error == 0)
        return succeed();
    if (error != EXDEV)
        return fail(error);
    // Another device: copy, then remove the original only when the copy is whole.
    if (const int copyError = copyTree(path_, target.path_, false)) {
        std::error_code ec;
        if (copyError != EEXIST) // what is there was not made by this move
            std::filesystem::remove_all(target.path_, ec);
        return fail(copyError);
    }
    std::error_code ec;
    // If the original cannot be removed completely, the move reports failure although the full
    // copy stays at the target.
    std::filesystem::remove_all(path_, ec);
    return ec ? fail(ec.value()) : succeed();
}

bool FolderItem::CopyFileTo(const FolderItem &dest) const {
    const FolderItem target = dest.Directory() && path_ != "/" ? dest.Child(Name()) : dest;
    if (!lexists(path_))
        return fail(errno);
    if (target.path_ == path_ || target.path_.rfind(path_ + "/", 0) == 0)
        return fail(EINVAL);
    // With replacing on, a folder already at the target is merged into: entries that the source
    // does not have stay there.
    const int error = copyTree(path_, target.path_, true);
    return error ? fail(error) : succeed();
}

bool FolderItem::MoveToTrash() const {
    if (!lexists(path_))
        return fail(errno);
    const int error = MoveItemToTrash(path_);
    return error ? fail(error) : succeed();
}

std::optional<double> FolderItem::ModificationDate() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        fail(errno);
        return std::nullopt;
    }
    // A double near 3.8e9 has steps of about half a microsecond, so the nanoseconds do not survive
    // exactly.
    return UnixTimeToSeconds1904(static_cast<double>(st.st_mtim.tv_sec) +
                                 static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
}

std::optional<double> FolderItem::CreationDate() const {
    struct statx stx {};
    if (::statx(AT_FDCWD, path_.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0) {
        fail(errno);
        return std::nullopt;
    }
    // statx can succeed without a birth time; the mask tells whether the file system supplied one.
    const struct statx_timestamp &ts = (stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_mtime;
    return UnixTimeToSeconds1904(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

bool FolderItem::SetModificationDate(double seconds1904) const {
    // Converting NaN or infinity to an integer is undefined, so they are stopped before
    // Seconds1904ToUnixTime.
    if (!std::isfinite(seconds1904))
        return fail(EINVAL);
    const double unixTime = Seconds1904ToUnixTime(seconds1904);
    const double whole = std::floor(unixTime);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(whole);
    // utimensat accepts only 0 to 999999999 here; a fraction of 0.25 becomes 250000000.
    times[1].tv_nsec = std::clamp(static_cast<long>((unixTime - whole) * 1e9), 0L, 999999999L);
    return ::utimensat(AT_FDCWD, path_.c_str(), times, 0) == 0 ? succeed() : fail(errno);
}

std::shared_ptr<BinaryStream> FolderItem::CreateBinaryFile(bool exclusive) const {
    // Tested up front so that a folder gives EISDIR in both modes; with O_EXCL, open would report
    // EEXIST.
    if (Directory()) {
        fail(EISDIR);
        return nullptr;
    }
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
    FileDescriptor fd(::open(path_.c_str(), flags, 0666));
    if (!fd.IsOpen()) {
        fail(errno);
        return nullptr;
    }
    succeed();
    return std::make_shared<BinaryStream>(std::move(fd), true);
}

std::shared_ptr<BinaryStream> FolderItem::OpenAsBinaryFile(bool readWrite) const {
    FileDescriptor fd(::open(path_.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC));
    if (!fd.IsOpen()) {
        fail(errno);
        return nullptr;
    }
    struct stat st {};
    // Opening a folder read-only succeeds, so the type is checked afterwards, on the descriptor
    // and not the path, which could by then name something else.
    if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        fail(EISDIR);
        return nullptr;
    }
    succeed();
    return std::make_shared<BinaryStream>(std::move(fd), readWrite);
}

} // namespace fw
