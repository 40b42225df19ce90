/*
 * Keeps one list of iPod names for the whole program, filled by a scan of the mounted volumes.
 */
#include "media/iPodController.h"

#include "platform/musiclibrary/iPodVolumes.h"

namespace iPodController {

namespace {
std::vector<std::string> &found() {
    static std::vector<std::string> names;
    return names;
}
} // namespace

void FindiPods() {
    std::vector<std::string> names;
    for (const iPodVolumes::Volume &v : iPodVolumes::FindiPods(iPodVolumes::MountedVolumeRoots()))
        names.push_back(v.name);
    // Replaced in one step after the scan, so a reference from iPods() stays valid and shows the
    // new names.
    found() = std::move(names);
}

const std::vector<std::string> &iPods() {
    return found();
}

bool IsiPod_Simplify(const fw::FolderItem &volumeTop) {
    return !iPodVolumes::FindiPods({volumeTop.POSIXPath()}).empty();
}

} // namespace iPodController
