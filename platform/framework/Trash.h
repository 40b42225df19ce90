#pragma once
// Moving an item into the user's freedesktop trash.
//
// An item on the home trash's file system goes to the home trash
// (HomeTrash.h). An item on another file system goes to the trash in that
// file system's top folder when one passes the checks of TopFolderTrash.h,
// else to the home trash, copied across; never into a folder that someone
// else owns or can read.
#include <string>

namespace fw {

// Moves the file, link or folder at path (an absolute path) into the trash,
// with its ".trashinfo" record. 0, or the errno value of what failed (EACCES
// when no trash can be had); on failure the item stays where it was.
int MoveItemToTrash(const std::string &path);

} // namespace fw
