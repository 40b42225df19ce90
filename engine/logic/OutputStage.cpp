/*
 * Gives a job its paths inside the private folder and later moves the results to the destination.
 * Place tries the starting name first and then later candidates, passing over names known to be
 * taken and relying on EEXIST from the move for the rest. Once the main output has landed, its
 * companion files follow under the final name, and a failure with one of them becomes a note, not
 * an error.
 */
#include "engine/logic/OutputStage.h"

#include <cerrno>
#include <cstring>

#include "engine/logic/JobFolder.h"
#include "engine/logic/OutputNaming.h"

namespace engine {

OutputStage::OutputStage(std::shared_ptr<JobFolder> folder, fw::FolderItem destination, std::string base,
                         int candidate, std::string name, std::string ext,
                         std::shared_ptr<PathReservation> reservation)
    : folder_(std::move(folder)), destination_(std::move(destination)), base_(std::move(base)),
      candidate_(candidate), name_(std::move(name)), ext_(std::move(ext)),
      reservation_(std::move(reservation)) {}

const fw::FolderItem &OutputStage::Folder() const {
    return folder_->Folder();
}

std::string OutputStage::PathWithoutExt() const {
    return Folder().Child(name_).POSIXPath();
}

fw::FolderItem OutputStage::File() const {
    return Folder().Child(name_ + ext_);
}

OutputStage::Placement OutputStage::Place() {
    Placement placement;
    const fw::FolderItem staged = File();
    // name_ changes when another candidate wins, but the companions in the job's folder still bear
    // the old name, by which they are found below.
    const std::string chosen = name_;
    // The name chosen at the start, else the next free one of the rule.
    for (int k = candidate_;; ++k) {
        const std::string name = k == candidate_ ? chosen : CandidateName(base_, k, ext_);
        if (name.empty()) {
            placement.error = "no free name for the output in \"" + destination_.POSIXPath() + "\"";
            return placement;
        }
        const fw::FolderItem target = destination_.Child(name + ext_);
        // The starting name skips the PathTaken test, because the stage's own reservation would
        // make it look taken.
        std::shared_ptr<PathReservation> held = reservation_;
        if (k != candidate_) {
            if (PathTaken(target.POSIXPath()) || !(held = ReservePath(target.POSIXPath())))
                continue;
        }
        if (staged.MoveFileTo(target)) {
            reservation_ = held;
            name_ = name;
            placement.file = target;
            break;
        }
        // Only EEXIST leads on to the next candidate; any other failure ends the search with its
        // error text.
        if (staged.LastErrorCode() != EEXIST) {
            placement.error = "the output cannot be moved to \"" + target.POSIXPath() +
                              "\": " + std::strerror(staged.LastErrorCode());
            return placement;
        }
    }
    if (name_ != chosen)
        placement.notes.push_back("\"" + destination_.Child(chosen + ext_).POSIXPath() +
                                  "\"が既にあるため、別の名前にしました...");
    // Other files made under the output's name follow it.
    for (const fw::FolderItem &item : Folder().Items()) {
        const std::string n = item.Name();
        // The dot belongs to the match and something must follow it: for "clip", "clip.srt" is
        // moved, but "clip2.srt" and "clip." stay behind.
        if (n.size() <= chosen.size() + 1 || n.compare(0, chosen.size() + 1, chosen + ".") != 0)
            continue;
        const fw::FolderItem target = destination_.Child(name_ + n.substr(chosen.size()));
        if (!item.MoveFileTo(target))
            placement.notes.push_back("\"" + target.POSIXPath() +
                                      "\"に移せませんでした: " + std::strerror(item.LastErrorCode()));
    }
    return placement;
}

} // namespace engine
