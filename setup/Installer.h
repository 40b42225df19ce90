#pragma once
// The copying part of the installation, on a thread of its own so the window
// stays responsive and a quit can stop it between two items:
//   1. the main program's bundle into the unpacked package,
//   2. the title tool (when there is one) into the package's "cores",
//   3. ffmpeg into "cores": the unpacked ffmpeg, or a link to the system's,
//   4. the Applications folder and the package folder in it,
//   5. every item of the package into the package folder.
// Every item is copied under a temporary name beside its destination and then
// put in place of an item of the same name by a rename, so an interrupted or
// failed copy never leaves a half-copied item in place; items of other names
// stay. Every copy and folder creation is checked: the first failure ends the
// installation with a text naming the item.
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "platform/framework/FolderItem.h"
#include "platform/framework/Worker.h"

namespace setup {

struct InstallPlan {
    fw::FolderItem Package;                  // the unpacked "Clipmori034"
    fw::FolderItem Bundle;                   // the main program's bundle
    std::optional<fw::FolderItem> TitleTool; // "tagwright", when it is there
    std::optional<fw::FolderItem> FFmpeg;    // the unpacked ffmpeg, or none:
    std::string SystemFFmpeg;                //   then a link to this program
    fw::FolderItem Applications;
    std::string FolderName;
};

struct InstallReport {
    enum class Kind { Step, Done, Failed };
    int Run = 0;
    Kind What = Kind::Step;
    std::string Text; // Failed: what failed
};

// Whether the typed folder name can name the package folder: not empty, not
// "." or "..", no "/" (so not absolute either).
bool IsValidFolderName(const std::string &name);

// What an unpacked package lacks for a package folder that the main program
// accepts at its start: "default_setting" with at least one preset file
// ("Transcoding_…"), "cores" as a folder, and the title tool that completes
// it. "" when nothing is missing, else the missing item's name in the package.
std::string MissingFromPackage(const fw::FolderItem &package, bool titleTool);

// Copies item into folder under its own name (or as name), replacing an item of
// that name through a temporary name and a rename. "" on success, else why.
std::string CopyReplacing(const fw::FolderItem &item, const fw::FolderItem &folder,
                          const std::string &name = {});

class Installer {
public:
    Installer() = default;
    ~Installer();
    Installer(const Installer &) = delete;
    Installer &operator=(const Installer &) = delete;

    // Starts the installation of plan on its thread; reports go to sink (from
    // that thread), tagged with run. A running installation is stopped first.
    void Start(InstallPlan plan, int run, std::function<void(InstallReport)> sink);
    // Asks the thread to stop before its next item and waits for it.
    void Stop();
    bool Running() const { return worker_.Joinable(); }

    // Called on the thread before each step (1 …), with the stop flag; tests
    // hold a step here to stop the installation in the middle.
    std::function<void(int step, const std::atomic<bool> &stop)> BeforeStep;

private:
    void work(const InstallPlan &plan, int run, const std::function<void(InstallReport)> &sink);

    std::atomic<bool> stop_{false};
    fw::Worker worker_;
};

} // namespace setup
