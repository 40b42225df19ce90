#include "settings/WorkFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/framework/FileDescriptor.h"
#include "platform/framework/TrustedPath.h"
#include "platform/framework/WellKnownFolders.h"

namespace settings {

namespace {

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

std::string childOf(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Why the folder at path, found as fault says, is not taken; notPrivate
// ends the line for a folder of the user's that is not private enough.
std::string ownFolderWhy(fw::OwnFolderFault fault, const std::string &path, const char *notPrivate) {
    switch (fault) {
    case fw::OwnFolderFault::NotAFolder:
        return inBrackets(path) + "はフォルダではありません";
    case fw::OwnFolderFault::NotOwn:
        return inBrackets(path) + "は他のユーザーのものです";
    case fw::OwnFolderFault::NotPrivate:
        return inBrackets(path) + notPrivate;
    default:
        return inBrackets(path) + "を調べられません";
    }
}

// The user's own folder in the shared folder (a trusted folder with the
// sticky bit, open as shared): made in that very folder, and taken only
// while it is a folder of the user's own with mode 0700, looked at through
// its own handle.
Judged ownFolderIn(const fw::OpenedTrust &shared, bool make) {
    const std::string name = OwnFolderName();
    const std::string own = childOf(shared.trust.resolved, name);
    const std::string note = inBrackets(shared.trust.resolved) +
                             "は共有のフォルダのため、その中の自分のフォルダ" + inBrackets(name) +
                             "を使います";
    const fw::OwnFolderFault fault =
        fw::OpenOwnFolder(shared.item.get(), name, fw::OwnFolderAccess::OwnerOnly, make).fault;
    if (fault == fw::OwnFolderFault::None || fault == fw::OwnFolderFault::Missing)
        return used(own, note);
    if (fault == fw::OwnFolderFault::CannotMake)
        return refused(inBrackets(own) + "を作れません");
    return refused(ownFolderWhy(fault, own, "は自分だけが使えるフォルダ（0700）ではありません"));
}

// A folder that exists: judged by every link and folder on its way.
Judged judgeFolder(const std::string &path, bool make) {
    const fw::OpenedTrust opened = fw::JudgeAndOpenPath(path, fw::TrustedKind::Folder);
    if (!opened.trust.Trusted())
        return refused(opened.trust.why);
    if (opened.trust.sharedSticky)
        return ownFolderIn(opened, make);
    return used(opened.trust.resolved);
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
// exists, only when that folder passes the judgement. Each folder is made in
// the one opened before it, and gone on from only while what is at its name
// is a folder of the user's own that nobody else may write to: a link or
// another user's folder put in the way is never followed, and nothing is
// made where it leads.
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
    fw::OpenedTrust base = fw::JudgeAndOpenPath(joined(names, depth), fw::TrustedKind::Folder);
    if (!base.trust.Trusted())
        return refused(base.trust.why);
    std::string folder = base.trust.resolved;
    if (!make) {
        for (std::size_t i = depth; i < names.size(); ++i)
            folder = childOf(folder, names[i]);
        return used(folder);
    }
    fw::FileDescriptor parent = std::move(base.item);
    for (std::size_t i = depth; i < names.size(); ++i) {
        folder = childOf(folder, names[i]);
        fw::OwnFolder made =
            fw::OpenOwnFolder(parent.get(), names[i], fw::OwnFolderAccess::NoOtherWriter, true);
        if (made.fault == fw::OwnFolderFault::Missing || made.fault == fw::OwnFolderFault::CannotMake)
            return {};
        if (!made.Taken())
            return refused(ownFolderWhy(made.fault, folder, "は他のユーザーも書き込めるフォルダです"));
        parent = std::move(made.fd);
    }
    return used(folder);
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
