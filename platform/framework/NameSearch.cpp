/*
 * Walks each root depth first with an explicit stack of folders and their depths, matching entry
 * names as it goes. The set of visited device and inode pairs is shared by the roots, so
 * overlapping roots do not read a folder twice. Stop requests and the deadline are polled between
 * folders and between entries, and an early end returns the counts reached so far.
 */
#include "platform/framework/NameSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/framework/FileDescriptor.h"
#include "platform/framework/Text.h"

namespace fw {
namespace {

bool isExcluded(const std::string &path, const std::vector<std::string> &excluded) {
    for (const std::string &e : excluded) {
        // The character after the prefix must be a slash or the end: "/dev" excludes "/dev" and
        // "/dev/shm" but not "/devices".
        if (path.size() >= e.size() && path.compare(0, e.size(), e) == 0 &&
            (path.size() == e.size() || path[e.size()] == '/'))
            return true;
    }
    return false;
}

std::string childPath(const std::string &folder, const std::string &name) {
    // The root folder already ends in a slash; joining it the usual way would give "//name", which
    // no excluded path would match.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string withoutTrailingSlash(std::string path) {
    // Stops at one character so that "/" stays "/" rather than becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

struct Entry {
    std::string name;
    unsigned char type;
};

// The entries of an open folder.
std::vector<Entry> readEntries(FileDescriptor fd) {
    std::vector<Entry> entries;
    // The stream takes over the descriptor only on success, so fd keeps ownership until the call
    // is known to have worked.
    DIR *dir = ::fdopendir(fd.get());
    if (!dir)
        return entries;
    fd.release(); // closed with the folder stream
    while (const dirent *e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        entries.push_back({std::string(name), e->d_type});
    }
    ::closedir(dir);
    // readdir gives no fixed order. Sorting also decides which hits are found before maxHits ends
    // the search.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

} // namespace

NameSearchResult SearchByName(const std::vector<NameSearchRoot> &roots, std::string_view namePart,
                              const NameSearchLimits &limits, std::stop_token stop,
                              const NameSearchCallbacks &callbacks) {
    using Clock = std::chrono::steady_clock;
    // The steady clock is used so that a change of the system time neither shortens nor prolongs
    // the search.
    const Clock::time_point deadline = Clock::now() + limits.timeLimit;

    NameSearchResult result;
    std::set<std::pair<dev_t, ino_t>> visited;
    auto ended = [&]() -> bool {
        if (stop.stop_requested()) {
            result.end = NameSearchEnd::Stopped;
            return true;
        }
        if (Clock::now() >= deadline) {
            result.end = NameSearchEnd::TimeLimit;
            return true;
        }
        return false;
    };

    for (const NameSearchRoot &root : roots) {
        const std::string rootPath = withoutTrailingSlash(root.path);
        if (rootPath.empty() || rootPath.front() != '/' || isExcluded(rootPath, limits.excluded))
            continue;
        struct stat rootStat {};
        // The root itself may be a link (/bin on a merged /usr); nothing below it is followed.
        if (::stat(rootPath.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode))
            continue;
        const dev_t device = rootStat.st_dev;

        std::vector<std::pair<std::string, int>> pending{{rootPath, 0}};
        while (!pending.empty()) {
            if (ended())
                return result;
            // Moved out before pop_back destroys the element.
            auto [folder, depth] = std::move(pending.back());
            pending.pop_back();
            if (callbacks.onFolder)
                callbacks.onFolder(folder, stop);
            // onFolder may have taken long or waited for a stop, so the limits are checked again
            // before the folder is read.
            if (ended())
                return result;

            const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0);
            FileDescriptor fd(::open(folder.c_str(), flags));
            struct stat st {};
            // The checks use the opened descriptor, so they describe the very folder that will be
            // read. A folder that cannot be opened, lies on another device or was read before is
            // skipped and the walk goes on. The insertion comes last, so folders on other devices
            // are not recorded.
            if (!fd.IsOpen() || ::fstat(fd.get(), &st) != 0 || st.st_dev != device ||
                !visited.insert({st.st_dev, st.st_ino}).second)
                continue;
            ++result.folders;
            const std::vector<Entry> entries = readEntries(std::move(fd));

            std::vector<std::string> subfolders;
            for (const Entry &e : entries) {
                if (ended())
                    return result;
                ++result.entries;
                std::string path = childPath(folder, e.name);
                // A hit for which onHit returns false has been reported but does not count;
                // without a callback each match counts.
                if (ContainsText(e.name, namePart) && (!callbacks.onHit || callbacks.onHit(path))) {
                    if (++result.hits >= limits.maxHits) {
                        result.end = NameSearchEnd::HitLimit;
                        return result;
                    }
                }
                // Entries at the deepest level are still matched by name but not entered. With
                // maxDepth 1, the root (depth 0) and its direct subfolders (depth 1) are read.
                if (depth >= root.maxDepth)
                    continue;
                bool isFolder = e.type == DT_DIR;
                // Some file systems do not give the type in the entry. lstat is used so that a
                // link to a folder does not pass as a folder.
                if (e.type == DT_UNKNOWN) {
                    struct stat ls {};
                    isFolder = ::lstat(path.c_str(), &ls) == 0 && S_ISDIR(ls.st_mode);
                }
                if (isFolder && !isExcluded(path, limits.excluded))
                    subfolders.push_back(std::move(path));
            }
            // Last pushed is read first: the subfolders in name order.
            for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
                pending.emplace_back(std::move(*it), depth + 1);
        }
    }
    result.end = NameSearchEnd::Completed;
    return result;
}

bool IsExecutableFile(const std::string &path) {
    struct stat st {};
    // Folders commonly carry the execute permission too, hence the test for a regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace fw
