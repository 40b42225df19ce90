#pragma once
// What the program makes in folders outside its own and removes itself once a
// job is done with it: the placeholder the download dialog writes at a save
// name, and the private folders (mode 0700) in which jobs stage their
// downloads and outputs. A program that is killed cannot remove them, so each
// is recorded while it exists in a record of the run's own in the preferences
// folder (Quorin Utilities/Vidmori/Leftovers.d; settings/LeftoverRecords.h),
// which the run keeps locked while it lives. A later start removes what the
// records of ended runs still name, never what a run that goes on recorded,
// each only while it is still what the program made: a placeholder while its
// name holds the same file with the same bytes, a folder while it is the same
// folder, the user's own, with mode 0700.
//
// A record holds places and fingerprints (an HMAC of a placeholder's bytes),
// never the bytes themselves. Any thread may record and forget; one mutex
// guards this run's record.
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/FileIdentity.h"

namespace settings::leftovers {

// A placeholder holding bytes was written at path as the file identity.
void RecordPlaceholder(const std::string &path, const fw::FileIdentity &identity, std::string_view bytes);
// A private folder was made at path.
void RecordFolder(const std::string &path);
// The item at path is settled (replaced, removed, or no longer ours).
void Forget(const std::string &path);

// Removes what runs that ended without cleaning up left: everything their
// records name that is still what was recorded (the records go after), and,
// in workFolder (may be empty), the credentials files
// ".vidmori-credentials-XXXXXX" that earlier versions gave curl (the user's
// own regular files, no access for others). The records of runs that go on,
// this run's among them, are left alone, and so is a path this run has
// recorded or one that is not absolute. One log line for each item removed.
std::vector<std::string> RemoveLeftovers(const std::string &workFolder);

} // namespace settings::leftovers
