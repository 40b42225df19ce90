#pragma once
// File-system operations beyond FolderItem's own, for programs that install
// things: a private folder of their own, an item put in place of another
// through a rename, symbolic links, and deleting a whole tree.
#include <optional>
#include <string>

#include "platform/framework/FolderItem.h"

namespace fw {

// A new folder inside parent, named prefix followed by six random characters,
// that only its owner may enter (mode 0700). Never an existing folder; none
// when it cannot be made.
[[nodiscard]] std::optional<FolderItem> CreatePrivateFolder(const FolderItem &parent,
                                                            const std::string &prefix);

// Puts fresh (a finished file, link or folder tree) in place of target, which
// lies in the same folder: afterwards target's path names what fresh was. The
// two names are exchanged in one step where the file system can, else the old
// item is first renamed aside (and back when the second rename fails). The old
// item is then deleted. When target does not exist fresh is just renamed. False
// on failure, with target as it was and fresh where it was (should even the
// renaming back fail, the old item stays under its aside name, which is
// written to standard error, as is an old item that could not be deleted).
[[nodiscard]] bool ReplaceItem(const FolderItem &fresh, const FolderItem &target);

// Makes link a symbolic link to target (any text); false when something is
// there already or the link cannot be made.
[[nodiscard]] bool CreateSymbolicLink(const FolderItem &link, const std::string &target);

// The item with every symbolic link on its path resolved; none when it does
// not exist.
std::optional<FolderItem> ResolvedItem(const FolderItem &item);

// Deletes a file, a link, or a folder with everything in it (links are
// deleted, never followed). True when nothing is left at the path.
[[nodiscard]] bool DeleteTree(const FolderItem &item);

} // namespace fw
