#pragma once
// The iPods among the mounted volumes: a volume is an iPod when its root
// folder holds an item "iPod_Control". The volumes are the removable ones the
// desktop mounts (mount points below /media, /run/media and /mnt, in the order
// of the system's mount table); the start-up volume "/" is never looked at.
//
// VIDMORI_VOLUMES_DIR, when it names an absolute folder, stands in for the
// system's volumes: each folder inside it is one volume, in name order (tests
// and trials without a device use it).
#include <string>
#include <vector>

namespace iPodVolumes {

struct Volume {
    std::string name; // the display name: the mount point's last component
    std::string root; // the mount point
};

// The mount points of a mount table in the format of /proc/self/mounts (the
// second field of each line, with the table's octal escapes such as "\040"
// decoded), in table order.
std::vector<std::string> MountPointsFromTable(const std::string &table);

// The root folders of the volumes looked at (see above), without repeats.
std::vector<std::string> MountedVolumeRoots();

// The volumes among roots that hold an existing item "iPod_Control" (letter
// case ignored when the exact name is missing), in the given order; "/" and
// roots that do not exist are skipped.
std::vector<Volume> FindiPods(const std::vector<std::string> &roots);

} // namespace iPodVolumes
