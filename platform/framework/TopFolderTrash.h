#pragma once
// The user's trash on a file system other than the home trash's, in the top
// folder of that file system.
//
// Such a top folder is often writable by everyone (a shared-memory file
// system, a USB stick), so anything found there may have been put there by
// someone else beforehand. A trash there is used only when it is a real
// folder (no link) that the user owns with mode 0700, so that what goes into
// it can be read by the user alone:
//   $top/.Trash/$uid  when $top/.Trash is a real folder with the sticky bit;
//   else $top/.Trash-$uid.
// Either is made with mode 0700 where it is missing. When neither passes, the
// caller falls back to the home trash.
#include <optional>
#include <sys/types.h>

#include "platform/framework/FileDescriptor.h"
#include "platform/framework/FolderItem.h"

namespace fw {

// A trash folder, open: the descriptor is the folder that was checked, so a
// folder put in its place afterwards is never written into.
struct OpenedTrash {
    FolderItem folder;
    FileDescriptor fd;
};

// The top folder of the file system that holds item: the highest folder
// above it (links in its folder's path resolved) on the same device. None
// when the item's folder cannot be resolved.
std::optional<FolderItem> TopFolderOf(const FolderItem &item);

// The trash of user uid in the file system whose top folder is top (see
// above); none when neither place passes the checks.
std::optional<OpenedTrash> OpenTopFolderTrash(const FolderItem &top, uid_t uid);

} // namespace fw
