#pragma once
// The user's home trash, made ready before an item is moved there.
//
// The home trash is the one Qt's standard paths name too. It is made first,
// with private folders, and used only when it is where it belongs: never
// "files" and "info" under the current folder (the data home missing, or a
// relative $XDG_DATA_HOME), which in a shared folder would hand the user's
// file to others.

namespace fw {

// Makes SpecialFolder::Trash() with its "files" and "info" where they are
// missing, every new folder (missing folders of the data home included) with
// mode 0700. True when they are folders afterwards and Qt's home trash is the
// same folder.
bool PrepareHomeTrash();

} // namespace fw
