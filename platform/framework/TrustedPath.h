#pragma once
// A path judged by who could change what it leads to. A program or a folder
// the program relies on is taken only when nobody but the user and root can
// change it: every name passed on the way to it, links and folders included,
// belongs to the user or root, so nobody else's link or folder can lead
// anywhere; and on the resolved path, the one that is used, no folder can be
// written by group or others unless it has the sticky bit (then only an
// entry's owner can rename or remove it, and every entry on the path is the
// user's or root's own), nor the file at its end at all. The resolved path
// that passes can then be used later without a race: nothing on it can be
// swapped under the check but by the user or root.
#include <string>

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

} // namespace fw
