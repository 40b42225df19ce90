/*
 * Holds a download in a private folder until it is moved to its final name or dropped. Create
 * makes the folder and records what a killed run would leave behind, Path names the file to fill,
 * and then Place or Discard settles the outcome. Both share settled_, so whichever succeeds first
 * shuts out the other. The destructor calls Discard itself, so a stage that is simply released
 * still cleans up.
 */
#include "engine/logic/DownloadStage.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/logic/OutputNaming.h"
#include "foundation/OrlanLapperPaths.h"
#include "settings/Leftovers.h"

namespace engine {

namespace {

constexpr const char *kDownloadStagePrefix = "download-";

// The record is forgotten only after the removal, so a program killed in between still has the
// folder listed for the next start.
void removeStageFolder(const fw::FolderItem &folder) {
    // remove_all never follows a link inside the folder.
    std::error_code ec;
    // The error_code overload reports a failed removal without a filesystem exception, which
    // matters because destructors call this.
    std::filesystem::remove_all(folder.POSIXPath(), ec);
    settings::leftovers::Forget(folder.POSIXPath());
}

} // namespace

std::shared_ptr<DownloadStage> DownloadStage::Create(const fw::FolderItem &workFolder,
                                                     const fw::FolderItem &target,
                                                     std::optional<fw::FileIdentity> placeholder,
                                                     std::string placeholderText) {
    const std::optional<fw::FolderItem> folder = workFolder.CreatePrivateFolder(kDownloadStagePrefix);
    if (!folder)
        return nullptr;
    // A killed program leaves both: the next start removes them.
    settings::leftovers::RecordFolder(folder->POSIXPath());
    // This must come before the return below, which moves placeholderText away.
    if (placeholder)
        settings::leftovers::RecordPlaceholder(target.POSIXPath(), *placeholder, placeholderText);
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<DownloadStage>(
        new DownloadStage(*folder, target, placeholder, std::move(placeholderText)));
}

DownloadStage::DownloadStage(fw::FolderItem folder, fw::FolderItem target,
                             std::optional<fw::FileIdentity> placeholder, std::string placeholderText)
    : folder_(std::move(folder)), target_(std::move(target)), placeholder_(placeholder),
      placeholderText_(std::move(placeholderText)) {}

DownloadStage::~DownloadStage() {
    // After a successful Place this does nothing. After a failed one settled_ is still false, so
    // the placeholder is removed here if it is unchanged.
    Discard();
    removeStageFolder(folder_);
    if (placeholder_)
        settings::leftovers::Forget(target_.POSIXPath());
}

std::string DownloadStage::Path() const {
    return folder_.Child(target_.Name()).POSIXPath();
}

bool DownloadStage::Discard() {
    if (settled_)
        return false;
    // Set before the removal is tried, so a second call returns false even when the first removed
    // nothing.
    settled_ = true;
    return placeholder_ && fw::RemoveFileIfSame(target_.POSIXPath(), *placeholder_, placeholderText_);
}

DownloadStage::Placement DownloadStage::Place() {
    Placement placement;
    if (settled_) {
        placement.error = "the download has been settled already";
        return placement;
    }
    const std::optional<fw::FolderItem> destination = target_.Parent();
    if (!destination) {
        placement.error = "no folder for \"" + target_.POSIXPath() + "\"";
        return placement;
    }
    std::string from = Path();
    // curl makes no file for an empty answer: the download is then empty.
    if (fw::EntryKindAt(from) == fw::EntryKind::None && fw::WriteNewFile(from, "").error) {
        placement.error = "the download cannot be kept in \"" + folder_.POSIXPath() + "\"";
        return placement;
    }
    // A download on another device first moves into a private folder beside
    // the target, so the last step is a rename within one folder's device.
    std::optional<fw::FolderItem> carrier;
    // Removes the carrier folder on every way out of Place. It refers to the optional, so it sees
    // a folder assigned later, and it is declared after carrier so that it is destroyed first. On
    // success the file has already been renamed out of the folder.
    struct CarrierGuard {
        std::optional<fw::FolderItem> &folder;
        ~CarrierGuard() {
            if (folder)
                removeStageFolder(*folder);
        }
    } carrierGuard{carrier};
    // A rename cannot cross devices, so the slow copying has to happen before the target name is
    // touched.
    if (fw::DeviceOf(folder_.POSIXPath()) != fw::DeviceOf(destination->POSIXPath())) {
        carrier = destination->CreatePrivateFolder(".vidmori-download-");
        if (carrier)
            settings::leftovers::RecordFolder(carrier->POSIXPath());
        const std::optional<fw::FolderItem> staged = fw::FolderItem::FromPath(from);
        if (!carrier || !staged || !staged->MoveFileTo(carrier->Child(target_.Name()))) {
            placement.error = "the download cannot be moved into \"" + destination->POSIXPath() + "\"";
            return placement;
        }
        from = carrier->Child(target_.Name()).POSIXPath();
    }

    if (placeholder_) {
        int error = 0;
        // Done settles the stage. Failed leaves settled_ false, so the destructor still deals with
        // the placeholder. NotThatFile goes on to the search for a free name, which is also where
        // a stage without a placeholder starts.
        switch (fw::ReplaceFileIfSame(from, target_.POSIXPath(), *placeholder_, placeholderText_, &error)) {
        case fw::Replacement::Done:
            settled_ = true;
            placement.file = target_;
            return placement;
        case fw::Replacement::Failed:
            placement.error =
                "the download cannot be moved to \"" + target_.POSIXPath() + "\": " + std::strerror(error);
            return placement;
        case fw::Replacement::NotThatFile:
            break;
        }
    }
    // The name no longer holds the placeholder as it was written (a link, a
    // folder, another file, or new bytes in it, which are the user's now):
    // the next free name, never replacing or entering what is there.
    const std::string name = target_.Name();
    const std::string ext = OrlanLapper::ExtractFileExt(name);
    // base and ext joined give the name again, so the number tried in each round goes between them
    // and the extension is kept.
    const std::string base = name.substr(0, name.size() - ext.size());
    // The loop has no limit of its own: it ends when a move succeeds, a move fails for a reason
    // other than a taken name, or CandidateName returns an empty string.
    for (int k = 0;; ++k) {
        const std::string candidate = CandidateName(base, k, ext);
        if (candidate.empty()) {
            placement.error = "no free name for the download in \"" + destination->POSIXPath() + "\"";
            return placement;
        }
        const fw::FolderItem there = destination->Child(candidate + ext);
        // Declared inside the loop so that the reservation is held through the rename and let go
        // at the end of the round.
        std::shared_ptr<PathReservation> held;
        if (PathTaken(there.POSIXPath()) || !(held = ReservePath(there.POSIXPath())))
            continue;
        const int error = fw::RenameNoReplace(from, there.POSIXPath());
        // Something took the name between the check and the rename, so the next candidate is
        // tried.
        if (error == EEXIST)
            continue;
        if (error != 0) {
            placement.error =
                "the download cannot be moved to \"" + there.POSIXPath() + "\": " + std::strerror(error);
            return placement;
        }
        // Also keeps the destructor's Discard away from whatever now stands at the target name.
        settled_ = true;
        placement.file = there;
        placement.notes.push_back("\"" + target_.POSIXPath() +
                                  "\"は書き込んだ仮のファイルではなくなっていたため、ダウンロードを\"" +
                                  there.POSIXPath() + "\"に保存しました...");
        return placement;
    }
}

} // namespace engine
