#pragma once
// A path judged by who could change what it leads to. A program or a folder
// the program relies on is taken only when nobody but the user and root can
// change it: every name passed on the way to it, links and folders included,
// belongs to the user or root, so nobody else's link or folder can lead
// anywhere; and on the resolved path, the one that is used, no folder can be
// written by others unless it has the sticky bit (then only an entry's owner
// can rename or remove it, and every entry on the path is the user's or
// root's own), nor the file at its end at all. The resolved path that passes
// can then be used later without a race: nothing on it can be swapped under
// the check but by the user or root.
//
// "Others" are everyone but the user and root. Write for the group counts as
// theirs unless the group is the user's own private group: one whose only
// member is the user (by a passwd entry naming it as the user's group, or by
// the group's member list). A group without an entry or without members
// counts as others.
//
// The walk goes by handles: each name is opened (no link followed) in the
// folder opened before it, looked at through that handle, and a link is read
// through the handle that was looked at. No name is looked up twice, so a
// name changed during the walk never decides where it goes.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "platform/framework/FileDescriptor.h"

namespace fw {

enum class TrustedKind { File, Folder };

struct PathTrust {
    // The absolute path with every link resolved; set only when trusted.
    std::string resolved;
    // Empty when trusted; otherwise a short line naming what on the way
    // fails and why (for the log and the windows).
    std::string why;
    // A trusted folder that others may write to because it has the sticky
    // bit (the system's temporary folder): its entries are safe only when
    // they are the user's own.
    bool sharedSticky = false;

    bool Trusted() const { return why.empty(); }
};

// Resolves the absolute path one name at a time (links followed, at most 40)
// and judges it as above; the last item must be a regular file (File) or a
// folder (Folder, judged like a folder on the way).
PathTrust JudgePath(const std::string &path, TrustedKind kind);

// As JudgePath, with the item judged kept open (O_PATH): what a caller makes
// or opens in a folder judged so lands in that very folder.
struct OpenedTrust {
    PathTrust trust;
    FileDescriptor item; // open only when trusted
};
OpenedTrust JudgeAndOpenPath(const std::string &path, TrustedKind kind);

// Whether anyone but user uid and root may write to the item st describes,
// as above.
bool WritableByOthers(const struct stat &st, uid_t uid = ::geteuid());

// A folder of the user's own: a folder (not a link) that user uid owns and
// that is private as access says.
enum class OwnFolderAccess {
    OwnerOnly,     // mode 0700 exactly: nobody else may even read it
    NoOtherWriter, // nobody else may write to it (WritableByOthers)
};
bool IsOwnPrivateFolder(const struct stat &st, OwnFolderAccess access, uid_t uid = ::geteuid());

enum class OwnFolderFault {
    None,
    Missing,    // nothing at the name (only when not asked to make it)
    CannotMake, // nothing at the name, and the folder could not be made
    CannotOpen, // something at the name that cannot be looked at
    NotAFolder, // a link, a file or anything but a folder
    NotOwn,     // another user's folder
    NotPrivate, // the user's folder, but not private as asked
};

struct OwnFolder {
    FileDescriptor fd; // the folder, open for reading, when taken
    OwnFolderFault fault = OwnFolderFault::None;

    bool Taken() const { return fault == OwnFolderFault::None; }
};

// The folder name (one name, no slash) in the folder open as parent, no link
// followed: made first with mode 0700 (whatever the umask) when make and
// nothing is there, then taken only when what is at the name is a folder of
// the user's own as above, looked at through the handle that is returned.
// Something already at the name is taken only on the same terms.
OwnFolder OpenOwnFolder(int parent, const std::string &name, OwnFolderAccess access, bool make,
                        uid_t uid = ::geteuid());

} // namespace fw
