#pragma once
// The work folder: where the jobs make their private folders (the output
// before it is moved into place, the temporary files). It is judged as every
// folder the program relies on (platform/framework/TrustedPath.h): a folder
// that another user owns, or that others can write to without the sticky bit,
// or that lies below such a folder or a link of another user, is not used;
// the default folder is, and `why` says so. A shared folder with the sticky
// bit (the system's temporary folder) is used only through a folder of the
// user's own inside it, "vidmori-<uid>": made with mode 0700 in the shared
// folder that was judged (by its handle), then taken only while it is a
// folder, the user's, with mode 0700 (looked at through its own handle, no
// link followed). Someone else's item at that name refuses the shared folder.
//
// Folders of the path that are missing are made (mode 0700) only below a
// folder that passes the judgement: nothing is made in a place another user
// can change. Each is made in the folder opened before it and gone on from
// only while it is a folder of the user's own that nobody else may write to;
// a link put in the way is never followed.
#include <string>

namespace settings {

struct WorkFolder {
    // The folder the program works in (every link resolved): the folder
    // named, the user's own folder inside it when it is shared, or the
    // default; empty when none can be used.
    std::string path;
    // What the preferences keep as the work folder: the path named, or the
    // default's when the name gives no folder at all (empty, relative, a
    // file, a folder that cannot be made). A folder refused as unsafe keeps
    // its name: the user's choice stays, and `why` says why it is not used.
    std::string setting;
    // Why the folder named is not used (one line, for the log and the
    // preferences window); empty when it is used.
    std::string why;
    // How a shared folder is used: through the user's own folder in it.
    std::string note;
};

// Documents/Clipmori/Temporary; empty without a Documents folder.
std::string DefaultWorkFolderPath();

// The name of the user's own folder in a shared folder: "vidmori-<uid>".
std::string OwnFolderName();

// Settles the work folder named (the preferences' TempFolderPath). With
// make, missing folders are made as above; without it nothing is made and
// `path` is where the work would go.
WorkFolder SettleWorkFolder(const std::string &named, bool make = true);

} // namespace settings
