#include "platform/framework/TrustedPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

namespace fw {

namespace {

constexpr int kMaxLinks = 40;

bool ownedByUserOrRoot(const struct stat &st) {
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

bool writableByOthers(const struct stat &st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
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

std::string parentOf(const std::string &folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string childOf(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Why a folder on the way cannot be trusted; empty when it can.
std::string folderFault(const std::string &path, const struct stat &st) {
    if (!ownedByUserOrRoot(st))
        return inBrackets(path) + "は他のユーザーのフォルダです";
    if (writableByOthers(st) && (st.st_mode & S_ISVTX) == 0)
        return inBrackets(path) + "は他のユーザーも書き込めるフォルダです";
    return {};
}

PathTrust refused(std::string why) {
    PathTrust t;
    t.why = std::move(why);
    return t;
}

// Judges the resolved path, which holds no link and no "..": every folder on
// it and the item at its end, by owner and by who may write.
PathTrust judgeResolved(const std::string &resolved, TrustedKind kind) {
    std::deque<std::string> names;
    pushNamesFront(names, resolved);
    std::string at = "/";
    struct stat st {};
    while (true) {
        if (::lstat(at.c_str(), &st) != 0)
            return refused(inBrackets(at) + "を調べられません");
        if (!ownedByUserOrRoot(st))
            return refused(inBrackets(at) + "は他のユーザーのものです");
        if (S_ISLNK(st.st_mode))
            return refused(inBrackets(at) + "が調べている間に変わりました");
        if (names.empty())
            break;
        if (!S_ISDIR(st.st_mode))
            return refused(inBrackets(at) + "はフォルダではありません");
        if (std::string why = folderFault(at, st); !why.empty())
            return refused(why);
        at = childOf(at, names.front());
        names.pop_front();
    }
    PathTrust t;
    if (kind == TrustedKind::File) {
        if (!S_ISREG(st.st_mode))
            return refused(inBrackets(at) + "はファイルではありません");
        if (writableByOthers(st))
            return refused(inBrackets(at) + "は他のユーザーも書き込めます");
    } else {
        if (!S_ISDIR(st.st_mode))
            return refused(inBrackets(at) + "はフォルダではありません");
        if (std::string why = folderFault(at, st); !why.empty())
            return refused(why);
        t.sharedSticky = writableByOthers(st);
    }
    t.resolved = at;
    return t;
}

} // namespace

PathTrust JudgePath(const std::string &path, TrustedKind kind) {
    if (path.empty() || path.front() != '/')
        return refused(inBrackets(path) + "は絶対パスではありません");

    // The walk: every name passed, links included, is the user's or root's,
    // so nobody else's link can lead anywhere.
    std::string folder = "/";
    std::deque<std::string> names;
    pushNamesFront(names, path);
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == "..") {
            folder = parentOf(folder);
            continue;
        }
        const std::string entry = childOf(folder, name);
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0)
            return refused(inBrackets(entry) + (errno == ENOENT ? "がありません" : "を調べられません"));
        if (!ownedByUserOrRoot(st))
            return refused(inBrackets(entry) + "は他のユーザーのものです");
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks)
                return refused(inBrackets(path) + "のリンクが多すぎます");
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(entry.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
                return refused(inBrackets(entry) + "のリンク先を読めません");
            target.resize(static_cast<std::size_t>(n));
            if (target.front() == '/')
                folder = "/";
            pushNamesFront(names, target);
            continue;
        }
        if (!names.empty() && !S_ISDIR(st.st_mode))
            return refused(inBrackets(entry) + "はフォルダではありません");
        folder = entry;
    }
    // What is used: the resolved path, whose folders nobody else may change.
    return judgeResolved(folder, kind);
}

} // namespace fw
