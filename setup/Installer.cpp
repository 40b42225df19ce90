/*
 * Completes an unpacked package and copies it into the Applications folder on a worker thread.
 * Start hands the plan to work, which first adds the bundle, title tool and ffmpeg to the package
 * and then copies the package's items to the target. Files and folders go through CopyReplacing,
 * whose empty string means success. The stop flag is polled between steps, and once it is set no
 * further report is sent.
 */
#include "setup/Installer.h"

#include "platform/framework/ItemOperations.h"
#include "platform/framework/Text.h"

#include <cstring>

namespace setup {

bool IsValidFolderName(const std::string &name) {
    return fw::FolderItem::IsValidName(name);
}

std::string MissingFromPackage(const fw::FolderItem &package, bool titleTool) {
    const fw::FolderItem presets = package.ChildIgnoringCase("default_setting");
    bool hasPreset = false;
    // One readable regular file with the prefix is enough; folders of that name don't count.
    if (presets.Exists() && presets.Directory())
        for (const fw::FolderItem &item : presets.Items())
            hasPreset = hasPreset || (fw::StartsWithText(item.Name(), "Transcoding_") && item.Exists() &&
                                      !item.Directory() && item.IsReadable());
    if (!hasPreset)
        return package.Name() + "/default_setting/Transcoding_*";
    const fw::FolderItem cores = package.Child("cores");
    if (!cores.Exists() || !cores.Directory())
        return package.Name() + "/cores";
    if (!titleTool)
        return "tagwright";
    return {};
}

namespace {

std::string failure(const fw::FolderItem &item, int error) {
    // An error of 0 leaves the item's name alone, with no reason after it.
    return item.DisplayName() + (error ? std::string(": ") + std::strerror(error) : std::string());
}

} // namespace

std::string CopyReplacing(const fw::FolderItem &item, const fw::FolderItem &folder, const std::string &name) {
    const std::string finalName = name.empty() ? item.Name() : name;
    const fw::FolderItem target = folder.Child(finalName);
    // For "ffmpeg" this is ".ffmpeg.partial", in the destination folder itself so that the final
    // step can be a rename.
    const fw::FolderItem temporary = folder.Child("." + finalName + ".partial");
    // Clears what an interrupted earlier copy may have left under this name.
    if (!fw::DeleteTree(temporary))
        return failure(temporary, EEXIST);
    if (!item.Exists())
        return failure(item, ENOENT);
    // After a failure the partial copy goes; one that cannot is named with it.
    auto failed = [&](int error) {
        const std::string why = failure(target, error);
        return fw::DeleteTree(temporary) ? why : why + " (" + temporary.POSIXPath() + ")";
    };
    if (!item.CopyFileTo(temporary))
        return failed(item.LastErrorCode());
    // The old item stays in place until the new copy is complete.
    if (!fw::ReplaceItem(temporary, target))
        return failed(EIO);
    return {};
}

Installer::~Installer() {
    Stop();
}

void Installer::Start(InstallPlan plan, int run, std::function<void(InstallReport)> sink) {
    // Stop joins the old worker before the flag is cleared; in the other order that worker could
    // miss its stop and carry on.
    Stop();
    stop_ = false;
    worker_.Start([this, plan = std::move(plan), run, sink = std::move(sink)](std::stop_token) {
        work(plan, run, sink);
    });
}

void Installer::Stop() {
    // work polls this flag, not the worker's stop token. It must be set before Join, or the wait
    // would last for the whole installation.
    stop_ = true;
    worker_.RequestStop();
    worker_.Join();
}

void Installer::work(const InstallPlan &plan, int run, const std::function<void(InstallReport)> &sink) {
    int step = 0;
    // Counts the step, runs the hook and then reads the flag, so a stop made during the hook still
    // prevents the step.
    auto next = [&] {
        ++step;
        if (BeforeStep)
            BeforeStep(step, stop_);
        return !stop_.load();
    };
    auto stepDone = [&] {
        if (!stop_.load())
            sink({run, InstallReport::Kind::Step, {}});
    };
    auto fail = [&](const std::string &why) {
        if (!stop_.load())
            sink({run, InstallReport::Kind::Failed, why});
    };

    const fw::FolderItem cores = plan.Package.Child("cores");
    if (!next())
        return;
    // Goes into the package itself, so the loop over its items below carries the bundle along.
    if (std::string e = CopyReplacing(plan.Bundle, plan.Package); !e.empty())
        return fail(e);
    stepDone();

    if (!next())
        return;
    // Without a title tool the step is still reported, so the number of Step reports doesn't
    // depend on it.
    if (plan.TitleTool)
        if (std::string e = CopyReplacing(*plan.TitleTool, cores, "tagwright"); !e.empty())
            return fail(e);
    stepDone();

    if (!next())
        return;
    if (plan.FFmpeg) {
        if (std::string e = CopyReplacing(*plan.FFmpeg, cores, "ffmpeg"); !e.empty())
            return fail(e);
    } else {
        const fw::FolderItem link = cores.Child(".ffmpeg.partial");
        if (!fw::DeleteTree(link))
            return fail(failure(link, EEXIST));
        // The link is made under the temporary name and then swapped in, so a failure to create it
        // leaves an existing "ffmpeg" untouched.
        if (!fw::CreateSymbolicLink(link, plan.SystemFFmpeg) ||
            !fw::ReplaceItem(link, cores.Child("ffmpeg"))) {
            const std::string why = failure(cores.Child("ffmpeg"), EIO);
            return fail(fw::DeleteTree(link) ? why : why + " (" + link.POSIXPath() + ")");
        }
    }
    stepDone();

    // Creating the folders is no counted step: no hook, no stop check and no Step report. A
    // package of 6 items thus gives 3 + 6 = 9 Step reports.
    if (!plan.Applications.CreateAsFolder())
        return fail(failure(plan.Applications, plan.Applications.LastErrorCode()));
    // Checked before the name is used to form the target path.
    if (!IsValidFolderName(plan.FolderName))
        return fail(plan.FolderName);
    const fw::FolderItem target = plan.Applications.Child(plan.FolderName);
    if (!target.CreateAsFolder())
        return fail(failure(target, target.LastErrorCode()));

    // Listed after the first three steps, so their additions are included. A stop or failure here
    // leaves the items already copied in the target.
    for (const fw::FolderItem &item : plan.Package.Items()) {
        if (!next())
            return;
        if (std::string e = CopyReplacing(item, target); !e.empty())
            return fail(e);
        stepDone();
    }
    // A stop during the last item ends without Done, although everything has been copied.
    if (!stop_.load())
        sink({run, InstallReport::Kind::Done, {}});
}

} // namespace setup
