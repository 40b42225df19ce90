#pragma once
// The private folder of one job in the work folder ("output-XXXXXX", mode
// 0700, made new for the job): every file the job's lines make lies in it —
// the output until it is moved into place (OutputStage), the temporary file
// of "<%TemporaryFile%>" and whatever the programs write beside them. Nobody
// else can enter it, so a link planted at one of those names cannot be. It is
// made when the first line of the job that names such a file is expanded,
// before any line runs, and goes with everything in it when the last holder
// lets go. While it exists it is recorded (settings/Leftovers.h): the start
// after a killed run removes it, the files in it included.
#include <memory>

#include "platform/framework/FolderItem.h"

namespace engine {

class JobFolder {
public:
    // A new folder in workFolder; null when none can be made.
    static std::shared_ptr<JobFolder> Create(const fw::FolderItem &workFolder);
    ~JobFolder();
    JobFolder(const JobFolder &) = delete;
    JobFolder &operator=(const JobFolder &) = delete;

    const fw::FolderItem &Folder() const { return folder_; }
    // The folder stays when its holders let go (tests look at what the job
    // made); it stays recorded, so the next start removes it.
    void Keep() { keep_ = true; }

private:
    explicit JobFolder(fw::FolderItem folder) : folder_(std::move(folder)) {}

    fw::FolderItem folder_;
    bool keep_ = false;
};

} // namespace engine
