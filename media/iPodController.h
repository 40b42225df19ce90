#pragma once
// The iPods mounted as disks, for the main window's iPod menu: a volume is an
// iPod when its top folder holds an item "iPod_Control" (file or folder). The
// start-up volume is never looked at.
#include <string>
#include <vector>

#include "platform/framework/FolderItem.h"

namespace iPodController {

// Looks at the mounted volumes in their order and replaces iPods() with the
// display names of those that are iPods.
void FindiPods();
// The names the last FindiPods found; empty before the first.
const std::vector<std::string> &iPods();
// Whether the folder's child "iPod_Control" exists.
bool IsiPod_Simplify(const fw::FolderItem &volumeTop);

} // namespace iPodController
