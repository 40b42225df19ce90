#pragma once
// The user's home trash, made ready before an item is moved there.
//
// QFile::moveToTrash puts the item into "files" and "info" under the current
// folder when the home trash is missing and cannot be made where it belongs
// (the data home itself missing, or a relative $XDG_DATA_HOME): in a shared
// folder that hands the user's file to others. So the trash is made first,
// and Qt is asked only when the trash it would use is this one.

namespace fw {

// Makes SpecialFolder::Trash() with its "files" and "info" where they are
// missing, every new folder (missing folders of the data home included) with
// mode 0700. True when they are folders afterwards and Qt's home trash is the
// same folder.
bool PrepareHomeTrash();

} // namespace fw
