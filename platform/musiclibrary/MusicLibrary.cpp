#include "platform/musiclibrary/MusicLibrary.h"

#include <mutex>
#include <optional>

#include "platform/musiclibrary/LocalLibrary.h"
#include "platform/musiclibrary/iPodDatabase.h"
#include "platform/musiclibrary/iPodVolumes.h"

namespace musiclibrary {

namespace {

std::mutex &backendMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<MusicLibrary> &installed() {
    static std::shared_ptr<MusicLibrary> backend;
    return backend;
}

// The mount point of the first iPod whose display name is source (the UTF-8
// text compared exactly).
std::optional<std::string> iPodNamed(const std::string &source) {
    for (const iPodVolumes::Volume &v : iPodVolumes::FindiPods(iPodVolumes::MountedVolumeRoots()))
        if (v.name == source)
            return v.root;
    return std::nullopt;
}

} // namespace

MusicLibrary &library() {
    static SystemMusicLibrary system;
    std::lock_guard lock(backendMutex());
    if (const std::shared_ptr<MusicLibrary> &b = installed())
        return *b;
    return system;
}

void setLibrary(std::shared_ptr<MusicLibrary> backend) {
    std::lock_guard lock(backendMutex());
    installed() = std::move(backend);
}

bool SystemMusicLibrary::Launch() {
    return LocalLibrary::DefaultFolder().has_value();
}

std::int32_t SystemMusicLibrary::AddFile(const std::string &path, const std::string &source) {
    if (source.empty()) {
        const std::optional<std::string> folder = LocalLibrary::DefaultFolder();
        return folder ? LocalLibrary(*folder).Add(path) : -1;
    }
    const std::optional<std::string> mountPoint = iPodNamed(source);
    return mountPoint ? ipod::AddTrack(*mountPoint, path) : -1;
}

bool SystemMusicLibrary::WriteTrackData(std::int32_t id, const std::string &source, const TrackData &data) {
    if (source.empty()) {
        const std::optional<std::string> folder = LocalLibrary::DefaultFolder();
        return folder && LocalLibrary(*folder).Write(id, data);
    }
    const std::optional<std::string> mountPoint = iPodNamed(source);
    return mountPoint && ipod::WriteTrack(*mountPoint, id, data);
}

} // namespace musiclibrary
