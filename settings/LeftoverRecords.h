#pragma once
// The files that hold the record of leftovers (settings/Leftovers.h). Each
// running instance keeps a record file of its own in the folder "Leftovers.d"
// of the preferences folder (Quorin Utilities/Vidmori): made when it first
// has something to record (new name, O_EXCL, mode 0600), locked (flock) for
// as long as the instance lives, rewritten in place and removed once empty.
// A record whose lock can be had without waiting belongs to an instance that
// has ended. The single record file "Leftovers" that earlier versions shared
// between instances is read once, as an ended instance's.
//
// Nothing here follows a link or waits: a link, a folder, a FIFO or anything
// but a regular file of the user's own at a record's name is passed over, and
// so is a records folder that is a link, another user's, or writable by others.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/FileDescriptor.h"
#include "platform/framework/FileIdentity.h"

namespace settings::leftovers {

// This instance's record file. Not thread-safe: its owner guards it.
class OwnRecord {
public:
    // Writes lines (each ended by LF) over the record, making the record
    // first; none removes the record. False when the record cannot be made
    // or written.
    bool Write(const std::vector<std::string> &lines);
    // The record's file while there is one.
    std::optional<fw::FileIdentity> Identity() const;

private:
    bool create();
    void remove();

    fw::FileDescriptor folder_;
    fw::FileDescriptor file_;
    std::string name_;
    std::size_t size_ = 0;
};

// Hands the lines of each record of an instance that has ended to handle,
// then removes that record; the record stays locked until then. own (this
// instance's record) is passed over.
void TakeEndedRecords(const std::optional<fw::FileIdentity> &own,
                      const std::function<void(const std::vector<std::string> &lines)> &handle);

} // namespace settings::leftovers
