#include "platform/framework/TrustedPath.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace fw {

namespace {

constexpr int kMaxLinks = 40;
// The largest buffer a passwd or group entry may ask for.
constexpr std::size_t kMaxEntryBytes = 1 << 20;

std::size_t entryBufferSize(int which) {
    const long size = ::sysconf(which);
    return size > 0 ? static_cast<std::size_t>(size) : 16384;
}

// The user id of the passwd entry named name; none without one.
std::optional<uid_t> uidOfName(const char *name) {
    std::vector<char> buffer(entryBufferSize(_SC_GETPW_R_SIZE_MAX));
    while (true) {
        struct passwd entry {};
        struct passwd *found = nullptr;
        const int error = ::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < kMaxEntryBytes) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found)
            return std::nullopt;
        return entry.pw_uid;
    }
}

// The passwd database is read entry by entry through one stream for the
// whole process: one reading at a time.
std::mutex &passwdStreamMutex() {
    static std::mutex mutex;
    return mutex;
}

// How many passwd entries name gid as their group, all of them uid's; none
// when an entry of another user does, or the entries cannot all be read.
std::optional<int> primaryMembersAllOf(gid_t gid, uid_t uid) {
    std::vector<char> buffer(entryBufferSize(_SC_GETPW_R_SIZE_MAX));
    const std::lock_guard<std::mutex> lock(passwdStreamMutex());
    ::setpwent();
    std::optional<int> members = 0;
    while (true) {
        struct passwd entry {};
        struct passwd *found = nullptr;
        const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < kMaxEntryBytes) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == ENOENT)
            break;
        if (error != 0 || !found) {
            members.reset();
            break;
        }
        if (entry.pw_gid != gid)
            continue;
        if (entry.pw_uid != uid) {
            members.reset();
            break;
        }
        ++*members;
    }
    ::endpwent();
    return members;
}

// Whether group gid is uid's private group: it has members, and every one
// of them is uid.
bool privateGroupOf(gid_t gid, uid_t uid) {
    std::vector<char> buffer(entryBufferSize(_SC_GETGR_R_SIZE_MAX));
    struct group entry {};
    struct group *found = nullptr;
    while (true) {
        const int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < kMaxEntryBytes) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found)
            return false;
        break;
    }
    int members = 0;
    for (char **name = entry.gr_mem; name && *name; ++name) {
        const std::optional<uid_t> member = uidOfName(*name);
        if (!member || *member != uid)
            return false;
        ++members;
    }
    const std::optional<int> primary = primaryMembersAllOf(gid, uid);
    return primary && members + *primary > 0;
}

bool ownedByUserOrRoot(const struct stat &st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

std::string inBrackets(const std::string &path) {
    return "「" + path + "」";
}

// The names of path in order; "" and "." dropped.
void pushNamesFront(std::deque<std::string> &names, const std::string &path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    names.insert(names.begin(), parts.begin(), parts.end());
}

std::string childOf(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Why a folder on the way cannot be trusted; empty when it can.
std::string folderFault(const std::string &path, const struct stat &st) {
    if (!ownedByUserOrRoot(st))
        return inBrackets(path) + "は他のユーザーのフォルダです";
    if (WritableByOthers(st) && (st.st_mode & S_ISVTX) == 0)
        return inBrackets(path) + "は他のユーザーも書き込めるフォルダです";
    return {};
}

OpenedTrust refused(std::string why) {
    OpenedTrust t;
    t.trust.why = std::move(why);
    return t;
}

// An item the walk has reached: open (O_PATH) and looked at through that handle.
struct Reached {
    FileDescriptor fd;
    std::string path;
    struct stat st {};
};

// Judges the resolved path, the items from the root down to the last as the
// walk holds them open: every folder and the item at its end, by owner and
// by who may write.
OpenedTrust judgeResolved(std::vector<Reached> &way, TrustedKind kind) {
    for (std::size_t i = 0; i + 1 < way.size(); ++i)
        if (std::string why = folderFault(way[i].path, way[i].st); !why.empty())
            return refused(why);
    Reached &item = way.back();
    OpenedTrust t;
    if (kind == TrustedKind::File) {
        if (!S_ISREG(item.st.st_mode))
            return refused(inBrackets(item.path) + "はファイルではありません");
        if (WritableByOthers(item.st))
            return refused(inBrackets(item.path) + "は他のユーザーも書き込めます");
    } else {
        if (!S_ISDIR(item.st.st_mode))
            return refused(inBrackets(item.path) + "はフォルダではありません");
        if (std::string why = folderFault(item.path, item.st); !why.empty())
            return refused(why);
        t.trust.sharedSticky = WritableByOthers(item.st);
    }
    t.trust.resolved = item.path;
    t.item = std::move(item.fd);
    return t;
}

} // namespace

bool WritableByOthers(const struct stat &st, uid_t uid) {
    if ((st.st_mode & S_IWOTH) != 0)
        return true;
    return (st.st_mode & S_IWGRP) != 0 && !privateGroupOf(st.st_gid, uid);
}

bool IsOwnPrivateFolder(const struct stat &st, OwnFolderAccess access, uid_t uid) {
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid)
        return false;
    return access == OwnFolderAccess::OwnerOnly ? (st.st_mode & 07777) == 0700 : !WritableByOthers(st, uid);
}

