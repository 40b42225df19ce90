/*
 * Ties a directory on disk to the life of a shared_ptr: the factory makes and records it, the
 * destructor deletes it and then drops the record.
 */
#include "engine/logic/JobFolder.h"

#include <filesystem>
#include <system_error>

#include "settings/Leftovers.h"

namespace engine {

namespace {

constexpr const char *kJobFolderPrefix = "output-";

} // namespace

std::shared_ptr<JobFolder> JobFolder::Create(const fw::FolderItem &workFolder) {
    const std::optional<fw::FolderItem> folder = workFolder.CreatePrivateFolder(kJobFolderPrefix);
    if (!folder)
        return nullptr;
    settings::leftovers::RecordFolder(folder->POSIXPath());
    return std::shared_ptr<JobFolder>(new JobFolder(*folder));
}

JobFolder::~JobFolder() {
    if (keep_)
        return;
    // remove_all never follows a link inside the folder.
    std::error_code ec;
    // A failed removal lands in ec, which is not read, instead of being thrown out of the
    // destructor.
    std::filesystem::remove_all(folder_.POSIXPath(), ec);
    settings::leftovers::Forget(folder_.POSIXPath());
}

} // namespace engine
