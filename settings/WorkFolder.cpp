#include "settings/WorkFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/framework/TrustedPath.h"
#include "platform/framework/WellKnownFolders.h"

namespace settings {

namespace {

constexpr mode_t kPrivateMode = 0700;

std::string inBrackets(const std::string &path) {
    return "「" + path + "」";
}

enum class Outcome {
    Used,     // path is the folder to work in
    Refused,  // a folder there, or the place it would be made in, is unsafe: why says what
    NoFolder, // the name gives no folder at all
};

struct Judged {
    Outcome outcome = Outcome::NoFolder;
    std::string path;
    std::string why;
    std::string note;
};

Judged refused(std::string why) {
    Judged j;
    j.outcome = Outcome::Refused;
    j.why = std::move(why);
    return j;
}

Judged used(std::string path, std::string note = {}) {
    Judged j;
    j.outcome = Outcome::Used;
    j.path = std::move(path);
    j.note = std::move(note);
    return j;
}

// The user's own folder in the shared folder (a trusted folder with the sticky bit).
Judged ownFolderIn(const std::string &shared, bool make) {
    const std::string name = OwnFolderName();
    const std::string own = shared + "/" + name;
    const std::string note = inBrackets(shared) + "は共有のフォルダのため、その中の自分のフォルダ" +
                             inBrackets(name) + "を使います";
    // mkdir makes a new folder or fails; it never follows a link at the name.
    if (make && ::mkdir(own.c_str(), kPrivateMode) != 0 && errno != EEXIST)
        return refused(inBrackets(own) + "を作れません");
    struct stat st {};
    if (::lstat(own.c_str(), &st) != 0) {
        if (!make && errno == ENOENT)
            return used(own, note);
        return refused(inBrackets(own) + "を調べられません");
    }
    if (!S_ISDIR(st.st_mode))
        return refused(inBrackets(own) + "はフォルダではありません");
    if (st.st_uid != ::geteuid())
        return refused(inBrackets(own) + "は他のユーザーのものです");
    if ((st.st_mode & 07777) != kPrivateMode)
        return refused(inBrackets(own) + "は自分だけが使えるフォルダ（0700）ではありません");
    return used(own, note);
}

// A folder that exists: judged by every link and folder on its way.
Judged judgeFolder(const std::string &path, bool make) {
    const fw::PathTrust trust = fw::JudgePath(path, fw::TrustedKind::Folder);
    if (!trust.Trusted())
        return refused(trust.why);
    if (trust.sharedSticky)
        return ownFolderIn(trust.resolved, make);
    return used(trust.resolved);
}

// The names of the lexically normal form of an absolute path.
std::vector<std::string> namesOf(const std::string &path) {
    std::vector<std::string> names;
    for (const auto &part : std::filesystem::path(path).lexically_normal().relative_path())
        if (!part.empty())
            names.push_back(part.string());
    return names;
}

std::string joined(const std::vector<std::string> &names, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i)
        path += "/" + names[i];
    return path.empty() ? "/" : path;
}

// A folder that is missing: made below the deepest folder of its path that
// exists, only when that folder passes the judgement.
Judged makeMissing(const std::string &path, bool make) {
    const std::vector<std::string> names = namesOf(path);
    std::size_t depth = names.size();
    struct stat st {};
    while (::stat(joined(names, depth).c_str(), &st) != 0) {
        if (errno != ENOENT || depth == 0)
            return {};
        --depth;
    }
    if (depth == names.size() || !S_ISDIR(st.st_mode))
        return {};
    const fw::PathTrust base = fw::JudgePath(joined(names, depth), fw::TrustedKind::Folder);
    if (!base.Trusted())
        return refused(base.why);
    std::string folder = base.resolved == "/" ? std::string() : base.resolved;
    for (std::size_t i = depth; i < names.size(); ++i) {
        folder += "/" + names[i];
        if (make && ::mkdir(folder.c_str(), kPrivateMode) != 0 && errno != EEXIST)
            return {};
    }
    if (!make)
        return used(folder);
    // Judged as it is now: a folder someone else made there meanwhile is refused.
    return judgeFolder(folder, make);
}

Judged judge(const std::string &path, bool make) {
    if (path.empty() || path.front() != '/')
        return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? judgeFolder(path, make) : Judged{};
    if (errno != ENOENT)
        return {};
    return makeMissing(path, make);
}

} // namespace

std::string DefaultWorkFolderPath() {
    const auto documents = fw::SpecialFolder::Documents();
    return documents ? documents->Child("Clipmori").Child("Temporary").POSIXPath() : std::string();
}

std::string OwnFolderName() {
    return "vidmori-" + std::to_string(::geteuid());
}

WorkFolder SettleWorkFolder(const std::string &named, bool make) {
    WorkFolder work;
    const std::string fallback = DefaultWorkFolderPath();
    const Judged first = judge(named, make);
    if (first.outcome == Outcome::Used) {
        work.path = first.path;
        work.setting = named;
        work.note = first.note;
        return work;
    }
    work.setting = first.outcome == Outcome::Refused || fallback.empty() ? named : fallback;
    const bool sameAsDefault = named == fallback;
    if (first.outcome == Outcome::Refused && !sameAsDefault)
        work.why = "作業フォルダを使えません：" + first.why;
    const Judged second = sameAsDefault ? first : judge(fallback, make);
    if (second.outcome == Outcome::Used) {
        work.path = second.path;
        work.note = second.note;
        if (!work.why.empty())
            work.why += "。既定の作業フォルダを使います";
        return work;
    }
    if (!work.why.empty())
        work.why += "。";
    if (!second.why.empty())
        work.why += "既定の作業フォルダを使えません：" + second.why;
    else if (fallback.empty())
        work.why += "既定の作業フォルダを使えません：書類のフォルダがありません";
    else
        work.why += "既定の作業フォルダを使えません：" + inBrackets(fallback) + "を作れません";
    return work;
}

} // namespace settings