OwnFolder OpenOwnFolder(int parent, const std::string &name, OwnFolderAccess access, bool make, uid_t uid) {
    OwnFolder own;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        own.fault = OwnFolderFault::CannotOpen;
        return own;
    }
    bool made = false;
    if (make) {
        made = ::mkdirat(parent, name.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) {
            own.fault = OwnFolderFault::CannotMake;
            return own;
        }
    }
    // What is at the name now, whoever put it there: looked at through its
    // own handle, and opened for use through that handle alone.
    const FileDescriptor item(::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!item.IsOpen()) {
        own.fault = errno == ENOENT ? (make ? OwnFolderFault::CannotMake : OwnFolderFault::Missing)
                                    : OwnFolderFault::CannotOpen;
        return own;
    }
    if (::fstat(item.get(), &st) != 0) {
        own.fault = OwnFolderFault::CannotOpen;
        return own;
    }
    if (!S_ISDIR(st.st_mode)) {
        own.fault = OwnFolderFault::NotAFolder;
        return own;
    }
    if (st.st_uid != uid) {
        own.fault = OwnFolderFault::NotOwn;
        return own;
    }
    FileDescriptor folder(::openat(item.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        own.fault = OwnFolderFault::CannotOpen;
        return own;
    }
    // The umask may have taken bits away from a folder made here.
    if (made && (st.st_mode & 07777) != 0700 &&
        (::fchmod(folder.get(), 0700) != 0 || ::fstat(folder.get(), &st) != 0)) {
        own.fault = OwnFolderFault::CannotOpen;
        return own;
    }
    if (!IsOwnPrivateFolder(st, access, uid)) {
        own.fault = OwnFolderFault::NotPrivate;
        return own;
    }
    own.fd = std::move(folder);
    return own;
}

OpenedTrust JudgeAndOpenPath(const std::string &path, TrustedKind kind) {
    if (path.empty() || path.front() != '/')
        return refused(inBrackets(path) + "は絶対パスではありません");

    // The walk: every name passed, links included, is the user's or root's,
    // so nobody else's link can lead anywhere. way holds the items of the
    // path resolved so far, from the root down; ".." goes back up it.
    std::vector<Reached> way(1);
    way.front().path = "/";
    way.front().fd.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!way.front().fd.IsOpen() || ::fstat(way.front().fd.get(), &way.front().st) != 0)
        return refused(inBrackets("/") + "を調べられません");
    std::deque<std::string> names;
    pushNamesFront(names, path);
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == "..") {
            if (way.size() > 1)
                way.pop_back();
            continue;
        }
        Reached next;
        next.path = childOf(way.back().path, name);
        next.fd.reset(::openat(way.back().fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.fd.IsOpen())
            return refused(inBrackets(next.path) + (errno == ENOENT ? "がありません" : "を調べられません"));
        if (::fstat(next.fd.get(), &next.st) != 0)
            return refused(inBrackets(next.path) + "を調べられません");
        if (!ownedByUserOrRoot(next.st))
            return refused(inBrackets(next.path) + "は他のユーザーのものです");
        if (S_ISLNK(next.st.st_mode)) {
            if (++links > kMaxLinks)
                return refused(inBrackets(path) + "のリンクが多すぎます");
            // The link looked at, not whatever its name holds by now.
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(next.fd.get(), "", target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
                return refused(inBrackets(next.path) + "のリンク先を読めません");
            target.resize(static_cast<std::size_t>(n));
            if (target.front() == '/')
                way.resize(1);
            pushNamesFront(names, target);
            continue;
        }
        if (!names.empty() && !S_ISDIR(next.st.st_mode))
            return refused(inBrackets(next.path) + "はフォルダではありません");
        way.push_back(std::move(next));
    }
    // What is used: the resolved path, whose folders nobody else may change.
    return judgeResolved(way, kind);
}

PathTrust JudgePath(const std::string &path, TrustedKind kind) {
    return JudgeAndOpenPath(path, kind).trust;
}

} // namespace fw
