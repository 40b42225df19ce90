#pragma once
// Where a download job's curl writes, and the move of what it fetched onto
// the job's input.
//
// The download dialog leaves a placeholder file at the save name, which may
// lie in a folder other users can write to. curl never opens that name: it
// writes into a private folder (mode 0700) made for the job in the work
// folder. When the download has ended well, the file replaces the placeholder
// only while the save name still holds that same regular file (same device
// and inode) with exactly what the dialog wrote; otherwise (a link or another
// item was put there, or something else was written into it) what is there
// keeps its name, the download takes the next free name of the output naming
// rule and a note says so. When
// the download did not end well, the placeholder goes while it still holds
// what the dialog wrote, so no fake movie is left beside the user's files.
// While the stage lives, its folder and the placeholder are recorded
// (settings/Leftovers.h): the start after a killed run removes them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/FileIdentity.h"
#include "platform/framework/FolderItem.h"

namespace engine {

class DownloadStage {
public:
    // A stage in workFolder for a download meant for target. placeholder: the
    // regular file at target that the download may replace (none: the
    // download takes a free name); placeholderText: what the dialog wrote
    // into it (the download replaces the file, and a failed download removes
    // it, only while it holds exactly that). Null when no private folder can
    // be made.
    static std::shared_ptr<DownloadStage> Create(const fw::FolderItem &workFolder,
                                                 const fw::FolderItem &target,
                                                 std::optional<fw::FileIdentity> placeholder,
                                                 std::string placeholderText);
    // A download that was never placed is discarded; the folder goes with
    // anything still in it.
    ~DownloadStage();
    DownloadStage(const DownloadStage &) = delete;
    DownloadStage &operator=(const DownloadStage &) = delete;

    // The file curl writes.
    std::string Path() const;
    const fw::FolderItem &Target() const { return target_; }

    struct Placement {
        std::optional<fw::FolderItem> file; // where the download is now; none when it was not moved
        std::string error;                  // why not
        std::vector<std::string> notes;     // lines for the log
    };
    // Moves the download onto the placeholder, or to the next free name.
    Placement Place();
    // The download did not end well: the placeholder goes when the name still
    // holds it as it was written. True when it was removed. Once only; nothing
    // after a Place.
    bool Discard();

private:
    DownloadStage(fw::FolderItem folder, fw::FolderItem target, std::optional<fw::FileIdentity> placeholder,
                  std::string placeholderText);

    fw::FolderItem folder_;
    fw::FolderItem target_;
    std::optional<fw::FileIdentity> placeholder_;
    std::string placeholderText_;
    bool settled_ = false; // placed or discarded
};

} // namespace engine
