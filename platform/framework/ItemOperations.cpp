/*
 * Replaces, resolves and deletes whole items by path, and makes links and private folders.
 * ReplaceItem swaps the two names in one step where the file system can; otherwise it renames the
 * old item aside and puts it back if the new one cannot take its place. In both cases the old item
 * is deleted last, through DeleteTree, and a failure there is only printed, because the new item
 * is already in place.
 */
#include "platform/framework/ItemOperations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace fw {

namespace {

bool present(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 engine{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the closing NUL: 63 - 2 = 61 is the index of the
    // last of the 62 characters.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof letters) - 2);
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += letters[pick(engine)];
    return s;
}

// The old item that a replace put aside could not be deleted: the replace
// holds, and the leftover is named.
void reportLeftover(const std::string &path) {
    std::fprintf(stderr, "ReplaceItem: the replaced item could not be deleted: %s\n", path.c_str());
}

} // namespace

std::optional<FolderItem> CreatePrivateFolder(const FolderItem &parent, const std::string &prefix) {
    if (!FolderItem::IsValidName(prefix + "XXXXXX"))
        return std::nullopt;
    std::string pattern = parent.POSIXPath() + (parent.POSIXPath() == "/" ? "" : "/") + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return std::nullopt;
    return FolderItem::FromPath(pattern);
}

bool ReplaceItem(const FolderItem &fresh, const FolderItem &target) {
    const std::string from = fresh.POSIXPath(), to = target.POSIXPath();
    if (!present(from))
        return false;
    // Nothing to replace: the flag makes the rename fail if an item appears at the target
    // meanwhile. A plain rename follows only on EINVAL, which a file system without the flag
    // returns.
    if (!present(to))
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ||
               (errno == EINVAL && ::rename(from.c_str(), to.c_str()) == 0);
    // After the exchange the path in from holds the old item, so deleting fresh removes that and
    // not the new one.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
        if (!DeleteTree(fresh)) // the old item, now under the fresh name
            reportLeftover(from);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // No exchange on this file system: the old item steps aside first.
    std::string aside;
    // The name stays in the target's folder, for instance /a/b.old-x7Kq2Z, so both renames remain
    // on one file system.
    do
        aside = to + ".old-" + randomSuffix();
    while (present(aside));
    if (::rename(to.c_str(), aside.c_str()) != 0)
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // The rename back and the printing may change errno; the caller gets the reason of the
        // first failure.
        const int error = errno;
        if (::rename(aside.c_str(), to.c_str()) != 0)
            std::fprintf(stderr, "ReplaceItem: %s could not be put back; it is kept as %s\n", to.c_str(),
                         aside.c_str());
        errno = error;
        return false;
    }
    const std::optional<FolderItem> old = FolderItem::FromPath(aside);
    if (!old || !DeleteTree(*old))
        reportLeftover(aside);
    return true;
}

bool CreateSymbolicLink(const FolderItem &link, const std::string &target) {
    return !target.empty() && ::symlink(target.c_str(), link.POSIXPath().c_str()) == 0;
}

std::optional<FolderItem> ResolvedItem(const FolderItem &item) {
    // Given a null buffer, realpath allocates the result, which must be freed here. It fails when
    // a part of the path does not exist.
    char *resolved = ::realpath(item.POSIXPath().c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::optional<FolderItem> out = FolderItem::FromPath(resolved);
    ::free(resolved);
    return out;
}

bool DeleteTree(const FolderItem &item) {
    std::error_code ec;
    const std::filesystem::path path(item.POSIXPath());
    // Folders made read-only inside the tree would stop remove_all.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) {
        // The top folder needs its owner bits first, or the iterator could not open it.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Runs before increment descends into the folder, so the new bits already count when
            // it is opened. is_directory follows links, and without the second test the mode of a
            // folder outside the tree could change.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        ec.clear();
    }
    std::filesystem::remove_all(path, ec);
    // Success means that nothing is left at the path, so an item that was missing from the start
    // also gives true.
    return !present(item.POSIXPath());
}

} // namespace fw
