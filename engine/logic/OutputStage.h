#pragma once
// The private folder in which a job makes its output, and the move of the
// finished output into its destination.
//
// A job's lines never write into the destination folder themselves: that
// folder may be one other users can write to (an input folder on a shared
// disk), where a link planted on the output's name would make a program that
// opens the name write wherever the link points. The lines get a path in the
// job's private folder (JobFolder), with the name the output is to have. When
// the job has ended well, what they made there under that name is moved into
// the destination, never replacing an item there: when the name chosen at the
// start has been taken meanwhile (by a file of the user, or by a link), the
// output takes the next free name of the naming rule.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/framework/FolderItem.h"

namespace engine {

class JobFolder;
class PathReservation;

class OutputStage {
public:
    // A stage in the job's folder for the output destination / name + ext,
    // where name is candidate `candidate` of base under the naming rule and
    // reservation holds that name. The stage holds the folder: it goes, with
    // anything still in it, when its last holder lets go.
    OutputStage(std::shared_ptr<JobFolder> folder, fw::FolderItem destination, std::string base,
                int candidate, std::string name, std::string ext,
                std::shared_ptr<PathReservation> reservation);
    OutputStage(const OutputStage &) = delete;
    OutputStage &operator=(const OutputStage &) = delete;

    const fw::FolderItem &Folder() const;
    // The output as the job's lines make it, without and with its extension.
    std::string PathWithoutExt() const;
    fw::FolderItem File() const;

    struct Placement {
        std::optional<fw::FolderItem> file; // where the output is now; none when it was not moved
        std::string error;                  // why not
        std::vector<std::string> notes;     // lines for the log
    };
    // Moves the output into the destination, under the chosen name or the next
    // free one, and with it every other file the lines made under the output's
    // name with another extension (they follow the output's new name).
    Placement Place();

private:
    std::shared_ptr<JobFolder> folder_;
    fw::FolderItem destination_;
    std::string base_;
    int candidate_;
    std::string name_;
    std::string ext_;
    std::shared_ptr<PathReservation> reservation_;
};

} // namespace engine
